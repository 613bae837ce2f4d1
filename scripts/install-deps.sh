#!/bin/sh
# Installs every Debian package the project needs to build and test, skipping
# what is already installed. Run as root (or with sudo available).
set -eu

PACKAGES="
build-essential cmake pkg-config git
liblua5.1-0-dev liblua5.1-0
liboscpack-dev
libfreetype-dev libftgl-dev libglew-dev libgl-dev libglu1-mesa-dev libx11-dev
libstb-dev nlohmann-json3-dev libavahi-client-dev libsndfile1-dev
libgtest-dev libgmock-dev libbenchmark-dev
xvfb xauth xdotool x11-apps x11-utils imagemagick libgl1-mesa-dri mesa-utils
xdg-utils dbus avahi-daemon avahi-utils liblo-tools fonts-dejavu-core
clang libclang-rt-14-dev liblua5.3-0 iproute2 binutils
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing="$missing $p"
    fi
done

if [ -z "$missing" ]; then
    echo "install-deps: all packages present"
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
# shellcheck disable=SC2086
$SUDO apt-get install -y -q --no-install-recommends $missing
