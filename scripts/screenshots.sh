#!/usr/bin/env bash
# Takes the screenshots in docs/screenshots on a virtual display of their own (Xvfb with openbox
# and trayer), from the build in ./build.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
[ -d build ] || cmake -S . -B build -G Ninja
cmake --build build --target quillbox quillbox_screenshots
QT_QPA_PLATFORM=xcb ./scripts/isolated-session --display build/tests/quillbox_screenshots docs/screenshots
