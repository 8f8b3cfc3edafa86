#!/usr/bin/env bash
# Installs the package into a fresh Debian 12 root, as a user would with apt, starts the program
# from it and removes it again. Needs root (for debootstrap and chroot) and Debian's mirror.
set -euo pipefail
build_dir=$1
mirror=${JUSTKEYS_TEST_MIRROR:-http://deb.debian.org/debian}

# Root of a user namespace of its own (as the test script makes for a user) cannot debootstrap.
if [ "$(id -u)" -ne 0 ] || ! awk '$1 == 0 && $2 == 0 { found = 1 } END { exit !found }' /proc/self/uid_map; then
    echo "SKIP: a fresh Debian root needs the machine's root for debootstrap and chroot"
    exit 77
fi
for tool in debootstrap cpack; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d /var/tmp/justkeys-fresh-root.XXXXXX)
cleanup() {
    umount -R "$work/root/proc" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/step.log" ] && tail -n 30 "$work/step.log" >&2
    exit 1
}

cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$work" >"$work/step.log" 2>&1 ||
    fail "cpack could not make the package"
deb=$(find "$work" -maxdepth 1 -name 'justkeys_*.deb' | head -n 1)
[ -n "$deb" ] || fail "cpack made no justkeys_*.deb"

root=$work/root
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$work/step.log" 2>&1 ||
    fail "debootstrap could not make a Debian 12 root from $mirror"
mount -t proc proc "$root/proc"
cp "$deb" "$root/tmp/"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }

in_root apt-get update >"$work/step.log" 2>&1 || fail "apt-get update in the fresh root"
in_root apt-get install -y "/tmp/$(basename "$deb")" >"$work/step.log" 2>&1 ||
    fail "apt install ./$(basename "$deb") did not install it"
in_root justkeys --version >"$work/step.log" 2>&1 || fail "the installed justkeys --version"
grep -q '^justkeys ' "$work/step.log" || fail "justkeys --version printed no version"

# Started with no display and no sound: it must come up and stay up until it is told to quit.
in_root sh -c 'QT_QPA_PLATFORM=offscreen JUSTKEYS_AUDIO=null HOME=/tmp \
    timeout -s TERM 5 justkeys; echo "status $?"' >"$work/step.log" 2>&1 || true
grep -q '^status 124$' "$work/step.log" || fail "the installed program did not keep running"

in_root apt-get remove --purge -y justkeys >"$work/step.log" 2>&1 || fail "apt remove justkeys"
[ ! -e "$root/usr/bin/justkeys" ] || fail "/usr/bin/justkeys is left after the removal"
left=$(in_root dpkg-query -W -f='${Status}' justkeys 2>/dev/null || true)
case "$left" in *installed*) fail "dpkg still lists justkeys: $left" ;; esac
echo "installed, started and removed in a fresh Debian 12 root"
