#!/usr/bin/env bash
# Installs everything needed to build, run and test on Debian 12.
# With --gui-session it also installs what a developer needs to look at the
# window in a throw-away X display (Xvfb, a window manager, the accessibility
# bus, xdotool, ImageMagick for screenshots, and trayer as a tray host); the
# tests do not need them.
# With --package-check it installs debootstrap, for trying the Debian package
# in a throw-away Debian root (see README).
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
# What the installed programs need besides the libraries they link: the
# Debian package depends on exactly these (packaging/CMakeLists.txt reads
# this list).
RUNTIME_PACKAGES=(
  ffmpeg
  fonts-dejavu-core
  fonts-liberation
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
)
PACKAGES=(
  "${RUNTIME_PACKAGES[@]}"
  build-essential cmake ninja-build pkg-config ccache
  clang libclang-rt-14-dev clang-format-14
  qt6-base-dev qt6-svg-dev qt6-multimedia-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
  libuchardet-dev
  libopencore-amrnb-dev libvo-amrwbenc-dev
  locales-all
  libgtest-dev libgmock-dev
  dbus-daemon
  # today's players and muxers, which the tests check the outputs with
  mkvtoolnix mpv
  desktop-file-utils appstream
  slurm-wlm munge
)
if [ "${1:-}" = "--gui-session" ]; then
  PACKAGES+=(xvfb xauth dbus-x11 openbox at-spi2-core python3-pyatspi xdotool imagemagick trayer)
fi
if [ "${1:-}" = "--package-check" ]; then
  PACKAGES+=(debootstrap)
fi
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  $SUDO apt-get update
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
