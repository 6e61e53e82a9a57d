# What the install tests share; sourced with the build tree as $1. Each test works in a temporary
# folder that goes when it ends, and says what failed on standard error.
set -euo pipefail

build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# Writes a DST-coded DSDIFF file and the plain DSD file it was coded from, with the build's
# generator and encoder:  dst_file <name> <rate> <channels>  makes <name>.dff and <name>-dsd.dff.
dst_file() {
  "$build/kestrafold-generate" --seconds 1 --rate "$2" --channels "$3" --seed 7 -o "$work/$1-dsd.dff" >/dev/null
  "$build/kestrafold-encode" -i "$work/$1-dsd.dff" -o "$work/$1.dff" >/dev/null
}

# Checks that a converted file equals the DSD the DST file was coded from, byte for byte.
expect_converted() {
  cmp -s "$1" "$2" || fail "$1 differs from $2"
}
