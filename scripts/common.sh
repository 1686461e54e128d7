# What the scripts share: progress lines, installing packages, and building a preset. Sourced, not run.

set -euo pipefail

root=$(CDPATH='' cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dependency_cache=${XDG_CACHE_HOME:-$HOME/.cache}/velda5
# Further options for the configuration of build_preset.
configure_options=()

say() {
    printf '==> %s\n' "$*"
}

die() {
    printf 'error: %s\n' "$*" >&2
    exit 1
}

# Installs those of the given Debian packages that are missing.
install_packages() {
    command -v apt-get >/dev/null || die "the scripts need Debian's apt; elsewhere use 'cmake --preset' (see README.md)"

    local package missing=() as_root=()
    for package in "$@"; do
        [[ $(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null) == installed ]] || missing+=("$package")
    done
    ((${#missing[@]} > 0)) || return 0

    say "Installing ${missing[*]}"
    if ((EUID != 0)); then
        command -v sudo >/dev/null || die "there is no sudo here; please have root install these packages"
        as_root=(sudo)
    fi
    # One unreachable repository fails the update, though the others may hold all that we need.
    "${as_root[@]}" apt-get update -qq || true
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Installs what is missing, then configures and builds one CMake preset. Further arguments go to the build.
build_preset() {
    local target=linux
    [[ $1 != windows ]] || target=windows
    "$root/scripts/dependencies" "$target"
    [[ $target == windows ]] ||
        install_packages libbenchmark-dev libboost-dev libgmock-dev libgtest-dev libcurl4-openssl-dev libprotobuf-dev

    say "Building the $1 preset"
    cmake -S "$root" --preset "$1" -DCMAKE_PREFIX_PATH="$dependency_cache/$target" -DVELDA5_PROTOC=/usr/bin/protoc \
        -DVELDA5_EXPECT_PRIVATE_DEPENDENCIES=ON "${configure_options[@]}" >/dev/null
    cmake --build "$root/build/$1" --parallel "${VELDA5_JOBS:-5}" "${@:2}"
}
