#!/usr/bin/env bash
# Sets everything up, builds the application (not the test suite), and starts it. Without a
# display it starts one under Xvfb.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/build.sh quillbox
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: starting Quillbox on a virtual X display (Xvfb)."
    exec ./scripts/isolated-session --display ./build/shell/quillbox "$@"
fi
exec ./build/shell/quillbox "$@"
