#!/bin/sh
# Installs the Debian packages Volnar needs: with no argument what building and running it need
# (`make run`), with --test the test and benchmark tools as well (`make test`).
# Idempotent and non-interactive: packages already present are left alone.
set -eu

# Building and running.
PACKAGES="
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6dbus6 libgl-dev
  libxcb1-dev libx11-xcb-dev libxcb-keysyms1-dev
  libcurl4-openssl-dev libsodium-dev libicu-dev libfontconfig-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-pulseaudio
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev libsdl2-dev
  fonts-dejavu-core
  dpkg-dev
"

# Testing and benchmarks, on top of the above: local servers, a display, the accessibility stack,
# a sound server, the validators of the installed files.
TEST_PACKAGES="
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  gstreamer1.0-tools gstreamer1.0-plugins-base-apps
  xvfb xdotool trayer openbox python3 python3-pyatspi python3-dbus at-spi2-core dbus dbus-x11 playerctl libglib2.0-bin
  icecast2 ffmpeg pulseaudio pulseaudio-utils
  desktop-file-utils appstream
  clang libclang-rt-14-dev
"

case "${1:-}" in
  --test) PACKAGES="$PACKAGES $TEST_PACKAGES" ;;
  "") ;;
  *) echo "usage: $0 [--test]" >&2; exit 2 ;;
esac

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
