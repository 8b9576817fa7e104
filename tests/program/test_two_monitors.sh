#!/usr/bin/env bash
# The full screen opens on the monitor that holds the configuration window, or
# on the one SANDGLASS_DISPLAY names. Xvfb has one RandR output, which SDL sees
# as one display; Xorg's dummy driver has several, so it serves as a desktop of
# two monitors side by side (1024 x 768 each).
# Usage: test_two_monitors.sh PROGRAM DEMO_DIR
set -euo pipefail
program=$1 demo_dir=$2
# The viewer's own choices would decide for the test.
unset SANDGLASS_DISPLAY SANDGLASS_WINDOWED

fail() { echo "test_two_monitors: $*" >&2; exit 1; }
command -v Xorg >/dev/null || fail "Xorg is not installed (xserver-xorg-core, in scripts/packages.txt)"
command -v xrandr >/dev/null || fail "xrandr is not installed (x11-xserver-utils)"

work=$(mktemp -d)
server=
show=
cleanup() {
    [[ -n $show ]] && kill "$show" 2>/dev/null
    [[ -n $server ]] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

cat >"$work/xorg.conf" <<'CONF'
Section "ServerFlags"
    Option "AutoAddDevices" "false"
EndSection
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 65536
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0-1000.0
    VertRefresh 5.0-200.0
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual 2048 768
    EndSubSection
EndSection
CONF

# The server picks a free display number and writes it to the pipe.
exec 3<> <(:)
Xorg -displayfd 3 -noreset -nolisten tcp -fp built-ins -config "$work/xorg.conf" \
    -configdir "$work" -logfile "$work/xorg.log" >"$work/xorg.out" 2>&1 &
server=$!
read -r -t 20 number <&3 || { tail -n 20 "$work/xorg.log" >&2; fail "Xorg did not start"; }
export DISPLAY=":$number"
xrandr --output DUMMY0 --mode 1024x768 --pos 0x0
xrandr --addmode DUMMY1 1024x768
xrandr --output DUMMY1 --mode 1024x768 --right-of DUMMY0
[[ $(xrandr --listmonitors | head -n 1) == "Monitors: 2" ]] || fail "no second monitor: $(xrandr --listmonitors)"

# Waits for a window named Sandglass of the show's pid other than the
# configuration window; prints its x position.
window_of() { # window_of PID EXCEPT
    local w
    for _ in $(seq 100); do
        for w in $(xdotool search --pid "$1" --name '^Sandglass$' 2>/dev/null); do
            [[ $w == "$2" ]] && continue
            xdotool getwindowgeometry "$w" | sed -n 's/ *Position: \([0-9-]*\),.*/\1/p'
            return 0
        done
        sleep 0.1
    done
    return 1
}

run() { # run CASE [VARIABLE=VALUE...]: the show's window's x position
    local name=$1 config x
    shift
    (cd "$demo_dir" && exec env SDL_AUDIODRIVER=dummy "$@" "$program") >"$work/$name.log" 2>&1 &
    show=$!
    config=
    for _ in $(seq 100); do
        config=$(xdotool search --pid "$show" --name '^Sandglass' 2>/dev/null | head -n 1) && [[ -n $config ]] && break
        sleep 0.1
    done
    [[ -n $config ]] || fail "$name: no configuration window"
    [[ $name == moved ]] && xdotool windowmove --sync "$config" 1300 200
    sleep 0.3
    xdotool key --window "$config" Return
    x=$(window_of "$show" "$config") || fail "$name: no show window ($(cat "$work/$name.log"))"
    kill "$show" 2>/dev/null
    wait "$show" 2>/dev/null || true
    show=
    echo "$x"
}

x=$(run named SANDGLASS_DISPLAY=1)
((x >= 1024)) || fail "SANDGLASS_DISPLAY=1: the show opened at x=$x, not on the second monitor"
x=$(run moved)
((x >= 1024)) || fail "the configuration window on the second monitor: the show opened at x=$x"
x=$(run first)
((x < 1024)) || fail "the configuration window on the first monitor: the show opened at x=$x"
echo "test_two_monitors: ok"
