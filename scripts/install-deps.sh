#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing: Qt 6 Widgets
# (and its SVG plugin, for the status images) for the desktop program, Xvfb for its screenshot test.
# Idempotent and quiet when everything is already there.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config ccache
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libssl-dev zlib1g-dev
  protobuf-compiler libprotobuf-dev
  libcurl4-openssl-dev libcpp-httplib-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libavdevice-dev libavfilter-dev
  # Photos: JPEG decoding and encoding, their EXIF exposure, PNG for debug images.
  libjpeg62-turbo-dev libexif-dev libpng-dev
  qt6-base-dev libqt6svg6
  iproute2
  # The desktop program's screenshot test draws on an X server of its own, with a tray host of
  # its own that speaks to the server through xcb.
  xvfb xauth libxcb1-dev
  # The media window plays a clip with the desktop's opener.
  xdg-utils
  # The media tests make their movies and photos and check them with these.
  ffmpeg libimage-exiftool-perl
  # plistutil: a test reads our keyed archives back with another reader.
  libplist-utils
  # Bluetooth goes through BlueZ over D-Bus; the BlueZ tests run a private bus of their own.
  libsdbus-c++-dev dbus-daemon
  # The pairing tests make the self-signed certificates of a camera's secure endpoint.
  openssl
)
# The fuzz build (scripts/fuzz.sh) also needs clang and its sanitizer and fuzzer runtimes.
if [ "${FUZZ:-0}" = 1 ]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
