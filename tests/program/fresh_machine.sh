#!/usr/bin/env bash
# By hand, as root, with the network: the first ten minutes on a fresh
# Debian 12. In a debootstrap minbase root, an ordinary user whose sudo asks
# for a password runs `./sandglass.sh run`; the password is typed at sudo's
# prompt, only the run set is installed, and the configuration window shows
# on an X server of this machine. Before that, each package set's download
# and disk size on that clean root, as apt-get reckons them.
# Usage: fresh_machine.sh SOURCE ROOT   (ROOT must not exist: it is made)
# Needs here: debootstrap, Xvfb, xdotool, python3. Not run by the test
# command: it downloads some 200 MB and builds the whole program.
set -euo pipefail
source_dir=$(cd "$1" && pwd) root=$2
user=viewer password=sandglass-test display=:77
say() { printf 'fresh_machine: %s\n' "$*" >&2; }
fail() { say "$*"; exit 1; }
[[ $(id -u) -eq 0 ]] || fail "run it as root (debootstrap, chroot and mounts)"

[[ ! -e $root ]] || fail "$root exists: the sizes are those of a fresh root, so name a new folder"
say "debootstrap --variant=minbase bookworm $root"
debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian >/dev/null
cat >"$root/etc/apt/sources.list" <<'EOF'
deb http://deb.debian.org/debian bookworm main
deb http://deb.debian.org/debian bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
EOF
cp /etc/resolv.conf "$root/etc/resolv.conf"
echo "127.0.1.1 $(hostname)" >>"$root/etc/hosts" # sudo looks its host up

mounts=()
cleanup() {
    local i
    # ROOT holds this machine's /dev while mounted: say so loudly before anyone removes it.
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        umount -l "${mounts[i]}" || say "still mounted: ${mounts[i]}; unmount it before removing $root"
    done
    [[ -n ${xvfb:-} ]] && kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
bind() { # bind HOST_PATH PATH_IN_ROOT
    mkdir -p "$root$2"
    mount --bind "$1" "$root$2"
    mounts+=("$root$2")
}
mount -t proc proc "$root/proc" && mounts+=("$root/proc")
bind /dev /dev
bind /dev/pts /dev/pts
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }

# An ordinary user in the sudo group, whose sudo asks for the password.
in_root apt-get update -qq
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends sudo \
    >/dev/null
in_root id "$user" >/dev/null 2>&1 || in_root useradd -m -s /bin/bash -G sudo "$user"
echo "$user:$password" | in_root chpasswd

# What each set costs on this clean root (the sets add to the run set).
sets_of() { # the packages of some sets of the list
    awk -v want=" $* " '/^\[.*\]$/ { set = substr($0, 2, length($0) - 2); next }
        /^#/ || /^$/ { next } index(want, " " set " ") && !seen[$0]++' \
        "$source_dir/scripts/packages.txt"
}
for sets in "run" "run tests" "run web" "run package" "run tests web package"; do
    # shellcheck disable=SC2046 # one package per word
    in_root apt-get install --no-install-recommends --assume-no $(sets_of $sets) 2>&1 |
        awk -v sets="$sets" '/newly installed/ { n = $3 } /^Need to get/ { get = $4 " " $5 }
            /^After this operation/ { disk = $4 " " $5 }
            END { printf "fresh_machine: [%s] %s packages, %s to download, %s on disk\n", sets, n, get, disk }' >&2 ||
        true
done

# The source as the user's own, without this machine's builds.
home="$root/home/$user"
rm -rf "$home/sandglass"
mkdir -p "$home/sandglass"
tar -C "$source_dir" --exclude=./build --exclude=./.git -c . | tar -C "$home/sandglass" -x
in_root chown -R "$user:$user" "/home/$user/sandglass"

# An X server here; its socket is shown inside the root.
Xvfb "$display" -fp built-ins -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [[ -S /tmp/.X11-unix/X${display#:} ]] && break; sleep 0.1; done
bind /tmp/.X11-unix /tmp/.X11-unix

# `run` on a terminal of its own (su -c alone would leave it none): the
# password goes in at sudo's prompt, and the run counts as done when the
# configuration window is there.
say "./sandglass.sh run as $user (the log in $root/tmp/run.log)"
start=$(date +%s)
python3 - "$root" "$user" "$password" "$display" <<'EOF'
import os, pty, select, subprocess, sys, time
root, user, password, display = sys.argv[1:]
command = ["taskset", "-c", "0-5", "chroot", root, "su", "--pty", "-", user, "-c",
           f"cd sandglass && DISPLAY={display} SDL_AUDIODRIVER=dummy ./sandglass.sh run"]
pid, fd = pty.fork()
if pid == 0:
    os.execvp(command[0], command)
log = open(os.path.join(root, "tmp/run.log"), "wb")
seen, asked, found = b"", False, False
deadline = time.time() + 1800
while time.time() < deadline and not found:
    ready, _, _ = select.select([fd], [], [], 2)
    if ready:
        try:
            data = os.read(fd, 4096)
        except OSError:
            break
        if not data:
            break
        log.write(data)
        log.flush()
        seen = (seen + data)[-4096:]
        if not asked and b"password for" in seen:
            os.write(fd, password.encode() + b"\n")
            asked = True
    found = subprocess.run(["xdotool", "search", "--name", "Sandglass"], env={**os.environ,
                           "DISPLAY": display}, stdout=subprocess.DEVNULL).returncode == 0
os.killpg(os.getpgid(pid), 15) if found else None
print(f"fresh_machine: password asked: {asked}; configuration window: {found}", file=sys.stderr)
sys.exit(0 if asked and found else 1)
EOF
say "took $(($(date +%s) - start)) s from the command to the window"

# Only the run set is there: none of the other sets' own packages.
for package in clang-14 libgtest-dev xvfb chromium emscripten help2man lintian; do
    ! in_root dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        fail "$package was installed, though it is not in the run set"
done
say "ok: only the run set installed, the configuration window shown"
