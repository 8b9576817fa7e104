#!/usr/bin/env bash
# Installs into a temporary prefix and starts the installed launcher twice: it
# must copy the demo's data into the user's data folder, where the demo runs,
# and copy it again once the installed data change. Also where the launcher
# goes for a home prefix and for /usr/local (staged with DESTDIR).
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
export XDG_DATA_HOME="$work/data" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
folder="$XDG_DATA_HOME/sandglass"

fail() { echo "test_install: $*" >&2; exit 1; }

launch() { # the demo waits for GO! for ever under the dummy driver: stop it
    local rc=0
    timeout 3 "$work/prefix/bin/sandglass" || rc=$?
    [[ $rc -eq 124 ]] || fail "the launcher ended with $rc before the demo could wait for GO!"
}

launch
for f in sandglas.dat sandglas.xm; do
    cmp -s "$work/prefix/share/sandglass/demo/$f" "$folder/$f" || fail "$f was not copied"
    [[ -w "$folder/$f" ]] || fail "$f in the user's folder is not writable"
done
[[ -x "$work/prefix/bin/sfl" && -f "$work/prefix/share/man/man6/sandglass.6.gz" ]] ||
    fail "tools or man pages missing"
# A home-folder prefix puts the launcher and the tools into bin/; the system's
# own prefixes put them with the games. The desktop entry names it by its full path.
grep -qx "Exec=\"$work/prefix/bin/sandglass\"" "$work/prefix/share/applications/sandglass.desktop" ||
    fail "the desktop entry does not name the launcher"
DESTDIR="$work/stage" cmake --install "$build" --prefix /usr/local >/dev/null
for program in sandglass sfl sandglass-assets sandglass-capture; do
    [[ -x "$work/stage/usr/local/games/$program" && ! -e "$work/stage/usr/local/bin/$program" ]] ||
        fail "$program is not in /usr/local/games"
done
# Installed programs carry no compiler notes.
! readelf -S "$work/stage/usr/local/games/sfl" | grep -q '\.comment' ||
    fail "the installed sfl has a .comment section"
grep -qx 'Exec="/usr/local/games/sandglass"' \
    "$work/stage/usr/local/share/applications/sandglass.desktop" ||
    fail "the desktop entry does not name /usr/local/games/sandglass"

# New installed data: the next start refreshes the copy.
printf 'changed' >>"$work/prefix/share/sandglass/demo/sandglas.dat"
echo "changed" >"$work/prefix/share/sandglass/demo/sandglas.stamp"
launch
cmp -s "$work/prefix/share/sandglass/demo/sandglas.dat" "$folder/sandglas.dat" ||
    fail "the copy was not refreshed after the installed data changed"
echo "test_install: ok"
