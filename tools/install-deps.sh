#!/usr/bin/env bash
# Installs the Debian 12 packages the viewer needs to build, run and be tested.
# Asks dpkg first, so that a machine that has everything installs nothing.
set -euo pipefail

packages=(
  # build
  cmake g++ pkg-config ccache qt6-base-dev libasound2-dev libgtest-dev libgmock-dev libbenchmark-dev
  # translations: Qt Linguist's tools and CMake support, and Qt's own texts in other languages
  qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
  # audio export to WAV, FLAC and Ogg Opus
  libsndfile1-dev libopus-dev libogg-dev
  # the shift log: Qt's SQLite driver, and the SQLite shell the tests check the file with
  libqt6sql6-sqlite sqlite3
  # the window's font and the sound path to a desktop's sound server
  fonts-liberation2 libasound2-plugins
  # tests: a headless X server and its tools, a private sound server, SoX as decoding oracle,
  # a private session bus with a notification service of the tests' own,
  # network namespaces for the end-to-end runs
  xvfb xauth x11-utils imagemagick xdotool pulseaudio pulseaudio-utils sox iproute2 util-linux
  python3-numpy python3-pyflakes dbus python3-dbus python3-gi
  # the tracks' GPX read back: a well-formedness check and a GPS data converter
  libxml2-utils gpsbabel
  # the package: CPack's library dependencies, and the validators of the installed files
  dpkg-dev file man-db desktop-file-utils appstream lintian
  # the decoder benchmark's reference
  libavcodec-dev
)

missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -o DPkg::Lock::Timeout=600 -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
  -o DPkg::Lock::Timeout=600 "${missing[@]}"
