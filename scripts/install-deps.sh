#!/bin/sh
# Installs every Debian package the project needs to build and test, skipping
# what is already installed. Run as root (or with sudo available).
set -eu

PACKAGES="
build-essential cmake pkg-config git
liblua5.1-0-dev liblua5.1-0
liboscpack-dev
libfreetype-dev libftgl-dev libglew-dev libgl-dev libglu1-mesa-dev libx11-dev
libstb-dev nlohmann-json3-dev libavahi-client-dev libsndfile1-dev libsmf-dev
libgtest-dev libgmock-dev libbenchmark-dev
xvfb xauth xdotool x11-apps x11-utils imagemagick libgl1-mesa-dri mesa-utils
xdg-utils dbus avahi-daemon avahi-utils liblo-tools fonts-dejavu-core
pandoc libxml2-dev
clang libclang-rt-14-dev liblua5.3-0 iproute2 binutils
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing="$missing $p"
    fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

if [ -n "$missing" ]; then
    echo "install-deps: installing$missing"
    $SUDO apt-get update -q
    # shellcheck disable=SC2086
    $SUDO apt-get install -y -q --no-install-recommends $missing
else
    echo "install-deps: all packages present"
fi

# A real host for the tests that scan and run the plug-in in it (they skip without it).
# Optional: SORAVEL_WITH_ARDOUR=1 installs it, and a failure to do so is not fatal.
if [ "${SORAVEL_WITH_ARDOUR:-0}" = 1 ] && ! dpkg-query -W -f='${Status}' ardour 2>/dev/null | grep -q 'install ok installed'; then
    $SUDO apt-get install -y -q --no-install-recommends ardour ||
        echo "install-deps: ardour could not be installed; its tests will be skipped"
fi
