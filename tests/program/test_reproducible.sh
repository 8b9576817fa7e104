#!/usr/bin/env bash
# The package is reproducible: the one that Package_build made from BUILD is
# made again from a copy of the source at another path, in a build folder of
# another name and place, and the two .deb files must be the same bytes
# (diffoscope shows where they differ). That second build's verbose log is
# also read by blhc for compiler and linker lines without Debian's hardening
# flags.
# Usage: test_reproducible.sh SOURCE BUILD VERSION
set -euo pipefail
source_dir=$1 build=$2 version=$3
deb_name="sandglass_${version}_$(dpkg --print-architecture).deb"
first="$build/test-package/$deb_name"

fail() { echo "test_reproducible: $*" >&2; exit 1; }
[[ -f $first ]] || fail "no $first (Package_build makes it)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
copy="$work/another/source-folder"
second_build="$work/elsewhere-build"
mkdir -p "$copy"
tar -C "$source_dir" --exclude=./build --exclude=./.git -c . | tar -C "$copy" -x
# The copy has no history: it is given the first build's date.
SOURCE_DATE_EPOCH=$(cat "$build/source-date-epoch")
export SOURCE_DATE_EPOCH

compiler() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
cmake -S "$copy" -B "$second_build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER="$(compiler CMAKE_C_COMPILER)" -DCMAKE_CXX_COMPILER="$(compiler CMAKE_CXX_COMPILER)" \
    -DSANDGLASS_BUILD_TESTS=OFF -DSANDGLASS_BUILD_BENCH=OFF >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; fail "the second build did not configure"; }
# blhc reads build logs of dpkg-buildpackage, which begin with this line.
log="$work/build.log"
echo "dpkg-buildpackage: info: host architecture $(dpkg --print-architecture)" >"$log"
# Each target's lines kept together (make -O): blhc judges a line by its
# neighbours, and parallel jobs would interleave them.
cmake --build "$second_build" -j "${SANDGLASS_TEST_JOBS:-6}" --verbose -- --output-sync=target >>"$log" 2>&1 ||
    { tail -n 40 "$log"; fail "the second build failed"; }
(umask 022 && cpack --config "$second_build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log"; fail "cpack failed in the second build"; }
second="$work/package/$deb_name"

# -g is left out on purpose: the package ships no debug symbols.
blhc --bindnow --ignore-flag -g "$log" >"$work/blhc" ||
    { head -n 20 "$work/blhc"; fail "blhc found build lines without the hardening flags"; }

if ! cmp -s "$first" "$second"; then
    diffoscope --text - "$first" "$second" | head -n 200 || true
    fail "two builds from different folders gave different packages"
fi
echo "test_reproducible: ok ($(stat -c %s "$first") bytes, the same from $source_dir and $copy)"
