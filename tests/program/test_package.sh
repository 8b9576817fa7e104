#!/usr/bin/env bash
# The Debian package, in three steps that CTest runs as three tests:
#   build    makes the package from the build's install rules, as
#            `./sandglass.sh package` does, into BUILD/test-package
#   lint     lintian, even pedantic, says nothing; every program is hardened;
#            the desktop entry and the man pages hold
#   install  installs it into a scratch root with a scratch dpkg database,
#            starts the installed launcher and capture program, removes it
# Usage: test_package.sh STEP BUILD VERSION
set -euo pipefail
step=$1 build=$2 version=$3
pkgdir="$build/test-package"
deb="$pkgdir/sandglass_${version}_$(dpkg --print-architecture).deb"

fail() { echo "test_package: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Nothing of this test may land in the real home folder.
export HOME="$work/home"

build_package() {
    rm -rf "$pkgdir"
    local log
    log=$(umask 022 && cpack --config "$build/CPackConfig.cmake" -B "$pkgdir" 2>&1) || {
        echo "$log"
        fail "cpack failed"
    }
    [[ -f $deb ]] || fail "cpack did not write $deb: $log"
    # Programs 0755, everything else 0644, folders 0755, all root's.
    local odd
    odd=$(dpkg-deb -c "$deb" | awk '$1 !~ /^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x)$/ || $2 != "root/root"')
    [[ -z $odd ]] || fail "entries with odd owners or permissions: $odd"
    # dpkg-shlibdeps found the libraries the programs link.
    local depends
    depends=$(dpkg-deb -f "$deb" Depends)
    for lib in libsdl2-2.0-0 libsdl2-ttf-2.0-0 libopenmpt0 libc6; do
        [[ ", $depends" == *", $lib "* ]] || fail "Depends lacks $lib: $depends"
    done
}

# Tags lintian may give, each with the reason it stands (none at present).
allowed_tags=()

lint_package() {
    # Every tag down to the pedantic ones fails, but those allowed above.
    local suppress=()
    ((${#allowed_tags[@]} == 0)) || suppress=(--suppress-tags "$(IFS=,; echo "${allowed_tags[*]}")")
    lintian --pedantic -I -E --fail-on error,warning,info,pedantic "${suppress[@]}" "$deb" ||
        fail "lintian has something to say about $deb"
    dpkg-deb -x "$deb" "$work/files"
    # Every program built with Debian's hardening (control-flow protection is
    # not among Debian 12's flags), without the compilers' notes.
    local elf count=0
    while IFS= read -r -d '' elf; do
        [[ $(od -An -tx1 -N4 "$elf") == " 7f 45 4c 46" ]] || continue
        count=$((count + 1))
        hardening-check --nocfprotection "$elf" >"$work/hardening" ||
            fail "not hardened: $(cat "$work/hardening")"
        ! readelf -S "$elf" | grep -q '\.comment' || fail "$elf has a .comment section"
    done < <(find "$work/files" -type f -print0)
    ((count >= 4)) || fail "found $count programs in the package, not the four at least"
    local files="$work/files/usr/share"
    # The AppStream file validates, names the desktop entry, and gives the
    # package's long description paragraph by paragraph.
    local metainfo=("$files"/metainfo/*.metainfo.xml)
    [[ -f ${metainfo[0]} ]] || fail "no AppStream file in share/metainfo"
    appstreamcli validate --no-net --pedantic "${metainfo[0]}" ||
        fail "${metainfo[0]} does not validate"
    grep -q '<launchable type="desktop-id">sandglass.desktop</launchable>' "${metainfo[0]}" ||
        fail "the AppStream file does not launch sandglass.desktop"
    local from_control from_metainfo
    from_control=$(dpkg-deb -f "$deb" Description | tail -n +2 | sed 's/^ //; s/^\.$/|/' |
        tr '\n' ' ' | sed 's/ *| */|/g; s/ *$//')
    from_metainfo=$(sed -n 's|^ *<p>\(.*\)</p>$|\1|p' "${metainfo[0]}" |
        sed 's/&lt;/</g; s/&gt;/>/g; s/&amp;/\&/g' | paste -sd '|')
    [[ $from_control == "$from_metainfo" ]] ||
        fail "the package and the AppStream file describe it differently:
$from_control
$from_metainfo"
    # Its screenshots, made by the build, have the sizes it gives.
    local shot
    for shot in show config-window; do
        [[ -f "$build/screenshots/$shot.png" ]] || fail "the build made no screenshot $shot.png"
        grep -q "width=\"$(png_size "$build/screenshots/$shot.png" | sed 's/x/" height="/')\">.*/$shot.png<" \
            "${metainfo[0]}" || fail "the AppStream file gives another size for $shot.png"
    done
    [[ $(dpkg-deb -f "$deb" Suggests) == ffmpeg ]] || fail "the package does not suggest ffmpeg"
    local entry="$files/applications/sandglass.desktop"
    desktop-file-validate "$entry" || fail "the desktop entry does not validate"
    grep -qx 'Exec="/usr/games/sandglass"' "$entry" || fail "Exec does not name the launcher"
    # One page per program, in its section, made from the program's own texts.
    local row name section page
    for row in "sandglass 6" "sfl 1" "sandglass-assets 1" "sandglass-capture 1"; do
        read -r name section <<<"$row"
        page="$files/man/man$section/$name.$section.gz"
        [[ -f $page ]] ||
            fail "no man page $name($section) (was help2man there when the build was configured?)"
        gzip -t "$page" || fail "$page is not gzip"
        zcat "$page" | grep -q "^\.TH ${name^^} \"$section\" .*\"Sandglass $version\"" ||
            fail "$page has no title line for $name($section), version $version"
        zcat "$page" | grep -q '^\\fB\\-\\-version\\fR$' || fail "$page does not list --version"
    done
    # The demo's page says what its --help cannot; sfl's --json is an option
    # without an argument.
    local demo_page="$files/man/man6/sandglass.6.gz" heading
    for heading in KEYS MODES ENVIRONMENT FILES; do
        zcat "$demo_page" | grep -qx "\.SH $heading" || fail "sandglass(6) has no $heading"
    done
    for text in 'Alt+Enter' 'SANDGLASS_WINDOWED' 'contains flashing images' '640x480x16 interlaced'; do
        zcat "$demo_page" | grep -qF "$text" || fail "sandglass(6) does not mention $text"
    done
    zcat "$files/man/man1/sfl.1.gz" | grep -qx '\\fB\\-\\-json\\fR' ||
        fail "sfl(1) does not list --json as an option of its own"
}

png_size() { # the width and height in a PNG's header, as "WxH"
    local w h
    read -r w h < <(od -An -tu4 --endian=big -j16 -N8 "$1")
    echo "${w}x${h}"
}

install_package() {
    local root="$work/root" admin="$work/admin"
    # Maintainer scripts would run on this machine, outside the scratch root.
    local scripts
    scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E '(preinst|postinst|prerm|postrm|config)$' || true)
    [[ -z $scripts ]] || fail "the package has maintainer scripts: $scripts"
    mkdir -p "$root" "$admin/updates" "$admin/info" "$HOME"
    : >"$admin/status"
    run_dpkg() { dpkg --instdir="$root" --admindir="$admin" --log=/dev/null --force-not-root "$@"; }
    # The scratch database knows none of the libraries; they are this machine's.
    run_dpkg --force-depends -i "$deb" >"$work/dpkg.log" 2>&1 || {
        cat "$work/dpkg.log"
        fail "dpkg could not install the package"
    }

    local usr="$root/usr"
    for program in games/sandglass games/sfl games/sandglass-assets games/sandglass-capture \
        libexec/sandglass/sandglass; do
        [[ -x "$usr/$program" ]] || fail "$program is not installed"
    done
    for doc in copyright changelog.gz; do
        [[ -f "$usr/share/doc/sandglass/$doc" ]] || fail "share/doc/sandglass/$doc is missing"
    done
    # Each icon has the size its folder names; 32 x 32 is there.
    local icon size
    for icon in "$usr"/share/icons/hicolor/*/apps/sandglass.png; do
        [[ -f $icon ]] || fail "no icon in share/icons/hicolor"
        size=$(basename "$(dirname "$(dirname "$icon")")")
        [[ $(png_size "$icon") == "$size" ]] ||
            fail "$icon is $(png_size "$icon"), not $size"
    done
    [[ -f "$usr/share/icons/hicolor/32x32/apps/sandglass.png" ]] || fail "no 32x32 icon"

    # The launcher copies the data into the user's folder and starts the demo,
    # which waits for GO! for ever under the dummy driver: stop it.
    export XDG_DATA_HOME="$work/data" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
    local rc=0
    timeout 3 "$usr/games/sandglass" || rc=$?
    [[ $rc -eq 124 ]] || fail "the installed launcher ended with $rc before the demo could wait for GO!"
    for f in sandglas.dat sandglas.xm; do
        cmp -s "$usr/share/sandglass/demo/$f" "$XDG_DATA_HOME/sandglass/$f" ||
            fail "the launcher did not copy $f"
    done

    # The whole show from the installed data, named; a complete run ends with 0.
    rc=0
    "$usr/games/sandglass-capture" --data "$usr/share/sandglass/demo" --trace "$work/trace.csv" ||
        rc=$?
    [[ $rc -eq 0 ]] || fail "the installed capture program ended with $rc"
    [[ $(tail -n 1 "$work/trace.csv" | cut -d, -f3) == 22 ]] ||
        fail "the capture did not reach the end of the show: $(tail -n 1 "$work/trace.csv")"
    # Unnamed, from a folder without data: it finds the installed data itself.
    mkdir "$work/elsewhere"
    (cd "$work/elsewhere" && "$usr/games/sandglass-capture" --escape-at 20 --trace ../start.csv) ||
        fail "the installed capture program did not find the installed data"
    cmp -s <(head -n 21 "$work/trace.csv") "$work/start.csv" ||
        fail "the capture without --data showed something else"
    run_dpkg --verify sandglass || fail "running the programs changed installed files"

    run_dpkg --purge sandglass >>"$work/dpkg.log" 2>&1 || {
        cat "$work/dpkg.log"
        fail "dpkg could not remove the package"
    }
    local left
    left=$(find "$root" -mindepth 1)
    [[ -z $left ]] || fail "removal left files behind: $left"
    [[ -f "$XDG_DATA_HOME/sandglass/sandglas.dat" ]] || fail "removal took the user's copy"
}

case $step in
build) build_package ;;
lint) lint_package ;;
install) install_package ;;
*) fail "unknown step '$step'" ;;
esac
echo "test_package: $step ok"
