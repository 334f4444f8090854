# Sourced by the set-up scripts: installs the Debian packages the project needs when missing.

nimbrel_build_packages=(
    cmake ninja-build g++ pkg-config
    qtbase5-dev qttools5-dev qttools5-dev-tools
    zlib1g-dev libdeflate-dev libssl-dev libxcb1-dev
)

# What the tests drive for real: an X server for window tests, network namespaces and
# dropping privileges, signing Windows images, and the lab's servers: proxies (HTTP and
# SOCKS5) and a DNS server.
nimbrel_test_packages=(
    xvfb x11-utils iproute2 util-linux chrony nginx xdotool fonts-wqy-zenhei osslsigncode
    tinyproxy-bin microsocks dnsmasq-base
)

nimbrel_ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
}
