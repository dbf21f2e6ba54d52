#!/bin/bash
# Times the installer around a product-sized payload against the tools a
# user would reach for, and prints one table.
#
#   bench/run.sh [ROUNDS]
#
# ROUNDS (default 5) is how often each case runs; the cases alternate.
# BENCH_CASES, a list of case names (see run_case), runs only those: the
# installers alone, say, for more rounds of the pipe sizes in the same time.
# Everything goes under BENCH_WORK (default build-bench-run/ in the
# checkout): the synthetic product archive, a build tree configured with
# PAYLOAD_TAR, one installer build for each pipe size measured (around the
# same container), and the extraction directories. The archive and the
# builds are reused while their inputs stay the same.
set -euo pipefail
export LC_ALL=C

repo=$(cd "$(dirname "$0")/.." && pwd)
work=${BENCH_WORK:-$repo/build-bench-run}
rounds=${1:-5}
case $rounds in '' | *[!0-9]* | 0)
  echo "usage: bench/run.sh [ROUNDS]" >&2
  exit 2
  ;;
esac

# The product's archive: 191,057,920 bytes of GNU tar, 3.38 times its
# stream. The synthetic one has the same length and is made of C headers
# (text), programs and shared libraries (binaries) of this machine, and
# seeded pseudo-random files (incompressible, as packed data is).
seed=20240101
target_size=191057920
text_root=/usr/include
text_bytes=$((67 * 1000 * 1000))
bin_root=/usr/bin
bin_bytes=$((50 * 1000 * 1000))
lib_root=/usr/lib/x86_64-linux-gnu
lib_bytes=$((50 * 1000 * 1000))
mtime=@1704067200
# Pipe sizes the installer is built with, the system's default first.
pipe_sizes=(65536 262144 1048576 4194304)

build=$work/build
archive=$work/product.tar
tmp=$work/tmp
results=$work/times.txt

die() {
  echo "bench/run.sh: $*" >&2
  exit 1
}
note() { echo "== $*" >&2; }

check_tools() {
  local tool
  for tool in cmake xz tar awk sha256sum nm cmp; do
    command -v "$tool" >/dev/null || die "$tool is not on PATH"
  done
  case $(tar --version) in *"GNU tar"*) ;; *) die "GNU tar is needed" ;; esac
  [ -n "${EPOCHREALTIME:-}" ] || die "bash 5 or later is needed (EPOCHREALTIME)"
  mkdir -p "$work"
  local free_kb
  free_kb=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
  [ "$free_kb" -gt $((1500 * 1024)) ] || die "$work needs 1.5 GB free"
}

configure() {
  local generator=()
  if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null; then
    generator=(-G Ninja)
  fi
  note "configuring $build"
  cmake -S "$repo" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DINSTALLER_TESTS=OFF -DINSTALLER_BENCH=ON -DPAYLOAD_TAR="$archive" >"$work/configure.log" ||
    die "configure failed, see $work/configure.log"
}

build_targets() {
  cmake --build "$build" --target "$@" >"$work/build.log" 2>&1 ||
    die "building $* failed, see $work/build.log"
}

# Regular files under $1 named like $4, in name order, whose path under
# KarvoTeskil/$2/ fits the tar name field, as long as their tar blocks stay
# within $3 bytes.
select_files() {
  find "$1" -type f -name "$4" -printf '%s %P\n' | sort -k2 |
    awk -v dir="$2" -v budget="$3" '{
      size = $1; path = substr($0, length($1) + 2)
      if (length("KarvoTeskil/" dir "/" path) > 99) next
      blocks = 512 + int((size + 511) / 512) * 512
      if (used + blocks > budget) next
      used += blocks; print path
    }'
}

fingerprint() {
  {
    echo "$seed $target_size $text_root $text_bytes $bin_root $bin_bytes $lib_root $lib_bytes $mtime"
    declare -f select_files copy_selected staged_bytes stage_product pack_product
    sha256sum "$repo/bench/datagen.cpp"
    find "$text_root" "$bin_root" "$lib_root" -type f -printf '%p %s %T@\n' | sort
  } | sha256sum | cut -d' ' -f1
}

copy_selected() {
  local root=$1 dir=$2 budget=$3 pattern=$4
  mkdir -p "$top/$dir"
  select_files "$root" "$dir" "$budget" "$pattern" >"$work/list.$dir"
  (cd "$root" && xargs -r -d '\n' cp --parents -t "$top/$dir" <"$work/list.$dir")
}

# Bytes that the members staged so far take in the archive.
staged_bytes() {
  find "$stage/KarvoTeskil" -printf '%y %s\n' |
    awk '{ total += 512; if ($1 == "f") total += int(($2 + 511) / 512) * 512 } END { print total }'
}

stage_product() {
  stage=$work/stage
  top=$stage/KarvoTeskil
  rm -rf "$stage"
  mkdir -p "$top"
  printf '#!/bin/sh\nexit 0\n' >"$top/INSTALL"
  chmod 0755 "$top/INSTALL"
  copy_selected "$text_root" include "$text_bytes" '*'
  copy_selected "$bin_root" bin "$bin_bytes" '*'
  copy_selected "$lib_root" lib "$lib_bytes" '*.so*'

  # Incompressible files of seeded sizes; the last one closes the archive
  # at the product's length exactly (six zero blocks end it).
  mkdir -p "$top/data"
  local left i size
  left=$((target_size - 6 * 512 - $(staged_bytes) - 512))
  [ "$left" -gt 0 ] || die "the selected files already pass the product's size"
  for ((i = 1; ; i++)); do
    size=$((65536 + (i * 2654435761 + seed) % (4 * 1024 * 1024)))
    size=$((size / 512 * 512))
    [ $((size + 512)) -lt "$left" ] || break
    "$build/bench/bench_datagen" random $((seed + i)) "$size" >"$top/data/part$i.bin"
    left=$((left - size - 512))
  done
  "$build/bench/bench_datagen" random $((seed + i)) "$left" >"$top/data/part$i.bin"
}

pack_product() {
  (
    cd "$stage"
    printf 'KarvoTeskil\nKarvoTeskil/INSTALL\n'
    find KarvoTeskil -mindepth 1 ! -path KarvoTeskil/INSTALL | sort
  ) >"$work/list.all"
  tar --format=gnu --owner=0 --group=0 --numeric-owner --mtime="$mtime" --mode=a=rX,u+w \
    --no-recursion -cf "$archive.part" -C "$stage" -T "$work/list.all"
  local size
  size=$(stat -c %s "$archive.part")
  [ "$size" -eq "$target_size" ] || die "the archive came out $size bytes, not $target_size"
}

make_product() {
  local want
  want=$(fingerprint)
  if [ -f "$archive" ] && [ "$(cat "$work/product.fingerprint" 2>/dev/null)" = "$want" ]; then
    note "reusing $archive"
    return
  fi
  note "making the synthetic product archive"
  stage_product
  pack_product
  rm -rf "$stage"
  # An unchanged archive keeps its time stamp, so the build does not repack.
  if [ -f "$archive" ] && cmp -s "$archive.part" "$archive"; then
    rm -f "$archive.part"
  else
    mv "$archive.part" "$archive"
  fi
  echo "$want" >"$work/product.fingerprint"
}

find_container() {
  [ -f "$build/payload-container.txt" ] || die "the build wrote no $build/payload-container.txt"
  container=$(cat "$build/payload-container.txt")
  [ -f "$container" ] || die "no container at $container"
  check_span "$build/installer"
}

# The installer's payload is the container, byte for byte.
check_span() {
  local installer=$1 start end span
  [ -x "$installer" ] || die "no installer at $installer"
  start=$(nm -P "$installer" | awk '$1 == "c_start" { print $3 }')
  end=$(nm -P "$installer" | awk '$1 == "c_end" { print $3 }')
  [ -n "$start" ] && [ -n "$end" ] || die "no c_start and c_end in $installer"
  span=$((16#$end - 16#$start))
  [ "$span" -eq "$(stat -c %s "$container")" ] ||
    die "the installer's payload ($span bytes) is not $container"
}

# One installer for each pipe size, around the container packed above.
build_pipe_variants() {
  local size dir
  for size in "${pipe_sizes[@]}"; do
    dir=$work/pipe-$size
    note "building the installer with a pipe of $size bytes"
    cmake -S "$repo" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DINSTALLER_TESTS=OFF \
      -DINSTALLER_BENCH=OFF -DPAYLOAD_LZMA="$container" -DINSTALLER_PIPE_SIZE="$size" \
      >"$work/configure.log" || die "configure failed, see $work/configure.log"
    cmake --build "$dir" --target installer >"$work/build.log" 2>&1 ||
      die "building $dir failed, see $work/build.log"
    check_span "$dir/installer"
  done
}

# The installer finds this tar first on PATH: it notes when tar started,
# when it ended and its status, then the same tar does the work.
make_tar_wrapper() {
  mkdir -p "$work/wrap"
  cat >"$work/wrap/tar" <<EOF
#!/bin/bash
start=\$EPOCHREALTIME
$(command -v tar) "\$@"
status=\$?
echo "\$start \$EPOCHREALTIME \$status" >>"\$BENCH_TAR_LOG"
exit \$status
EOF
  chmod 0755 "$work/wrap/tar"
}

# Both decoders must give back the archive byte for byte; this also warms
# the page cache before the first timed run.
verify_decoders() {
  note "checking that both decoders give back the archive"
  "$build/bench/bench_lzma_decode" "$container" - | cmp - "$archive" || die "our decoder differs"
  xz --format=lzma -dc "$container" | cmp - "$archive" || die "xz differs"
}

record() { echo "$1 $2 $3" >>"$results"; }

# Peak memory of one process until it ends, from /proc: VmHWM and RssFile
# from status, Anonymous from smaps_rollup (exact: it walks the page
# tables). "before" is the anonymous peak of the first 9 s, while the
# archive tool sleeps and the decoder has hardly started.
sample_memory() {
  local pid=$1 start=${EPOCHREALTIME/./} hwm=0 file=0 anon=0 before=0 line value pause
  local -a lines
  # Opened for reading and writing, the pipe never reaches its end: read -t
  # then waits its whole time, a sleep without a process.
  exec {pause}<> <(:)
  while mapfile -t lines 2>/dev/null <"/proc/$pid/status"; do
    for line in "${lines[@]}"; do
      read -r _ value _ <<<"$line"
      case $line in
        VmHWM:*) if ((value > hwm)); then hwm=$value; fi ;;
        RssFile:*) if ((value > file)); then file=$value; fi ;;
      esac
    done
    mapfile -t lines 2>/dev/null <"/proc/$pid/smaps_rollup" || break
    for line in "${lines[@]}"; do
      case $line in
        Anonymous:*)
          read -r _ value _ <<<"$line"
          if ((value > anon)); then anon=$value; fi
          if ((${EPOCHREALTIME/./} - start < 9000000 && value > before)); then
            before=$value
          fi
          ;;
      esac
    done
    read -r -t 0.02 -u "$pause" || true
  done
  echo "$hwm $anon $file $before"
}

run_installer() {
  local size=$1 log=$work/tar.log t0 t1 pid sampler status=0 start end tar_status memory
  : >"$log"
  t0=$EPOCHREALTIME
  env TMPDIR="$tmp" PATH="$work/wrap:$PATH" BENCH_TAR_LOG="$log" LANG=ja_JP.UTF-8 \
    "$work/pipe-$size/installer" </dev/null >/dev/null 2>"$work/installer.err" &
  pid=$!
  sample_memory "$pid" >"$work/memory.now" &
  sampler=$!
  wait "$pid" || status=$?
  t1=$EPOCHREALTIME
  wait "$sampler"
  [ "$status" -eq 0 ] || die "the installer ended with status $status"
  [ ! -s "$work/installer.err" ] || die "the installer wrote to stderr: $(head -c 300 "$work/installer.err")"
  [ -z "$(ls -A "$tmp")" ] || die "the installer left $(ls -A "$tmp") behind"
  read -r start end tar_status <"$log" || die "tar did not run under the installer"
  [ "$tar_status" -eq 0 ] || die "tar under the installer ended with status $tar_status"
  record "installer_$size" "$t0" "$t1"
  record "delay_$size" "$t0" "$start"
  record "less_delay_$size" "$start" "$t1"
  record "tar_$size" "$start" "$end"
  record "after_tar_$size" "$end" "$t1"
  read -r memory <"$work/memory.now"
  echo "memory $size $memory" >>"$results"
}

# The installer's work by other means: a new directory, the extraction,
# the install script, the tree removed.
into_empty_dir() {
  local name=$1 t0 t1 t2 dir
  shift
  t0=$EPOCHREALTIME
  dir=$(mktemp -d "$tmp/$name.XXXXXX")
  "$@" "$dir" || die "$name failed"
  [ -x "$dir/KarvoTeskil/INSTALL" ] || die "$name extracted no KarvoTeskil/INSTALL"
  (cd "$dir" && ./KarvoTeskil/INSTALL "--lzma=$repo") || die "the install script failed after $name"
  t1=$EPOCHREALTIME
  rm -rf "$dir"
  t2=$EPOCHREALTIME
  record "$name" "$t0" "$t2"
  record rm_tree "$t1" "$t2"
}

xz_tar() { xz --format=lzma -dc "$container" | tar -xf - -C "$1"; }
driver_tar() { "$build/bench/bench_lzma_decode" "$container" - | tar -xf - -C "$1"; }
plain_tar() { tar -xf "$archive" -C "$1"; }
xz_decode() { xz --format=lzma -dc "$container" >/dev/null; }

timed() {
  local name=$1 t0 t1
  shift
  t0=$EPOCHREALTIME
  "$@" || die "$name failed"
  t1=$EPOCHREALTIME
  record "$name" "$t0" "$t1"
}

run_case() {
  case $1 in
    installer_*) run_installer "${1#installer_}" ;;
    xz_tar) into_empty_dir xz_tar xz_tar ;;
    driver_tar) into_empty_dir driver_tar driver_tar ;;
    xz_decode) timed xz_decode xz_decode ;;
    driver_decode) timed driver_decode "$build/bench/bench_lzma_decode" "$container" ;;
    plain_tar) into_empty_dir plain_tar plain_tar ;;
  esac
}

run_rounds() {
  local cases=("${pipe_sizes[@]/#/installer_}" xz_tar driver_tar xz_decode driver_decode plain_tar)
  if [ -n "${BENCH_CASES:-}" ]; then read -r -a cases <<<"$BENCH_CASES"; fi
  local r i n=${#cases[@]}
  : >"$results"
  for ((r = 0; r < rounds; r++)); do
    note "round $((r + 1)) of $rounds"
    # Each round starts one case further on, so no case always follows
    # the same one.
    for ((i = 0; i < n; i++)); do
      run_case "${cases[(r + i) % n]}"
    done
  done
}

machine() {
  echo "date:     $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "machine:  $(nproc) cores, $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)," \
    "$(awk '/^MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)"
  echo "kernel:   $(uname -sr)"
  echo "tools:    $(xz --version | head -n1), $(tar --version | head -n1)"
  echo "load:     $1 at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end (1, 5, 15 min)"
  local tar_bytes lzma_bytes
  tar_bytes=$(stat -c %s "$archive")
  lzma_bytes=$(stat -c %s "$container")
  echo "archive:  $tar_bytes bytes, sha256 $(sha256sum "$archive" | cut -c1-16)..."
  echo "payload:  $lzma_bytes bytes, ratio $(awk -v t="$tar_bytes" -v l="$lzma_bytes" 'BEGIN { printf "%.2f", t / l }')"
  echo "rounds:   $rounds, alternating; times are wall-clock seconds"
}

table() {
  awk -v sizes="${pipe_sizes[*]}" '
    function sortv(a, n,   i, j, t) {
      for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
    }
    function median(a, n) { return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
    # Mean, standard deviation and median of x[1..n] into st[].
    function stats(x, n,   i, sum, sq, a) {
      sum = 0; sq = 0
      for (i = 1; i <= n; i++) { sum += x[i]; a[i] = x[i] }
      st["mean"] = sum / n
      for (i = 1; i <= n; i++) sq += (x[i] - st["mean"]) ^ 2
      st["sd"] = n > 1 ? sqrt(sq / (n - 1)) : 0
      sortv(a, n); st["median"] = median(a, n); st["min"] = a[1]; st["max"] = a[n]
    }
    function kib(b) { return b / 1024 " KiB" }
    $1 == "memory" { m[$2]++; k = m[$2]; hwm[$2, k] = $3; anon[$2, k] = $4; file[$2, k] = $5; before[$2, k] = $6; next }
    { n[$1]++; v[$1, n[$1]] = $3 - $2 }
    END {
      ns = split(sizes, size, " ")
      o = 0
      for (s = 1; s <= ns; s++) {
        z = size[s]
        order[++o] = "installer_" z; label["installer_" z] = "installer, pipe " kib(z) ", whole run"
        order[++o] = "delay_" z; label["delay_" z] = "  its delay (start to tar start)"
        order[++o] = "less_delay_" z; label["less_delay_" z] = "  installer less its delay"
        order[++o] = "tar_" z; label["tar_" z] = "    of which tar running"
        order[++o] = "after_tar_" z; label["after_tar_" z] = "    of which hand-off and clean-up"
      }
      split("xz_tar driver_tar plain_tar rm_tree xz_decode driver_decode", rest, " ")
      for (k = 1; k in rest; k++) order[++o] = rest[k]
      label["xz_tar"] = "xz -dc | tar -x, INSTALL, rm -rf"
      label["driver_tar"] = "bench_lzma_decode | tar -x, same"
      label["plain_tar"] = "tar -xf product.tar, same"
      label["rm_tree"] = "  of which rm -rf of the tree"
      label["xz_decode"] = "xz --format=lzma -dc > /dev/null"
      label["driver_decode"] = "LZMADecodeData to fd 0"
      printf "%-40s %8s %8s %7s %18s\n", "case", "median", "mean", "sd", "min - max"
      for (k = 1; k <= o; k++) {
        c = order[k]; cnt = n[c]
        if (!cnt) continue
        delete x; for (i = 1; i <= cnt; i++) x[i] = v[c, i]
        stats(x, cnt); med[c] = st["median"]
        printf "%-40s %8.3f %8.3f %7.3f %8.3f - %-8.3f\n", label[c], st["median"], st["mean"], st["sd"], st["min"], st["max"]
      }
      printf "\nratios of medians\n"
      for (s = 1; s <= ns; s++) {
        z = size[s]
        if (med["less_delay_" z] && med["xz_tar"])
          printf "  installer less delay, pipe %-9s / xz | tar   %6.3f\n", kib(z), med["less_delay_" z] / med["xz_tar"]
      }
      if (med["driver_tar"] && med["xz_tar"])
        printf "  our decoder | tar / xz | tar                     %6.3f\n", med["driver_tar"] / med["xz_tar"]
      if (med["driver_decode"] && med["xz_decode"])
        printf "  LZMADecodeData / xz -dc                          %6.3f\n", med["driver_decode"] / med["xz_decode"]

      # Each round runs every size once: the ratio to the default size in
      # the same round, over the rounds.
      base = "less_delay_" size[1]
      printf "\ninstaller less delay against pipe %s, round by round\n", kib(size[1])
      printf "  %-10s %8s %8s %8s %8s\n", "pipe", "mean", "median", "sd", "se"
      for (s = 2; s <= ns; s++) {
        c = "less_delay_" size[s]; cnt = n[c] < n[base] ? n[c] : n[base]
        if (!cnt) continue
        delete x; for (i = 1; i <= cnt; i++) x[i] = v[c, i] / v[base, i]
        stats(x, cnt)
        printf "  %-10s %8.4f %8.4f %8.4f %8.4f\n", kib(size[s]), st["mean"], st["median"], st["sd"], st["sd"] / sqrt(cnt)
      }

      printf "\nmemory of the installer'"'"'s parent process, KiB (median, max)\n"
      printf "  %-10s %16s %16s %16s %16s\n", "pipe", "VmHWM", "RssFile", "anonymous", "anon. before"
      for (s = 1; s <= ns; s++) {
        z = size[s]; cnt = m[z]
        if (!cnt) continue
        delete a; delete b; delete c2; delete d
        for (i = 1; i <= cnt; i++) { a[i] = hwm[z, i]; b[i] = file[z, i]; c2[i] = anon[z, i]; d[i] = before[z, i] }
        sortv(a, cnt); sortv(b, cnt); sortv(c2, cnt); sortv(d, cnt)
        printf "  %-10s %8d %7d %8d %7d %8d %7d %8d %7d\n", kib(z), median(a, cnt), a[cnt], median(b, cnt), b[cnt], median(c2, cnt), c2[cnt], median(d, cnt), d[cnt]
      }
      printf "  (aim for anonymous: %d or less)\n", 8192 + 15980 / 1024 + 1024
    }' "$results"
}

main() {
  check_tools
  local load_start
  load_start=$(cut -d' ' -f1-3 /proc/loadavg)
  configure
  build_targets bench_datagen bench_lzma_decode
  make_product
  note "building the installer (packing takes minutes after a change)"
  build_targets installer bench_lzma_decode
  find_container
  build_pipe_variants
  make_tar_wrapper
  mkdir -p "$tmp"
  rm -rf "${tmp:?}"/*
  trap 'rm -rf "${tmp:?}"/*' EXIT
  verify_decoders
  sync
  run_rounds
  {
    machine "$load_start"
    echo
    table
  } | tee "$work/report.txt"
}

main
