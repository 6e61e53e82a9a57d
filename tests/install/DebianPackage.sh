#!/usr/bin/env bash
# cpack -G DEB makes a package that lintian finds no error in (its warnings are printed), whose
# Depends name the shared libraries the programs link, and whose programs run from a dpkg -x.
#   DebianPackage.sh <build folder> <version> <with the drop window: ON|OFF>
source "$(dirname "$0")/lib.sh"
version=$2
with_window=$3

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log" >&2; fail "cpack"; }
package=$(echo "$work"/package/marlune_"$version"_*.deb)
[ -f "$package" ] || fail "no package in $work/package"

# lintian says so when it runs as root; only its findings matter.
findings=$(lintian "$package" 2>&1 | grep -v '^running with root privileges' || true)
echo "$findings"
! grep -q '^E:' <<<"$findings" || fail "lintian reports errors"

depends=$(dpkg-deb --field "$package" Depends)
libraries=(libc6 libstdc++6)
[ "$with_window" = ON ] && libraries+=(libqt6widgets6)
for library in "${libraries[@]}"; do
  grep -q "\b$library\b" <<<"$depends" || fail "Depends lacks $library: $depends"
done
# grep reads all of it: one that stops at the first match would break the pipe under pipefail.
grep -q './usr/share/doc/marlune/copyright$' <<<"$(dpkg-deb --contents "$package")" || fail "no copyright file"

root="$work/root"
dpkg -x "$package" "$root"
[ "$("$root/usr/bin/kestrafold" --version)" = "kestrafold (Marlune) $version" ] \
  || fail "the unpacked kestrafold --version"
dst_file stereo 64 2
"$root/usr/bin/kestrafold" -i "$work/stereo.dff" -o "$work/stereo-converted.dff" >/dev/null
expect_converted "$work/stereo-converted.dff" "$work/stereo-dsd.dff"
