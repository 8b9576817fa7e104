#!/usr/bin/env bash
# Every program answers --help and --version in one shape: exit status 0, the
# text on stdout and nothing on stderr; --version gives "NAME (Sandglass)
# VERSION" and one line of purpose, --help starts "Usage: NAME ..." with the
# same purpose line. They answer wherever the option stands, before doing any
# of their work, and report a failed write.
# Usage: test_tool_options.sh BUILD VERSION
set -euo pipefail
build=$1 version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name | program | arguments that may come before the option
programs=(
    "sandglass|$build/packaging/sandglass|--ignored-by-the-demo"
    "sfl|$build/bin/sfl|list lib.dat"
    "sandglass-assets|$build/bin/sandglass-assets|$work/out"
    "sandglass-capture|$build/bin/sandglass-capture|--data $work/out"
    "sandglass-flashes|$build/bin/sandglass-flashes|$work/frames"
)

failures=0
fail() {
    echo "test_tool_options: $*" >&2
    failures=$((failures + 1))
}

# run NAME ARGS...: fills out, err and status. The launcher must answer
# before it needs a home folder or makes the user's data folder.
run() {
    status=0
    env -u HOME XDG_DATA_HOME="$work/data" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
        "$@" >"$work/out.txt" 2>"$work/err.txt" || status=$?
    out=$(cat "$work/out.txt")
    err=$(cat "$work/err.txt")
}

for row in "${programs[@]}"; do
    IFS='|' read -r name program before <<<"$row"
    read -ra before <<<"$before"

    run "$program" --version
    version_out=$out
    mapfile -t lines <<<"$out"
    [[ $status -eq 0 && -z $err ]] || fail "$name --version: status $status, stderr '$err'"
    [[ ${#lines[@]} -eq 2 ]] || fail "$name --version: ${#lines[@]} lines, not 2: '$out'"
    [[ ${lines[0]} == "$name (Sandglass) $version" ]] || fail "$name --version: '${lines[0]}'"
    purpose=${lines[1]-}
    [[ $purpose =~ ^[A-Z].*\.$ ]] || fail "$name --version: purpose '$purpose' is not a sentence"

    run "$program" --help
    help_out=$out
    mapfile -t lines <<<"$out"
    [[ $status -eq 0 && -z $err ]] || fail "$name --help: status $status, stderr '$err'"
    [[ ${lines[0]} == "Usage: $name "* ]] || fail "$name --help: first line '${lines[0]}'"
    [[ -z ${lines[1]-} && ${lines[2]-} == "$purpose" ]] ||
        fail "$name --help: the purpose line differs from --version's"
    for option in --help --version; do
        grep -qE "^ +(-h, )?$option " <<<"$out" || fail "$name --help does not list $option"
    done

    run "$program" -h
    [[ $status -eq 0 && $out == "$help_out" ]] || fail "$name -h differs from --help"
    run "$program" "${before[@]}" --version
    [[ $status -eq 0 && $out == "$version_out" ]] || fail "$name ${before[*]} --version: '$out'"
    run "$program" "${before[@]}" --help
    [[ $status -eq 0 && $out == "$help_out" ]] || fail "$name ${before[*]} --help differs"
    [[ ! -e "$work/data" && ! -e "$work/out" ]] || fail "$name did work before answering"

    for option in --version --help; do
        status=0
        "$program" "$option" >/dev/full 2>/dev/null || status=$?
        [[ $status -eq 1 ]] || fail "$name $option into a full disk: status $status, not 1"
    done
done

((failures == 0)) || exit 1
echo "test_tool_options: ok"
