#!/usr/bin/env bash
# Unpacks the Windows test zip as a user would and runs its run-tests.cmd under Wine, in the
# folder it was unpacked to; passes when its last line counts no failure. Then runs its
# run-benchmarks.cmd once on a tree with a hundredth of the files, so that it keeps working:
# deleting under Wine took from 0.5 to 4 ms a file here, so a tenth (about 10,000 files, three
# copies a run) took minutes. Its figures are Wine's, not a real file system's, and only its
# ratio lines are required.
#   windows_test_zip_test.sh PREFIX TESTS.zip
set -euo pipefail

prefix="$1"
zip="$2"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
fail() { echo "FAIL: $*" >&2; exit 1; }

unpacked=$(mktemp -d "$root/build/mingw-app/unpacked-tests.XXXXXX")
trap 'rm -rf -- "$unpacked"' EXIT
# Unpacked at the same depth whatever the clone's own path (deeper than a player's Downloads
# folder), so that how far the tests' deepest paths pass MAX_PATH, and so the verdict, is the
# same on every machine.
deep="$unpacked/Downloads"
while [ "${#deep}" -lt 64 ]; do deep="${deep}_"; done
mkdir -p "$deep"
(cd "$deep" && cmake -E tar xf "$zip")
script=$(find "$deep" -name run-tests.cmd)
[ -n "$script" ] || fail "the test zip has no run-tests.cmd"
grep -q $'\r$' "$script" || fail "run-tests.cmd has no Windows line ends"

status=0
output=$(cd "$(dirname "$script")" && "$root/cmake/wine-run" "$prefix" cmd /c run-tests.cmd 2>&1) ||
    status=$?
printf '%s\n' "$output"
last=$(printf '%s\n' "$output" | tr -d '\r' | tail -n 1)
[[ $last =~ ^[1-9][0-9]*\ passed,\ 0\ failed(,\ [0-9]+\ skipped)?$ ]] ||
    fail "run-tests.cmd ended with '$last' (exit status $status)"
[ "$status" -eq 0 ] || fail "run-tests.cmd exited with $status"
[ -z "$(find "$(dirname "$script")" -maxdepth 1 -name 'work-*')" ] || fail "its work folder stayed"
echo "PASS: the Windows test zip under Wine: $last"

benchmarks="$(dirname "$script")/run-benchmarks.cmd"
[ -f "$benchmarks" ] || fail "the test zip has no run-benchmarks.cmd"
grep -q $'\r$' "$benchmarks" || fail "run-benchmarks.cmd has no Windows line ends"
status=0
output=$(cd "$(dirname "$script")" &&
    "$root/cmake/wine-run" "$prefix" cmd /c run-benchmarks.cmd 100 2>&1) || status=$?
printf '%s\n' "$output"
[ "$status" -eq 0 ] || fail "run-benchmarks.cmd exited with $status"
for ratio in windows/portable empty/remove_all empty/rd; do
    printf '%s\n' "$output" | tr -d '\r' | grep -qE "^$ratio ratio=[0-9.]+$" ||
        fail "run-benchmarks.cmd printed no $ratio ratio"
done
[ -z "$(find "$(dirname "$script")" -maxdepth 1 \( -name 'bench-*' -o -name 'ratios-*' \))" ] ||
    fail "run-benchmarks.cmd left its files behind"
echo "PASS: run-benchmarks.cmd under Wine"
