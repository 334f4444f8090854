#!/bin/bash
# Runs a test command in a private network namespace with loopback and one veth adapter that
# holds the test address, so the test sees only its own traffic and addresses. Where namespaces
# cannot be made (no privilege, no iproute2), the test runs as it is and finds an adapter itself.
set -u

readonly test_address=10.211.0.1
readonly setup_failed=213

if [ "${1:-}" = "--inside" ]; then
    shift
    ip link set lo up &&
        ip link add nimbrel0 type veth peer name nimbrel1 &&
        ip addr add "$test_address/24" dev nimbrel0 &&
        ip link set nimbrel0 up &&
        ip link set nimbrel1 up || exit "$setup_failed"
    export NIMBREL_TEST_ADAPTER="$test_address"
    exec "$@"
fi

if [ $# -eq 0 ]; then
    echo "usage: $0 COMMAND [ARGUMENT...]" >&2
    exit 2
fi

if command -v ip >/dev/null && unshare -n true 2>/dev/null; then
    unshare -n "$0" --inside "$@"
    status=$?
    [ "$status" -ne "$setup_failed" ] && exit "$status"
    echo "netns-run: could not set up the test adapter; running without a namespace" >&2
fi
unset NIMBREL_TEST_ADAPTER
exec "$@"
