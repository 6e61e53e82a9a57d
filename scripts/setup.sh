# Sourced by the project's commands: installs the Debian packages that are missing and builds
# the project in Release mode under build/. Quiet when there is nothing to do.
set -euo pipefail

project_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir="$project_root/build"

# What the build and its tests use: the compiler, CMake and pkg-config, GoogleTest, TagLib for
# the DSF output's tags, Qt with the window's font, an X server and xdotool for the end-to-end
# tests, WavPack for the tests that read our DSF and DSDIFF sound and for the encoder bench, and
# for the tests of what gets installed: man and groff to render the manual pages,
# desktop-file-utils, and what cpack -G DEB and its check need (file, dpkg-dev's
# dpkg-shlibdeps, lintian). A command that needs more (the fuzzing build's clang) lists it in
# extra_packages before sourcing this.
packages=(
  cmake g++ make pkg-config
  libgtest-dev libtag1-dev
  qt6-base-dev fonts-vlgothic xvfb xdotool
  wavpack
  man-db groff-base desktop-file-utils file dpkg-dev lintian
  "${extra_packages[@]}"
)

install_missing_packages() {
  local missing=()
  local package
  for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return
  echo "Installing Debian packages: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Configures and builds one build tree; prints the build's log only when it fails.
build_tree() {
  local dir=$1
  shift
  mkdir -p "$dir"
  local log="$dir/marlune-build.log"
  if ! { cmake -S "$project_root" -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" \
         && cmake --build "$dir" -j "$(nproc)"; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "Build failed (log: $log)" >&2
    exit 1
  fi
}

install_missing_packages
build_tree "$build_dir"
