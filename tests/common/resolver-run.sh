#!/bin/bash
# Runs a test command in private network and mount namespaces where the system resolver asks
# 127.0.0.1 (a bind mount over /etc/resolv.conf that only these namespaces see), so a DNS
# server the test starts on port 53 there answers the test's host lookups, and the machine's
# own resolver is never touched. Tells the test by NIMBREL_TEST_RESOLVER=127.0.0.1. Where the
# namespaces cannot be made (no privilege), the test runs as it is, without it.
set -u

readonly setup_failed=213

if [ "${1:-}" = "--inside" ]; then
    shift
    conf=$(mktemp) || exit "$setup_failed"
    echo "nameserver 127.0.0.1" >"$conf"
    if ! ip link set lo up || ! mount --bind "$conf" /etc/resolv.conf; then
        rm -f "$conf"
        exit "$setup_failed"
    fi
    NIMBREL_TEST_RESOLVER=127.0.0.1 "$@"
    status=$?
    umount /etc/resolv.conf
    rm -f "$conf"
    exit "$status"
fi

if [ $# -eq 0 ]; then
    echo "usage: $0 COMMAND [ARGUMENT...]" >&2
    exit 2
fi

if command -v ip >/dev/null && unshare -n -m --propagation private true 2>/dev/null; then
    unshare -n -m --propagation private "$0" --inside "$@"
    status=$?
    [ "$status" -ne "$setup_failed" ] && exit "$status"
    echo "resolver-run: could not set up the namespaces; running without them" >&2
fi
unset NIMBREL_TEST_RESOLVER
exec "$@"
