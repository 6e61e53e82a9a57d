#!/usr/bin/env bash
# The C library as its users meet it, installed with DESTDIR: the example built through
# pkg-config decodes as kestrafold does, a C++ program finds it with find_package(Marlune), and
# the library exports the C interface and nothing else.
#   CLibrary.sh <build folder> <source folder> <libdir>
source "$(dirname "$0")/lib.sh"
source_dir=$2
libdir=$3

root="$work/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
library_dir="$root/usr/$libdir"

exported=$(nm -D --defined-only "$library_dir/libmarlune.so.0" | awk '{ print $3 }' | sort | tr '\n' ' ')
[ "$exported" = "marlune_dst_decode_frame marlune_dst_decoder_create marlune_dst_decoder_destroy \
marlune_dst_frame_bytes marlune_status_text marlune_version " ] || fail "libmarlune exports: $exported"

# shellcheck disable=SC2046 # pkg-config's words are the compiler's arguments
cc -std=c11 -Wall -Wextra -pedantic -Werror "$source_dir/examples/dst2dsd.c" -o "$work/dst2dsd" \
  $(PKG_CONFIG_PATH="$library_dir/pkgconfig" pkg-config --cflags --libs marlune)

# Each file decodes to the sound data of kestrafold's output: its DSD chunk, behind a header of
# 122 + 4 × channels bytes.
for geometry in "64 2" "128 6" "256 1"; do
  read -r rate channels <<<"$geometry"
  name="dst-$rate-$channels"
  dst_file "$name" "$rate" "$channels"
  "$build/kestrafold" -i "$work/$name.dff" -o "$work/$name-converted.dff" >/dev/null
  LD_LIBRARY_PATH="$library_dir" "$work/dst2dsd" "$work/$name.dff" "$work/$name.raw"
  tail -c +$((122 + 4 * channels + 1)) "$work/$name-converted.dff" >"$work/$name-expected.raw"
  cmp -s "$work/$name.raw" "$work/$name-expected.raw" || fail "the example's decoding of $name differs from kestrafold's"
done

cmake -S "$source_dir/tests/install/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$root/usr" >"$work/consumer.log" 2>&1 \
  && cmake --build "$work/consumer" >>"$work/consumer.log" 2>&1 || { cat "$work/consumer.log" >&2; fail "the CMake consumer"; }
LD_LIBRARY_PATH="$library_dir" "$work/consumer/consumer" || fail "the CMake consumer's run"
