#!/usr/bin/env bash
# Builds libpng, libjpeg-turbo, ZXing-C++ and GoogleTest for 64-bit Windows from Debian's source
# packages, once, into a cache folder that later builds reuse. Prints the folder.
# The cache is keyed by the source versions, the compiler and this script, so a change there rebuilds it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
sources=(libpng1.6 libjpeg-turbo zxing-cpp googletest)
toolchain="$root/cmake/mingw-w64-x86_64.cmake"

versions=""
for s in "${sources[@]}"; do
  v="$(apt-cache showsrc "$s" | sed -n 's/^Version: //p' | sort -V | tail -1)"
  [ -n "$v" ] || { echo "no source package $s: run scripts/install-windows.sh" >&2; exit 1; }
  versions+="$s=$v "
done
versions+="nlohmann-json=$(dpkg-query -W -f='${Version}' nlohmann-json3-dev) "
key="$(printf '%s\n' "$versions" "$(x86_64-w64-mingw32-g++-posix --version | head -1)" \
  | cat - "$0" | sha256sum | cut -c1-16)"
cache="${VELTROX_WINDOWS_CACHE:-$HOME/.cache/veltrox-windows}/$key"
work="$(mktemp -d "${TMPDIR:-/tmp}/veltrox-windows-deps.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$cache"
export VELTROX_WINDOWS_DEPS="$cache"
jobs="${JOBS:-$(nproc)}"

# apt-get source unpacks with the Debian patches applied; one folder per package. The newest
# version the mirror still serves is taken: an index can name a security update it no longer holds.
fetch() {
  local v
  for v in $(apt-cache showsrc "$1" | sed -n 's/^Version: //p' | sort -rV | uniq); do
    if (cd "$work" && apt-get source -q "$1=$v" >&2); then
      find "$work" -maxdepth 1 -mindepth 1 -type d -name "$1-*" -o -type d -name "$2-*" | head -1
      return 0
    fi
  done
  return 1
}

# Each library is installed into the cache once and marked done, so a failure never costs the others.
build() {
  local package="$1" folder="$2"; shift 2
  [ -f "$cache/.done-$package" ] && return 0
  local src
  if ! src="$(fetch "$package" "$folder")" || [ -z "$src" ]; then
    echo "windows-deps: the mirror serves no source of $package" >&2
    return 1
  fi
  cmake -S "$src" -B "$src/build-mingw" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$cache" -DBUILD_SHARED_LIBS=OFF "$@" >&2
  cmake --build "$src/build-mingw" -j "$jobs" >&2
  cmake --install "$src/build-mingw" >&2
  touch "$cache/.done-$package"
}

build libpng1.6 libpng1.6 -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_TOOLS=OFF
# Without SIMD: no assembler needed, and the tests' images are small.
build libjpeg-turbo libjpeg-turbo -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
build googletest googletest -DBUILD_GMOCK=OFF
# The mirror may hold a source's index entry without its files; the others are kept, and the
# Windows configure then stops and names what is missing.
build zxing-cpp zxing-cpp -DBUILD_EXAMPLES=OFF -DBUILD_BLACKBOX_TESTS=OFF -DBUILD_UNIT_TESTS=OFF \
  -DBUILD_DEPENDENCIES=LOCAL || true
# Header-only: Debian's copy, beside the libraries, so no host include folder enters the build.
if [ ! -d "$cache/include/nlohmann" ]; then
  mkdir -p "$cache/include"
  cp -r /usr/include/nlohmann "$cache/include/"
fi
echo "$cache"
