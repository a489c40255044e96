#!/usr/bin/env bash
# Installs every Debian package the build, the application and the tests need.
# Idempotent: packages already present are skipped by apt-get.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang clang-format
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-image-formats-plugins
  qt6-webengine-dev qt6-pdf-dev libqt6opengl6-dev libgl-dev
  libsqlitecpp-dev libsqlite3-dev sqlite3
  libxcb1-dev libxcb-keysyms1-dev libxcb-xfixes0-dev libxcb-damage0-dev libxcb-xtest0-dev libfontconfig-dev
  libplist-dev libplist-utils python3
  libbenchmark-dev
  xvfb xauth xclip xdotool x11-utils dbus dbus-x11 dbus-user-session trayer openbox
  libfuzzer-14-dev
  hicolor-icon-theme adwaita-icon-theme
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
