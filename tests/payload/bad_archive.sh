#!/bin/sh
# bad_archive.sh make CASE OUT          writes the archive of CASE to OUT
# bad_archive.sh check CHECKER CASE TEXT  the checker refuses it, naming TEXT
# Cases that GNU tar will not write come from $MAKE_HOSTILE; the checker
# is handed $CHECK_TAR as the tar to compare with, when set.
set -eu
fail() { echo "bad_archive: $*" >&2; exit 1; }

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
top=$tree/KarvoTeskil
mkdir -m 0755 "$top"
printf '#!/bin/sh\necho hi\n' > "$top/INSTALL"
chmod 0755 "$top/INSTALL"
printf 'readme\n' > "$top/README"
chmod 0644 "$top/README"

pack() {  # pack OUT [tar options and members...]
  archive=$1
  shift
  tar -cf "$archive" -C "$tree" --owner=0 --group=0 --numeric-owner --no-recursion "$@"
}

make_case() {  # make_case CASE OUT
  out=$2
  gnu=--format=gnu
  std="KarvoTeskil KarvoTeskil/INSTALL KarvoTeskil/README"
  case $1 in
    good) pack "$out" $gnu $std ;;
    ustar) pack "$out" --format=ustar $std ;;
    posix) pack "$out" --format=posix $std ;;
    outside)
      mkdir -m 0755 "$tree/Other" && : > "$tree/Other/file"
      pack "$out" $gnu $std Other/file ;;
    long_name)
      long=KarvoTeskil/$(printf '%0120d' 0)
      : > "$tree/$long"
      pack "$out" $gnu $std "$long" ;;
    dotdot)
      pack "$out" $gnu --transform='s,^KarvoTeskil/README$,KarvoTeskil/../README,' $std ;;
    dir_only) pack "$out" $gnu KarvoTeskil ;;
    install_missing) pack "$out" $gnu KarvoTeskil KarvoTeskil/README ;;
    install_third) pack "$out" $gnu KarvoTeskil KarvoTeskil/README KarvoTeskil/INSTALL ;;
    install_mode) chmod 0644 "$top/INSTALL" && pack "$out" $gnu $std ;;
    install_not_file)
      rm "$top/INSTALL" && mkdir -m 0755 "$top/INSTALL"
      pack "$out" $gnu $std ;;
    dir_not_first) pack "$out" $gnu KarvoTeskil/INSTALL KarvoTeskil KarvoTeskil/README ;;
    dir_mode) chmod 0700 "$top" && pack "$out" $gnu $std ;;
    truncated)
      pack "$tree/full.tar" $gnu $std
      head -c 1536 "$tree/full.tar" > "$out" ;;
    not_tar) yes 'not a tar archive' | head -c 10240 > "$out" ;;
    links)
      mkdir -m 0755 "$top/bin" "$top/lib"
      printf 'lib\n' > "$top/lib/libx.so.1"
      ln -s libx.so.1 "$top/lib/libx.so"
      ln -s ../lib/libx.so.1 "$top/bin/libx"
      ln -s /bin/sh "$top/bin/shell"
      ln "$top/README" "$top/bin/README.copy"
      pack "$out" $gnu $std KarvoTeskil/bin KarvoTeskil/bin/README.copy KarvoTeskil/bin/libx \
        KarvoTeskil/bin/shell KarvoTeskil/lib KarvoTeskil/lib/libx.so KarvoTeskil/lib/libx.so.1 ;;
    large_owner)
      # Owner numbers this large and times before 1970 are written in
      # base-256; they do not shape the tree.
      pack "$out" $gnu --owner=3000000000 --group=3000000001 --mtime=@-100 $std ;;
    odd_names)
      # Bytes that the listing escapes, and the words it puts between a
      # link and its target.
      : > "$top/a -> b"
      : > "$top/back\\slash"
      : > "$top/$(printf 'nl\nx\ttab\244\244\177 ')"
      ln -s 'a -> b' "$top/link to x"
      ln "$top/a -> b" "$top/c link to d"
      pack "$out" $gnu $std "KarvoTeskil/a -> b" \
        "KarvoTeskil/back\\slash" "KarvoTeskil/link to x" "KarvoTeskil/c link to d" \
        "KarvoTeskil/$(printf 'nl\nx\ttab\244\244\177 ')" ;;
    *)
      [ -n "${MAKE_HOSTILE:-}" ] || fail "unknown case $1"
      "$MAKE_HOSTILE" "$1" "$out" ;;
  esac
}

case $1 in
  make) make_case "$2" "$3" ;;
  check)
    checker=$2 name=$3 text=$4
    make_case "$name" "$tree/case.tar"
    if "$checker" tar "$tree/case.tar" ${CHECK_TAR:+"$CHECK_TAR"} 2> "$tree/err"; then
      fail "$name: the checker accepted the archive"
    fi
    cat "$tree/err" >&2
    grep -F -q -- "$text" "$tree/err" || fail "$name: message does not name \"$text\""
    ;;
  *) fail "unknown mode $1" ;;
esac
