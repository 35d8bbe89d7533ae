#!/bin/sh
# Installs every Debian package that building, running and testing Volnar need.
# Idempotent and non-interactive: packages already present are left alone.
set -eu

PACKAGES="
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6dbus6 libgl-dev
  libxcb1-dev libx11-xcb-dev libxcb-keysyms1-dev
  libcurl4-openssl-dev libsodium-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-tools gstreamer1.0-pulseaudio
  gstreamer1.0-plugins-base-apps
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev libsdl2-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core
  xvfb xdotool trayer python3 python3-pyatspi at-spi2-core dbus dbus-x11
  icecast2 ffmpeg pulseaudio pulseaudio-utils
  clang libclang-rt-14-dev
"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

if [ -z "$missing" ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo -E"
fi

echo "Installing:$missing"
# icecast2 asks for passwords through debconf; the tests write their own configuration.
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends $missing
