#!/usr/bin/env bash
# Sets up, builds and runs Sandglass on Debian 12.
#   ./sandglass.sh run    install what is missing of the run set, build, start the demo
#   ./sandglass.sh test   install what is missing of every set, build, run every test
#   ./sandglass.sh package  install what is missing of the run and package sets,
#                           build, write build/release/sandglass_VERSION_ARCH.deb
#   ./sandglass.sh web    install what is missing of the run and web sets, build the
#                         web page, serve it on 127.0.0.1 (the address is printed;
#                         Ctrl+C stops it)
# The sets are in scripts/packages.txt.
# All are idempotent: a second run only rebuilds what changed.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
# The trees are CMake's presets (CMakePresets.json): release, asan, web.
release="$top/build/release"
web="$top/build/web"

say() { printf 'sandglass: %s\n' "$*" >&2; }

# install_packages SET...: installs the packages of those sets of
# scripts/packages.txt that are missing. Not root, it asks sudo, which may ask
# for the password on a terminal; where it cannot (no terminal, no sudo, or
# refused) it prints the one command to run and exits 1.
install_packages() {
    local missing=() set="" line
    while read -r line; do
        [[ -z "$line" || "$line" == \#* ]] && continue
        if [[ "$line" =~ ^\[(.*)\]$ ]]; then
            set=${BASH_REMATCH[1]}
            continue
        fi
        [[ " $* " == *" $set "* ]] || continue
        [[ " ${missing[*]} " == *" $line "* ]] && continue
        dpkg-query -W -f='${Status}' "$line" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$line")
    done <"$top/scripts/packages.txt"
    ((${#missing[@]} == 0)) && return 0
    local install=(apt-get install -y -qq --no-install-recommends "${missing[@]}")
    local script='apt-get update -qq && "$@"'
    if [[ $(id -u) -eq 0 ]]; then
        say "installing ${missing[*]}"
        DEBIAN_FRONTEND=noninteractive sh -c "$script" sh "${install[@]}" && return 0
        say "could not install the packages (apt-get failed above)"
        exit 1
    fi
    local sudo=()
    if ! command -v sudo >/dev/null; then
        say "missing packages, and no sudo to install them"
    elif (: </dev/tty) 2>/dev/null; then
        say "installing ${missing[*]} through sudo (it may ask for your password)"
        sudo=(sudo)
    elif sudo -n true 2>/dev/null; then
        say "installing ${missing[*]} through sudo"
        sudo=(sudo -n)
    else
        say "missing packages; sudo needs a password and there is no terminal to ask for it"
    fi
    if ((${#sudo[@]})) &&
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive sh -c "$script" sh "${install[@]}"; then
        return 0
    fi
    say "install them with this command, then run this again:"
    printf '  sudo apt-get install --no-install-recommends %s\n' "${missing[*]}" >&2
    exit 1
}

# The suites and benchmarks are built when their libraries are there (always
# for `test`); `run` on a fresh machine has only the run set and builds without.
suites=(-DSANDGLASS_BUILD_TESTS=ON -DSANDGLASS_BUILD_BENCH=ON)
pkg-config --exists gtest gmock benchmark 2>/dev/null ||
    suites=(-DSANDGLASS_BUILD_TESTS=OFF -DSANDGLASS_BUILD_BENCH=OFF)

build() { # build PRESET [CMAKE OPTION...]
    # Configured every time (a second or two): CMake keeps what has not
    # changed, finds tools installed since (help2man for the man pages), and
    # takes the options given now; then only what changed is rebuilt.
    (cd "$top" && cmake --preset "$1" "${@:2}" >/dev/null && cmake --build --preset "$1" -j "$jobs")
}

# The page: the web libraries (scripts/web-deps.sh), then the demo with emscripten,
# with the data of the native build.
build_web() {
    "$top/scripts/web-deps.sh"
    (
        # shellcheck source=web/env.sh
        source "$top/web/env.sh"
        build web
    )
}

case "${1:-}" in
run)
    install_packages run
    build release "${suites[@]}"
    cd "$release/play"
    exec ./sandglass
    ;;
test)
    install_packages run tests web package
    build release -DSANDGLASS_BUILD_TESTS=ON -DSANDGLASS_BUILD_BENCH=ON
    # The sanitizer build runs the tests only, no benchmarks; clang builds it,
    # so every change also compiles warning-free with a second compiler.
    build asan
    # A failed web build must not hide the native results: its tests fail instead.
    say "web page (log in build/web.log)"
    if ! build_web >"$top/build/web.log" 2>&1; then
        rm -f "$web/page/sandglass.wasm" # no stale page for the tests
        tail -n 20 "$top/build/web.log" >&2
        say "the web build failed (build/web.log); the web tests will fail"
    fi
    cd "$top"
    say "tests (release)"
    ctest --preset release -j "$jobs"
    say "tests (clang, address and undefined-behaviour sanitizers)"
    ctest --preset asan-unit -j "$jobs"
    # The program's ways out (closed windows, a lost display) under the sanitizers too.
    ctest --preset asan-exits
    say "all tests passed"
    ;;
package)
    install_packages run package
    build release "${suites[@]}"
    # Folders in the package get the umask's permissions; they must be 0755.
    (umask 022 && cd "$release" && cpack -G DEB)
    ;;
web)
    install_packages run web
    build release "${suites[@]}"
    build_web
    say "serving build/web/page; open the address below in a browser"
    exec "$top/web/serve.py" "$web/page"
    ;;
*)
    echo "usage: $0 run|test|package|web" >&2
    exit 2
    ;;
esac
