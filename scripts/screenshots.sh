#!/usr/bin/env bash
# Retakes the screenshots in docs/screenshots on a virtual display of their own (Xvfb with openbox
# and trayer): Quillbox is started and clicked as a user would.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh quillbox quillbox-widget quillbox_screenshots widget_screenshots
QT_QPA_PLATFORM=xcb ./scripts/isolated-session --display build/tests/quillbox_screenshots docs/screenshots
QT_QPA_PLATFORM=xcb ./scripts/isolated-session --display build/tests/widget_screenshots docs/screenshots
