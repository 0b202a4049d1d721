#!/usr/bin/env bash
# Installs every Debian package Lumivex needs to build, run and test.
# Non-interactive and safe to run again.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

# fdk-aac lives in Debian's non-free component: add it to the machine's own
# sources (whatever mirror they name) when it is missing.
add_nonfree() {
  local changed=0
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    if grep -qE '^Components:' /etc/apt/sources.list.d/debian.sources &&
       grep -E '^Components:' /etc/apt/sources.list.d/debian.sources | grep -qv 'non-free\b'; then
      $SUDO sed -i -E '/^Components:/{/(^|[[:space:]])non-free([[:space:]]|$)/!s/$/ non-free/}' \
        /etc/apt/sources.list.d/debian.sources
      changed=1
    fi
  fi
  if [ -f /etc/apt/sources.list ]; then
    if grep -qE '^deb[[:space:]]' /etc/apt/sources.list &&
       grep -E '^deb[[:space:]]' /etc/apt/sources.list | grep -qv '[[:space:]]non-free\b'; then
      $SUDO sed -i -E '/^deb[[:space:]]/{/[[:space:]]non-free([[:space:]]|$)/!s/$/ non-free/}' /etc/apt/sources.list
      changed=1
    fi
  fi
  return 0
}
add_nonfree

PACKAGES=(
  build-essential cmake pkg-config ninja-build clang
  qtbase5-dev qttools5-dev-tools qttools5-dev libqt5svg5-dev
  libavcodec-dev libavutil-dev libswscale-dev libswresample-dev libavformat-dev
  libfdk-aac-dev libplist-dev libplist-utils
  libx11-dev libxext-dev libxfixes-dev libxdamage-dev libxrandr-dev libxcomposite-dev libxtst-dev
  libxcb1-dev libxcb-ewmh-dev libxcb-icccm4-dev libxcb-shm0-dev libxcb-xfixes0-dev libxcb-randr0-dev
  libxcb-composite0-dev libxcb-xtest0-dev libxcb-damage0-dev libxcb-image0-dev libx11-xcb-dev
  libpulse-dev libbackward-cpp-dev libdw-dev libcivetweb-dev libx264-dev libyuv-dev
  xvfb xauth openbox x11-xserver-utils pulseaudio pulseaudio-utils ffmpeg iproute2 iptables libnetfilter-queue-dev xdotool x11-utils imagemagick
  fonts-wqy-microhei fonts-font-awesome dbus dbus-x11 python3 edid-decode xcompmgr icewm
  desktop-file-utils appstream
  xserver-xorg-core xserver-xorg-video-dummy
)

# Skip the network when everything is already there.
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
