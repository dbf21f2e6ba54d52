#!/bin/sh
# lzma_limit.sh CMAKE GENERATOR SOURCE-DIR WORK-DIR
# A build configured with -DPAYLOAD_LZMA around a ready container of 2^31
# bytes stops with the container's length named; the sparse container and
# the build tree are removed afterwards.
set -u
cmake=$1 generator=$2 source=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
truncate -s 2147483648 "$work/huge.lzma" || exit 1
"$cmake" -G "$generator" -S "$source" -B "$work/build" -DCMAKE_BUILD_TYPE=Release \
  -DINSTALLER_TESTS=OFF -DINSTALLER_BENCH=OFF -DPAYLOAD_LZMA="$work/huge.lzma" \
  > "$work/log" 2>&1 || { cat "$work/log"; exit 1; }
if "$cmake" --build "$work/build" --target installer -j 4 > "$work/log" 2>&1; then
  cat "$work/log"
  echo "lzma_limit: the build embedded a container of 2^31 bytes" >&2
  exit 1
fi
cat "$work/log"
grep -q "huge.lzma: the compressed payload is 2147483648 bytes; it must stay below 2 GiB" "$work/log" ||
  { echo "lzma_limit: the build failed without naming the length" >&2; exit 1; }
[ ! -e "$work/build/installer" ] || { echo "lzma_limit: an installer was left" >&2; exit 1; }
