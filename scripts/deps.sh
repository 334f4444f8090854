# Sourced by the set-up scripts: installs the Debian packages the project needs when missing.

nimbrel_build_packages=(
    cmake ninja-build g++ pkg-config
    qtbase5-dev qttools5-dev qttools5-dev-tools
    zlib1g-dev libdeflate-dev libssl-dev libxcb1-dev
)

# What the tests drive for real: an X server for window tests (xvfb-run needs xauth), network
# namespaces and dropping privileges, signing Windows images, and the lab's servers: proxies
# (HTTP and SOCKS5) and a DNS server.
nimbrel_test_packages=(
    xvfb xauth x11-utils iproute2 util-linux chrony nginx xdotool fonts-wqy-zenhei osslsigncode
    openssl tinyproxy-bin microsocks dnsmasq-base
)

# The fuzz harnesses: clang with its libFuzzer and sanitizer runtimes (scripts/fuzz.sh only).
nimbrel_fuzz_packages=(
    clang libclang-rt-14-dev
)

# The Windows backend: the 32-bit mingw-w64 cross-compiler, and Wine to run its tests. wine32 is
# a package of the i386 architecture (nimbrel_ensure_architecture i386 first).
nimbrel_windows_packages=(
    g++-mingw-w64-i686 wine wine32
)

# Lets dpkg install packages of a foreign architecture; the next install updates the lists.
nimbrel_ensure_architecture() {
    local arch=$1
    [ "$(dpkg --print-architecture)" = "$arch" ] && return 0
    dpkg --print-foreign-architectures | grep -qx "$arch" && return 0
    echo "Adding the $arch architecture to dpkg"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" dpkg --add-architecture "$arch"
}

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
