#!/bin/sh
# Builds one test archive reproducibly: the directory KarvoTeskil first,
# KarvoTeskil/INSTALL second, then the rest.
#   make_archive.sh <kind> <out.tar> <work dir> <fixtures dir> [make_bulk]
set -eu
kind=$1 out=$2 work=$3 fixtures=$4 bulk=${5:-}

rm -rf "$work"
mkdir -p "$work/KarvoTeskil"
top=$work/KarvoTeskil

case $kind in
recorder | noexec)
  cp "$fixtures/recorder.sh" "$top/INSTALL"
  mkdir -p "$top/data/nested/deeper"
  echo plain > "$top/data/plain.txt"
  echo hidden > "$top/data/.hidden"
  echo dots > "$top/data/..."
  echo deep > "$top/data/nested/deeper/file"
  # Inside a workspace under the test's TMPDIR these point to its
  # e2e-link-target and to nothing; removal must not follow them.
  ln -s ../../../e2e-link-target "$top/data/link-out"
  ln -s does-not-exist "$top/data/dangling"
  # A name whose joined path has a length no other entry has.
  echo odd > "$top/data/zz-entry-with-a-length-of-its-own"
  # Long enough that under a TMPDIR of 4,000 bytes its full path passes
  # the system's limit of 4,096.
  echo long > "$top/data/nested/deeper/$(printf '%060d' 0 | tr 0 n)"
  ;;
bulk)
  cp "$fixtures/checksum.sh" "$top/INSTALL"
  mkdir "$top/payload"
  "$bulk" "$top/payload" 40
  (cd "$top" && find payload -type f | sort | xargs sha256sum > SHA256SUMS)
  ;;
noinstall)
  echo "no install script here" > "$top/README"
  ;;
links)
  cp "$fixtures/tree.sh" "$top/INSTALL"
  mkdir "$top/bin" "$top/lib"
  echo readme > "$top/README"
  echo lib > "$top/lib/libx.so.1"
  ln -s libx.so.1 "$top/lib/libx.so"
  ln -s ../lib/libx.so.1 "$top/bin/libx"
  ln -s /bin/sh "$top/bin/shell"
  ln "$top/README" "$top/bin/README.copy"
  ;;
many)
  # Thousands of small files in many directories: tar, not the decoder,
  # sets the pace, so the decoder's writes block on a part-full pipe.
  cp "$fixtures/checksum.sh" "$top/INSTALL"
  mkdir "$top/tree"
  awk -v top="$top/tree" 'BEGIN {
    for (i = 0; i < 10000; i++) {
      if (i % 10 == 0) system("mkdir " top "/d" int(i / 10))
      f = top "/d" int(i / 10) "/f" i
      print "file", i > f
      close(f)
    }
  }'
  (cd "$top" && find tree -type f | sort | xargs sha256sum > SHA256SUMS)
  ;;
*)
  echo "make_archive.sh: unknown kind $kind" >&2
  exit 1
  ;;
esac

find "$top" -type d -exec chmod 0755 {} +
find "$top" -type f -exec chmod 0644 {} +
[ "$kind" = noexec ] || [ ! -f "$top/INSTALL" ] || chmod 0755 "$top/INSTALL"

tar --format=gnu --sort=name --owner=0 --group=0 --numeric-owner --mtime=@0 \
    -cf "$out" -C "$work" KarvoTeskil
