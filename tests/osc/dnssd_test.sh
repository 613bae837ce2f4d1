#!/bin/sh
# Runs a DNS-SD publication test (DnsSd.ServiceFollowsThePort of the given test program, or
# the test the filter names) inside private network, mount and host-name namespaces, with a
# system D-Bus and an Avahi daemon of its own: the computer's own bus, daemon and network are
# neither used nor touched.
#
#   dnssd_test.sh TEST_PROGRAM [GTEST_FILTER]
#
# Exit status: 0 passed, 77 skipped (the reason on the standard output), anything else failed.
# Only what this machine cannot give (root, the tools, namespaces) is a skip: once those are
# there, a set-up step that fails is a failure.
set -u

if [ "${1:-}" != "--inside" ]; then
    program=${1:?usage: dnssd_test.sh TEST_PROGRAM}
    if [ "$(id -u)" != 0 ]; then
        echo "SKIP: private network and mount namespaces need root"
        exit 77
    fi
    for tool in unshare ip mount dbus-daemon avahi-daemon avahi-browse hostname; do
        if ! command -v "$tool" > /dev/null 2>&1; then
            echo "SKIP: $tool is not installed"
            exit 77
        fi
    done
    if ! unshare -n -m -u true 2> /dev/null; then
        echo "SKIP: this system does not allow new network, mount and host-name namespaces"
        exit 77
    fi
    exec unshare -n -m -u --propagation private sh "$0" --inside "$program" \
        "${2:-DnsSd.ServiceFollowsThePort}"
fi

# ---- Inside the namespaces -----------------------------------------------------------------
program=$2
filter=$3
work=$(mktemp -d)
dbus_pid=
avahi_pid=
finish() {
    [ -n "$avahi_pid" ] && kill "$avahi_pid" 2> /dev/null && wait "$avahi_pid" 2> /dev/null
    [ -n "$dbus_pid" ] && kill "$dbus_pid" 2> /dev/null
    rm -rf "$work"
}
trap finish EXIT

fail() {
    echo "FAIL: $*"
    exit 1
}
ip link set lo up || fail "the loopback interface did not come up"
hostname Studio || fail "the host name could not be set"
# A private /run: the bus socket and the daemon's files live there, hiding the machine's.
mount -t tmpfs -o mode=0755 tmpfs /run || fail "no private /run could be mounted"
mkdir -p /run/dbus || fail "no /run/dbus"

cat > "$work/avahi-daemon.conf" << 'CONF'
[server]
host-name=Studio
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
disallow-other-stacks=yes
enable-dbus=yes
ratelimit-interval-usec=0

[wide-area]
enable-wide-area=no

[publish]
publish-addresses=yes
publish-hinfo=no
publish-workstation=no
CONF

dbus_pid=$(dbus-daemon --system --fork --print-pid) || fail "dbus-daemon did not start"
avahi-daemon --no-chroot --no-rlimits -f "$work/avahi-daemon.conf" > "$work/avahi.log" 2>&1 &
avahi_pid=$!

ready=no
for attempt in $(seq 1 100); do
    if avahi-browse -tp _osc._udp > /dev/null 2>&1; then ready=yes; break; fi
    sleep 0.1
done
if [ "$ready" != yes ]; then
    echo "FAIL: avahi-daemon did not come up in the namespaces:"
    cat "$work/avahi.log"
    exit 1
fi

SORAVEL_DNSSD_INSIDE=Studio "$program" --gtest_filter="$filter"
