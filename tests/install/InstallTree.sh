#!/usr/bin/env bash
# cmake --install puts the programs, the library and its header, pkg-config and CMake files, the
# manual pages, the desktop entry and its icons, and the license in place, and nothing else; the
# installed programs run, the manual pages render without a warning and the desktop entry is valid.
#   InstallTree.sh <build folder> <version> <libdir> <with the drop window: ON|OFF>
source "$(dirname "$0")/lib.sh"
version=$2
libdir=$3
with_window=$4

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

expected=(
  bin/kestrafold bin/kestrafold-encode bin/kestrafold-generate
  include/marlune/dst.h
  "$libdir/libmarlune.so" "$libdir/libmarlune.so.0" "$libdir/libmarlune.so.$version"
  "$libdir/pkgconfig/marlune.pc"
  "$libdir/cmake/Marlune/MarluneConfig.cmake" "$libdir/cmake/Marlune/MarluneConfigVersion.cmake"
  "$libdir/cmake/Marlune/MarluneTargets.cmake" "$libdir/cmake/Marlune/MarluneTargets-release.cmake"
  share/doc/marlune/copyright share/doc/marlune/changelog.gz
  share/man/man1/kestrafold.1.gz share/man/man1/kestrafold-encode.1.gz share/man/man1/kestrafold-generate.1.gz
)
if [ "$with_window" = ON ]; then
  expected+=(bin/marlune share/man/man1/marlune.1.gz share/applications/org.marlune.Marlune.desktop)
  for size in 16 22 24 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/org.marlune.Marlune.png")
  done
fi
diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$prefix" && find . ! -type d | sed 's|^\./||' | sort) \
  || fail "the install tree is not the expected one (< expected, > installed)"

# The installed converter converts.
dst_file stereo 64 2
"$prefix/bin/kestrafold" -i "$work/stereo.dff" -o "$work/stereo-converted.dff" >/dev/null
expect_converted "$work/stereo-converted.dff" "$work/stereo-dsd.dff"

# --version, without a display for the window.
commands=(kestrafold kestrafold-encode kestrafold-generate)
[ "$with_window" = ON ] && commands+=(marlune)
for command in "${commands[@]}"; do
  [ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/$command" --version)" = "$command (Marlune) $version" ] \
    || fail "$command --version"
done

# Every manual page renders with groff's warnings on (as lintian renders them) and says nothing.
for page in "$prefix"/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page: $warnings"
  grep -q "^EXIT STATUS" <<<"$(man -l "$page" 2>/dev/null)" || fail "$page shows no EXIT STATUS"
done

if [ "$with_window" = ON ]; then
  report=$(desktop-file-validate "$prefix/share/applications/org.marlune.Marlune.desktop" 2>&1) \
    && [ -z "$report" ] || fail "desktop-file-validate: $report"
fi
