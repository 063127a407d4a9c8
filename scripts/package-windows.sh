#!/usr/bin/env bash
# Packs what a Windows user unpacks and runs, from build-windows/ (scripts/build-windows.sh):
# the program without its debugging information, the WebView2 loader beside it, the icons, and the
# notices of the libraries linked into the program.
# Prints the zip's path. zip comes with scripts/install-windows.sh, which the build runs.
set -euo pipefail
cd "$(dirname "$0")/.."
build="$PWD/build-windows"
zip_file="$build/veltrox-windows-x64.zip"
[ -f "$build/veltrox.exe" ] || { echo "no $build/veltrox.exe: run scripts/build-windows.sh first" >&2; exit 1; }
sdk="$(scripts/windows-webview2.sh "$build")"

stage="$build/package"
rm -rf "$stage" "$zip_file"
mkdir -p "$stage"
x86_64-w64-mingw32-strip -o "$stage/veltrox.exe" "$build/veltrox.exe"
cp "$sdk/build/native/x64/WebView2Loader.dll" "$stage/"
# The loader's licence asks for its notice to travel with it.
cp "$sdk/LICENSE.txt" "$stage/WebView2Loader-LICENSE.txt"
cp assets/icon-128.png assets/icon-256.png "$build/veltrox.ico" "$stage/"
# The libraries linked into the program, each with the notice its licence asks to travel with it.
deps="$(scripts/windows-deps.sh)"
for library in libpng1.6 libjpeg-turbo zxing-cpp zlib nlohmann-json; do
  printf '==== %s ====\n\n' "$library"
  cat "$deps/notices/$library.txt"
  printf '\n'
done >"$stage/THIRD-PARTY-NOTICES.txt"
# Flat, so the system's own unpacking gives one folder with the program in it.
(cd "$stage" && zip -q -X -D "$zip_file" ./*)
echo "$zip_file"
