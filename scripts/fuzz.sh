#!/usr/bin/env bash
# Runs one libFuzzer target for a while under AddressSanitizer and UBSan:
#   scripts/fuzz.sh TARGET SECONDS    scripts/fuzz.sh list
# It starts from a scratch copy of the target's corpus (fuzz/corpus/TARGET), so the checked-in
# seeds stay as they are; inputs that crash are kept in fuzz/crashes/TARGET and fail the run.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=()
for source in fuzz/*_fuzz.cpp; do
  name=$(basename "$source" _fuzz.cpp)
  targets+=("$name")
done
usage() {
  echo "usage: scripts/fuzz.sh TARGET SECONDS | scripts/fuzz.sh list" >&2
  echo "targets: ${targets[*]}" >&2
  exit 2
}
[ $# -ge 1 ] || usage
if [ "$1" = list ]; then
  printf '%s\n' "${targets[@]}"
  exit 0
fi
[ $# -eq 2 ] || usage
target=$1
seconds=$2
[[ " ${targets[*]} " == *" $target "* ]] || usage
[[ "$seconds" =~ ^[1-9][0-9]*$ ]] || usage

# Clang 19 is the first whose concepts let libstdc++ offer std::expected; libFuzzer comes with
# its runtime package.
packages=(clang-19 libclang-rt-19-dev)
# shellcheck source=apt_install.sh
. scripts/apt_install.sh
apt_install_missing "${packages[@]}"

cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTROX_TESTS=OFF -DVELTROX_FUZZ=ON -DVELTROX_SANITIZE=ON >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target "${target}_fuzz"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -R "fuzz/corpus/$target/." "$scratch/"
crashes="fuzz/crashes/$target"
mkdir -p "$crashes"
# UBSan would otherwise report and carry on, and the finding would be lost.
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "build-fuzz/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$crashes/" "$scratch"
