#!/usr/bin/env bash
# Permission cases skip as the superuser, who may read and delete anything. When the tests run
# as root (as in CI), run those cases again as the unprivileged user "nobody".
#   as_ordinary_user.sh FILTER TEST_PROGRAM...
set -euo pipefail

filter="$1"
shift
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: not root, so the permission cases already ran in the normal test run"
    exit 77
fi
if ! command -v setpriv >/dev/null 2>&1 || ! id nobody >/dev/null 2>&1; then
    echo "SKIP: setpriv or the user nobody is missing"
    exit 77
fi

# nobody may be unable to reach the build folder (a clone under /root, say), so it runs copies
# of the programs from a folder in /tmp, which every account can reach, with a home of its own.
scratch=$(mktemp -d /tmp/vireska-nobody.XXXXXX)
trap 'rm -rf -- "$scratch"' EXIT
mkdir "$scratch/bin" "$scratch/home"
cp -- "$@" "$scratch/bin/"

# The sanitizers read their suppressions files at start; ones inside the clone may be out of
# nobody's reach too, so they are copied beside the programs and the options pointed there.
mkdir "$scratch/suppressions"
for options in ASAN_OPTIONS LSAN_OPTIONS TSAN_OPTIONS UBSAN_OPTIONS; do
    value=${!options:-}
    case $value in *suppressions=*) ;; *) continue ;; esac
    rewritten=
    IFS=: read -ra parts <<<"$value"
    for part in "${parts[@]}"; do
        if [ "${part%%=*}" = suppressions ]; then
            copy="$scratch/suppressions/$options-$(basename -- "${part#suppressions=}")"
            cp -- "${part#suppressions=}" "$copy"
            part="suppressions=$copy"
        fi
        rewritten="${rewritten:+$rewritten:}$part"
    done
    export "$options=$rewritten"
done
chmod -R a+rX "$scratch"
chown nobody "$scratch/home"
cd "$scratch/home"

for program in "$@"; do
    copy="$scratch/bin/$(basename -- "$program")"
    output=$(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups \
                 env HOME="$scratch/home" TMPDIR="$scratch/home" "$copy" --gtest_filter="$filter" 2>&1) || {
        printf '%s\n' "$output"
        echo "FAIL: $program as nobody"
        exit 1
    }
    if printf '%s\n' "$output" | grep -q '^\[  SKIPPED \]'; then
        printf '%s\n' "$output"
        echo "FAIL: $program skipped permission cases even as nobody"
        exit 1
    fi
    printf '%s\n' "$output" | grep -q '^\[  PASSED  \] [1-9]' || {
        printf '%s\n' "$output"
        echo "FAIL: $program ran no permission case"
        exit 1
    }
    printf '%s\n' "$output" | grep -E '^\[ +(OK|SKIPPED|PASSED|FAILED) +\]'

done
echo "PASS: permission cases as nobody"
