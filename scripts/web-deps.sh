#!/usr/bin/env bash
# Builds the libraries of the web build (SDL2, FreeType, SDL2_ttf, libopenmpt) with
# emscripten, from Debian's own source packages at the versions that the native build
# uses, into build/web-deps/prefix, each with the patches of scripts/patches/NAME/. A
# stamp of the versions, of this script and of the patches makes a second run do
# nothing.
#
#   scripts/web-deps.sh [--help]
#
# Needs the Debian packages emscripten and dpkg-dev, and a deb-src entry for the
# machine's Debian archive: when apt has none, this script adds one beside the machine's
# own entries (root or sudo needed) and updates the package lists. Every wait is bounded.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out="$top/build/web-deps"
patches="$top/scripts/patches"
prefix="$out/prefix"
stamp="$out/stamp"
jobs=$(nproc 2>/dev/null || echo 2)

say() { printf 'web-deps: %s\n' "$*" >&2; }
die() {
    say "$*"
    exit 1
}

if [[ "${1:-}" == --help || "${1:-}" == -h ]]; then
    sed -n '2,12p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
    exit 0
fi
(($# == 0)) || die "unknown argument '$1' (try --help)"

# shellcheck source=web/env.sh
source "$top/web/env.sh"
command -v emcc >/dev/null || die "emcc not found: install the Debian package emscripten"
command -v dpkg-source >/dev/null || die "dpkg-source not found: install the Debian package dpkg-dev"

# Source package and version of each library, taken from the native -dev package.
declare -A source_of version_of
for lib in sdl2:libsdl2-dev ttf:libsdl2-ttf-dev freetype:libfreetype-dev openmpt:libopenmpt-dev; do
    name=${lib%%:*} dev=${lib#*:}
    line=$(dpkg-query -W -f='${source:Package} ${source:Version}' "$dev" 2>/dev/null) ||
        die "$dev is not installed: run scripts from sandglass.sh, which installs scripts/packages.txt"
    source_of[$name]=${line%% *}
    version_of[$name]=${line#* }
done

want="script $(cat "${BASH_SOURCE[0]}" "$patches"/*/*.patch | sha256sum | cut -c1-16)"
for name in sdl2 freetype ttf openmpt; do
    want+=$'\n'"${source_of[$name]} ${version_of[$name]}"
done
if [[ -f "$stamp" && "$(cat "$stamp")" == "$want" && -d "$prefix/lib" ]]; then
    say "up to date ($prefix)"
    exit 0
fi

as_root() {
    if [[ $(id -u) -eq 0 ]]; then
        "$@"
    else
        command -v sudo >/dev/null || die "need root or sudo for: $*"
        sudo -n "$@"
    fi
}

have_sources() { timeout 60 apt-cache showsrc "${source_of[sdl2]}" 2>/dev/null | grep -q '^Package:'; }

# A deb-src twin of every deb entry of the machine, in both of apt's formats.
add_source_entries() {
    local list=/etc/apt/sources.list.d/sandglass-deb-src.list
    local deb822=/etc/apt/sources.list.d/sandglass-deb-src.sources
    local lines stanzas
    lines=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
        sed -n 's/^[[:space:]]*deb[[:space:]]\+/deb-src /p' | grep -v 'sandglass' || true)
    stanzas=$(for f in /etc/apt/sources.list.d/*.sources; do
        if [[ -f "$f" && "$f" != "$deb822" ]]; then cat "$f" && echo; fi
    done | awk -v RS= -v ORS='\n\n' '/(^|\n)Types:[^\n]*(^|[ \t])deb([ \t]|\n|$)/ {
            sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }')
    [[ -n "$lines$stanzas" ]] || die "no Debian source entry found in /etc/apt to copy for deb-src"
    say "adding deb-src entries for the machine's Debian archive"
    if [[ -n "$lines" ]]; then printf '%s\n' "$lines" | as_root tee "$list" >/dev/null; fi
    if [[ -n "$stanzas" ]]; then printf '%s\n' "$stanzas" | as_root tee "$deb822" >/dev/null; fi
    as_root timeout 900 env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 \
        update -qq || die "apt-get update failed or timed out after adding deb-src entries"
}

if ! have_sources; then
    add_source_entries
    have_sources || die "apt knows no source package ${source_of[sdl2]} even with deb-src entries"
fi

# Unpacks one source package into src/NAME; the exact Debian version when the archive
# still has it, else the archive's one of the same upstream version.
fetch() { # fetch NAME
    local name=$1 pkg=${source_of[$1]} version=${version_of[$1]}
    local dir="$out/src/$name"
    rm -rf "$dir" && mkdir -p "$dir"
    (
        cd "$dir"
        if ! timeout 900 apt-get source -qq "$pkg=$version" >fetch.log 2>&1; then
            timeout 900 apt-get source -qq "$pkg" >>fetch.log 2>&1 ||
                die "apt-get source $pkg failed (see $dir/fetch.log)"
        fi
    ) || return 1
    local upstream=${version%%-*}
    upstream=${upstream%%+*}
    local tree
    tree=$(find "$dir" -mindepth 1 -maxdepth 1 -type d -name "*-$upstream*" | head -n1)
    [[ -n "$tree" ]] || die "$pkg: no unpacked tree of upstream version $upstream in $dir"
    echo "$tree"
}

# Applies scripts/patches/NAME/*.patch to the unpacked tree, in order; a patch that
# does not apply whole (another version of the library) stops the build.
apply_patches() { # apply_patches NAME TREE
    local patch
    for patch in "$patches/$1"/*.patch; do
        [[ -f "$patch" ]] || continue
        patch -d "$2" -p1 --forward --batch --quiet <"$patch" ||
            die "$1: $(basename "$patch") does not apply to $2"
    done
}

cflags="-O2 -pthread -fexceptions"
cmake_common=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_INSTALL_PREFIX=$prefix"
    "-DCMAKE_C_FLAGS=$cflags" "-DCMAKE_CXX_FLAGS=$cflags" -DBUILD_SHARED_LIBS=OFF
    "-DCMAKE_PREFIX_PATH=$prefix" "-DCMAKE_FIND_ROOT_PATH=$prefix")

build_sdl2() {
    local tree
    tree=$(fetch sdl2)
    apply_patches sdl2 "$tree"
    # Its some 330 checks dominate the whole build; compiling them without a link
    # halves the time. Two checks need the link to say no: they are given.
    emcmake cmake -S "$tree" -B "$out/work/sdl2" "${cmake_common[@]}" -DSDL_SHARED=OFF \
        -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_PTHREADS=ON \
        -DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY -DHAVE_LIBICONV=OFF \
        -DHAVE_PTHREAD_SETNAME_NP=OFF
    cmake --build "$out/work/sdl2" -j "$jobs" --target install
}

build_freetype() {
    local tree
    tree=$(fetch freetype)
    emcmake cmake -S "$tree" -B "$out/work/freetype" "${cmake_common[@]}" \
        -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
        -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
    cmake --build "$out/work/freetype" -j "$jobs" --target install
}

# SDL2_ttf's static build installs no .pc; without one pkg-config would take the host's.
write_ttf_pc() {
    mkdir -p "$prefix/lib/pkgconfig"
    cat >"$prefix/lib/pkgconfig/SDL2_ttf.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: SDL2_ttf
Description: TrueType fonts for SDL2 (static, emscripten)
Version: ${version_of[ttf]%%+*}
Requires: sdl2 freetype2
Libs: -L\${libdir} -lSDL2_ttf
Cflags: -I\${includedir}/SDL2
EOF
}

build_ttf() { # after SDL2 and FreeType are installed
    local tree
    tree=$1
    emcmake cmake -S "$tree" -B "$out/work/ttf" "${cmake_common[@]}" -DSDL2TTF_VENDORED=OFF \
        -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_INSTALL=ON
    cmake --build "$out/work/ttf" -j "$jobs" --target install
    write_ttf_pc
}

build_openmpt() {
    local tree
    tree=$(fetch openmpt)
    mkdir -p "$out/work/openmpt"
    (
        cd "$out/work/openmpt"
        # No --host: the tarball's config.sub does not know wasm32.
        emconfigure "$tree/configure" --prefix="$prefix" --disable-shared --enable-static \
            --without-zlib --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile \
            --without-portaudio --without-portaudiocpp --without-pulseaudio --without-sdl2 \
            --without-sndfile --without-flac --disable-openmpt123 --disable-examples \
            --disable-tests --disable-doxygen-doc CFLAGS="$cflags" CXXFLAGS="$cflags"
        emmake make -j "$jobs"
        emmake make install
    )
}

# One log per library; a failure names its log and shows its end.
run_logged() { # run_logged NAME COMMAND...
    local name=$1 log="$out/logs/$1.log"
    shift
    # In the background, so that errexit holds inside the build functions.
    "$@" >"$log" 2>&1 &
    if ! wait $!; then
        say "$name failed; the end of $log:"
        tail -n 30 "$log" >&2
        return 1
    fi
    say "$name done"
}

started=$SECONDS
rm -rf "$out/work" "$prefix" "$stamp"
mkdir -p "$out/logs" "$out/src" "$prefix"
say "building SDL2 ${version_of[sdl2]}, FreeType ${version_of[freetype]}," \
    "SDL2_ttf ${version_of[ttf]}, libopenmpt ${version_of[openmpt]} (logs in $out/logs)"

# SDL2's configure is the long pole; FreeType, then SDL2_ttf's fetch, and libopenmpt
# run beside it. SDL2_ttf's own build waits for SDL2.
run_logged sdl2 build_sdl2 &
sdl2_job=$!
run_logged openmpt build_openmpt &
openmpt_job=$!
failed=0
run_logged freetype build_freetype || failed=1
ttf_tree=
if ((failed == 0)); then
    ttf_tree=$(fetch ttf 2>"$out/logs/ttf-fetch.log") || failed=1
fi
wait "$sdl2_job" || failed=1
if ((failed == 0)); then
    run_logged ttf build_ttf "$ttf_tree" || failed=1
fi
wait "$openmpt_job" || failed=1
((failed == 0)) || die "building the web libraries failed"

for pc in sdl2 freetype2 SDL2_ttf libopenmpt; do
    [[ -f "$prefix/lib/pkgconfig/$pc.pc" ]] || die "no $pc.pc in $prefix/lib/pkgconfig"
done
printf '%s\n' "$want" >"$stamp"
say "done in $((SECONDS - started)) s ($prefix)"
