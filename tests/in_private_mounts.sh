#!/usr/bin/env bash
# Runs a test program in a mount namespace of its own, where it may mount file systems that
# vanish with it and are never seen by the rest of the machine. Needs root (or the right to
# make such a namespace); skips otherwise.
#   in_private_mounts.sh TEST_PROGRAM [ARGS...]
set -euo pipefail

if ! command -v unshare >/dev/null 2>&1 || ! unshare -m --propagation private true 2>/dev/null; then
    echo "SKIP: cannot make a private mount namespace here (needs root and unshare)"
    exit 77
fi
VIRESKA_PRIVATE_MOUNTS=1 exec unshare -m --propagation private "$@"
