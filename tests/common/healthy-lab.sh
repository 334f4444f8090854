#!/usr/bin/env bash
# The healthy lab: every host name resolves to 127.0.0.1 (dnsmasq behind a bind mount over
# /etc/resolv.conf), nginx answers HTTP and HTTPS on every port the endpoint table names (its
# authority trusted through a bind mount over the system's certificate folder), chronyd answers
# SNTP, and a sound installation of the suite, its launcher signed by an authority the lab
# trusts, sits in the stores of the environment (XDG_CONFIG_HOME, XDG_DATA_HOME,
# NIMBREL_MACHINE_STORE). It needs root and private network and mount namespaces.
#
# The suite's cloud service runs too, as a healthy one runs: a copy of the suite simulator
# under the service's name with its three modules mapped, its mutex held and its switch on its
# command line.
#
# Sourced (bench/run.sh): healthy_lab_start FOLDER SUITE-WRITER CHECKSUM-WRITER SUITESIM starts
# it with its files in FOLDER and leaves the process ids of its servers and of the cloud service
# in healthy_lab_pids.
#
# Run: healthy-lab.sh FOLDER SUITE-WRITER CHECKSUM-WRITER SUITESIM PROGRAM [ARGUMENT...] makes
# the namespaces, a process namespace among them, so that the program sees the lab's processes
# and no others of the machine, starts the lab, runs PROGRAM and exits with its status. Killing
# the caller's process ends the namespace with everything in it.

healthy_lab_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Every host and IPv4 address the endpoint table names, and the ports of its addresses.
healthy_lab_hosts() {
    grep -o '"[^"]*"' "$healthy_lab_root/engine/endpoints.cpp" | tr -d '"' |
        sed -nE 's#^([a-z]+://)?([A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+)(:[0-9]+)?(/.*)?$#\2#p' | sort -u
}
healthy_lab_ports() {
    grep -o '"[^"]*"' "$healthy_lab_root/engine/endpoints.cpp" | tr -d '"' |
        sed -nE 's#^[a-z]+://[^/:]+:([0-9]+).*$#\1#p' | sort -u
}

# Runs a server in the background. Both callers run the lab in a process namespace of their
# own, which takes every server down with it when its first process ends; a server's own
# process id ends it earlier.
healthy_lab_serve() {
    "$@" &
    healthy_lab_pids+=($!)
}

healthy_lab_cloud_service() {
    local folder=$1 suitesim=$2 module arguments=(/lumodesk --mutex "__#_LUMO_MUTEX_KEY_#__")
    mkdir -p "$folder"
    for module in orvocloudsvrimp.dll kpluginrunner.dll lumodesk.dll; do
        printf 'MZ' >"$folder/$module"
        arguments+=(--load "$folder/$module")
    done
    cp "$suitesim" "$folder/orvocloudsvr.exe"
    local service_fd
    exec {service_fd}< <("$folder/orvocloudsvr.exe" "${arguments[@]}")
    healthy_lab_pids+=($!)
    # The service reports when it has set itself up.
    read -r -t 20 _ <&"$service_fd" || true
}

healthy_lab_start() {
    local lab=$1 suite_writer=$2 checksum_writer=$3 suitesim=$4 host sans="" pem
    healthy_lab_pids=()
    mkdir -p "$lab/certs" "$lab/nginx" "$lab/chrony"
    # Named mutexes live in the user's runtime folder; the lab's own keeps the service's mutex
    # apart from any other process of the user that holds the same name.
    mkdir -m 700 "$lab/runtime"
    export XDG_RUNTIME_DIR="$lab/runtime"
    ip link set lo up
    for host in $(healthy_lab_hosts); do
        if [[ $host =~ ^[0-9.]+$ ]]; then
            ip addr add "$host/32" dev lo
            sans+="${sans:+,}IP:$host"
        else
            sans+="${sans:+,}DNS:$host"
        fi
    done
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
        -subj "/CN=Healthy Lab CA" -keyout "$lab/ca.key" -out "$lab/certs/ca.pem" 2>/dev/null
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=healthy lab" \
        -keyout "$lab/server.key" -out "$lab/server.csr" 2>/dev/null
    openssl x509 -req -in "$lab/server.csr" -CA "$lab/certs/ca.pem" -CAkey "$lab/ca.key" \
        -CAcreateserial -days 2 -extfile <(printf 'subjectAltName=%s\n' "$sans") \
        -out "$lab/server.pem" 2>/dev/null
    "$suite_writer" "$lab/suite" "$checksum_writer" >"$lab/certs/suite-ca.pem" || return 1
    for pem in ca.pem suite-ca.pem; do
        ln -s "$pem" "$lab/certs/$(openssl x509 -hash -noout -in "$lab/certs/$pem").0"
        cat "$lab/certs/$pem" >>"$lab/certs/ca-certificates.crt"
    done
    mount --bind "$lab/certs" /etc/ssl/certs

    printf 'nameserver 127.0.0.1\n' >"$lab/resolv.conf"
    mount --bind "$lab/resolv.conf" /etc/resolv.conf
    healthy_lab_serve dnsmasq --keep-in-foreground --conf-file=/dev/null --no-resolv --no-hosts \
        --user=root --listen-address=127.0.0.1 --bind-interfaces --address=/#/127.0.0.1 \
        --pid-file=

    local listens="listen 80; listen 443 ssl;" port
    for port in $(healthy_lab_ports); do listens+=" listen $port;"; done
    cat >"$lab/nginx/nginx.conf" <<CONF
daemon off;
master_process off;
pid $lab/nginx/nginx.pid;
error_log stderr crit;
events {}
http {
    access_log off;
    client_body_temp_path $lab/nginx; proxy_temp_path $lab/nginx; fastcgi_temp_path $lab/nginx;
    uwsgi_temp_path $lab/nginx; scgi_temp_path $lab/nginx;
    server {
        $listens
        server_name _;
        ssl_certificate $lab/server.pem;
        ssl_certificate_key $lab/server.key;
        location / { return 200 "ok\n"; }
    }
}
CONF
    healthy_lab_serve nginx -c "$lab/nginx/nginx.conf" -p "$lab/nginx"

    printf 'port 123\nbindaddress 127.0.0.1\nallow 127.0.0.1\nlocal stratum 8\ncmdport 0\npidfile %s\ndriftfile %s\n' \
        "$lab/chrony/chronyd.pid" "$lab/chrony/drift" >"$lab/chrony/chrony.conf"
    healthy_lab_serve chronyd -x -d -4 -u root -f "$lab/chrony/chrony.conf" >/dev/null 2>&1
    healthy_lab_cloud_service "$lab/suite/cloudsvr" "$suitesim"
    sleep 1
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    if [ "${1:-}" != "--inside" ]; then
        if [ $# -lt 5 ]; then
            echo "usage: $0 FOLDER SUITE-WRITER CHECKSUM-WRITER SUITESIM PROGRAM [ARGUMENT...]" >&2
            exit 2
        fi
        exec unshare --pid --fork --kill-child --mount-proc -n -m --propagation private \
            "$0" --inside "$@"
    fi
    shift
    mkdir -p "$1"
    healthy_lab_start "$1" "$2" "$3" "$4" >"$1/lab.log" 2>&1
    shift 4
    "$@"
fi
