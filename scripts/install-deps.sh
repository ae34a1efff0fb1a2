#!/usr/bin/env bash
# Installs everything needed to build, run and test on Debian 12.
# With --gui-session it also installs what a developer needs to look at the
# window in a throw-away X display (Xvfb, a window manager, the accessibility
# bus, xdotool, ImageMagick for screenshots, and trayer as a tray host); the
# tests do not need them.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  clang libclang-rt-14-dev clang-format-14
  qt6-base-dev qt6-svg-dev qt6-multimedia-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
  libuchardet-dev
  ffmpeg
  libopencore-amrnb-dev libvo-amrwbenc-dev
  fonts-dejavu-core locales-all
  libgtest-dev libgmock-dev
)
if [ "${1:-}" = "--gui-session" ]; then
  PACKAGES+=(xvfb xauth dbus-x11 openbox at-spi2-core python3-pyatspi xdotool imagemagick trayer)
fi
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  $SUDO apt-get update
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
