#!/usr/bin/env bash
# Makes the .deb from a built tree and checks it as Debian's own tools do: lintian reports no
# error, the AppStream metainfo validates, and the package holds what a desktop expects.
set -euo pipefail
build_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack could not make the package"; }
deb=$(find "$work" -maxdepth 1 -name 'justkeys_*.deb' | head -n 1)
[ -n "$deb" ] || fail "cpack made no justkeys_*.deb"
echo "package: $(basename "$deb")"

contents=$(dpkg-deb --contents "$deb")
for path in ./usr/bin/justkeys ./usr/share/applications/justkeys.desktop \
    ./usr/share/icons/hicolor/scalable/apps/justkeys.svg \
    ./usr/share/man/man1/justkeys.1.gz ./usr/share/doc/justkeys/copyright \
    ./usr/share/doc/justkeys/changelog.gz ./usr/lib/lv2/justkeys.lv2/justkeys.so \
    ./usr/lib/lv2/justkeys.lv2/manifest.ttl ./usr/lib/lv2/justkeys.lv2/justkeys.ttl; do
    grep -q " $path\$" <<<"$contents" || fail "the package lacks $path"
done
metainfo=$(grep -o '\./usr/share/metainfo/[^ ]*\.metainfo\.xml$' <<<"$contents") ||
    fail "the package has no AppStream metainfo"

depends=$(dpkg-deb --field "$deb" Depends)
for library in libqt6widgets6 libjack libsndfile1 librtmidi; do
    grep -q "$library" <<<"$depends" || fail "Depends does not name $library: $depends"
done

dpkg-deb --extract "$deb" "$work/root"
appstreamcli validate --no-net "$work/root/$metainfo" ||
    fail "appstreamcli does not accept $metainfo"
desktop-file-validate "$work/root/usr/share/applications/justkeys.desktop" ||
    fail "desktop-file-validate does not accept the desktop entry"
zcat "$work/root/usr/share/man/man1/justkeys.1.gz" | grep -qF 'export\-tuning' ||
    fail "the manual page does not list the options of --help"

# Errors only: warnings and notes about a locally built package are for its maintainers to weigh.
lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || true
cat "$work/lintian.log"
if grep -q '^E: ' "$work/lintian.log"; then
    fail "lintian reports errors"
fi
echo "the package passes"
