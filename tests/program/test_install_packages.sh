#!/usr/bin/env bash
# How sandglass.sh installs missing packages, with stand-ins for dpkg-query,
# id, sudo, apt-get and cmake on a PATH of their own: which set each command
# asks for, sudo asked with a terminal (it may prompt) and only without a
# prompt otherwise, and the one command to run printed where it cannot.
# Usage: test_install_packages.sh SOURCE
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
    echo "test_install_packages: $*" >&2
    failures=$((failures + 1))
}

bin="$work/bin"
mkdir "$bin"
for tool in bash env sh dirname nproc grep cat tr true; do
    ln -s "$(type -P "$tool")" "$bin/$tool"
done
stand_in() { # stand_in NAME BODY
    printf '#!/bin/sh\n%s\n' "$2" >"$bin/$1"
    chmod +x "$bin/$1"
}
# Installed: the packages named in $work/installed.
stand_in dpkg-query 'eval last=\${$#}; grep -qx "$last" "'"$work"'/installed" && echo "install ok installed"'
stand_in id 'echo "$FAKE_UID"'
stand_in apt-get 'echo "apt-get $*" >>"'"$work"'/calls"'
# Stops the script where the build would start.
stand_in cmake 'echo cmake >>"'"$work"'/calls"; exit 42'
# FAKE_SUDO: password (asks; -n fails), nopassword, or refuse.
stand_in sudo 'echo "sudo $*" >>"'"$work"'/calls"
if [ "$1" = -n ]; then
    [ "$FAKE_SUDO" = nopassword ] || exit 1
    shift
elif [ "$FAKE_SUDO" = refuse ]; then
    echo "sudo: 3 incorrect password attempts" >&2; exit 1
fi
exec "$@"'

# try COMMAND UID SUDO TERMINAL: runs sandglass.sh COMMAND; fills status, err, calls.
try() {
    local command=$1 uid=$2 sudo=$3 terminal=$4
    : >"$work/calls"
    local run=(env PATH="$bin" FAKE_UID="$uid" FAKE_SUDO="$sudo" bash "$source_dir/sandglass.sh" "$command")
    if [[ $sudo == none ]]; then
        rm -f "$bin/sudo.off"
        mv "$bin/sudo" "$bin/sudo.off"
    fi
    status=0
    if [[ $terminal == yes ]]; then
        # script gives it a terminal of its own; its output comes back through it.
        script -qec "${run[*]} 2>$work/err" /dev/null >/dev/null </dev/null || status=$?
    else
        setsid -w "${run[@]}" 2>"$work/err" </dev/null >/dev/null || status=$?
    fi
    [[ -e "$bin/sudo.off" ]] && mv "$bin/sudo.off" "$bin/sudo"
    err=$(cat "$work/err")
    calls=$(cat "$work/calls")
}

# The packages of some sets, from the list itself.
set_packages() {
    awk -v want=" $* " '/^\[.*\]$/ { set = substr($0, 2, length($0) - 2); next }
        /^#/ || /^$/ { next }
        index(want, " " set " ") && !seen[$0]++ { printf "%s%s", sep, $0; sep = " " }' \
        "$source_dir/scripts/packages.txt"
}
run_set=$(set_packages run)
[[ -n $run_set ]] || fail "the list has no run set"
the_line="  sudo apt-get install --no-install-recommends $run_set"

: >"$work/installed"
# user's sudo | terminal | status | sudo's calls, a pattern, ";" between calls | apt-get asked
cases=(
    "none|no|1||no"
    "none|yes|1||no"
    "password|no|1|sudo -n true|no"
    "password|yes|42|sudo env DEBIAN_FRONTEND=noninteractive sh -c *|yes"
    "refuse|yes|1|sudo env *|no"
    "nopassword|no|42|sudo -n true;sudo -n env DEBIAN_FRONTEND=noninteractive sh -c *|yes"
)
for row in "${cases[@]}"; do
    IFS='|' read -r sudo terminal want_status want_sudo want_apt <<<"$row"
    try run 1000 "$sudo" "$terminal"
    what="run (sudo: $sudo, terminal: $terminal)"
    [[ $status == "$want_status" ]] || fail "$what ended with $status, not $want_status: $err"
    sudo_calls=$(grep '^sudo' <<<"$calls" | tr '\n' ';' || true)
    # shellcheck disable=SC2053 # the expected calls are patterns
    [[ ${sudo_calls%;} == $want_sudo ]] || fail "$what called sudo as '$sudo_calls'"
    if [[ $want_apt == yes ]]; then
        grep -qx "apt-get install -y -qq --no-install-recommends $run_set" <<<"$calls" ||
            fail "$what did not install the run set: $calls"
    else
        [[ $(tail -n 1 <<<"$err") == "$the_line" ]] ||
            fail "$what did not end with the command to run: $err"
        ! grep -q '^apt-get' <<<"$calls" || fail "$what ran apt-get: $calls"
    fi
done

# Root installs through apt-get itself, every set for the tests.
try test 0 refuse no
[[ $status == 42 ]] || fail "test as root ended with $status: $err"
! grep -q '^sudo' <<<"$calls" || fail "root called sudo: $calls"
grep -qx "apt-get install -y -qq --no-install-recommends $(set_packages run tests web package)" \
    <<<"$calls" || fail "test did not install every set once: $calls"
for row in "package|run package" "web|run web"; do
    IFS='|' read -r command sets <<<"$row"
    try "$command" 0 refuse no
    grep -qx "apt-get install -y -qq --no-install-recommends $(set_packages $sets)" <<<"$calls" ||
        fail "$command did not install the sets $sets: $calls"
done

# Nothing missing: nothing asked.
set_packages run tests web package | tr ' ' '\n' >"$work/installed"
try test 1000 password no
[[ $status == 42 && -z $(grep -v '^cmake' <<<"$calls") ]] ||
    fail "with everything installed: status $status, calls: $calls"

((failures == 0)) || exit 1
echo "test_install_packages: ok"
