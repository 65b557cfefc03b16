# Shared by the scripts: install what is missing from packages.txt, then configure and build a preset.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)

# The packages of a list (packages.txt unless another is named) that are not installed yet.
missing_packages() {
    local list=${1:-$here/packages.txt}
    local package
    grep -v '^\s*#' "$list" | while read -r package; do
        [ -n "$package" ] || continue
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || echo "$package"
    done
}

install_missing() {
    local missing
    missing=$(missing_packages "$@" | tr '\n' ' ')
    [ -n "${missing// /}" ] || return 0
    echo "Installing: $missing"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        # sudo may ask for a password only when someone is there to type it.
        if command -v sudo >/dev/null && { sudo -n true 2>/dev/null || [ -t 0 ]; }; then
            sudo="sudo"
        else
            echo "These Debian packages are needed and could not be installed without root: $missing" >&2
            return 1
        fi
    fi
    # packages.txt lists only -base and -bin packages, so no system service is installed or started. A fresh machine
    # may have no package lists yet: they are fetched once when the first try fails.
    local install="DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing"
    $sudo sh -c "$install" || { $sudo apt-get update && $sudo sh -c "$install"; } || {
        echo "Installing failed. These Debian packages are needed: $missing" >&2
        return 1
    }
}

build_preset() {
    local preset=$1
    shift
    cmake --preset "$preset" -S "$root" "$@" >/dev/null
    cmake --build "$root/build/$preset" -j "${VYN_JOBS:-$(nproc)}"
}
