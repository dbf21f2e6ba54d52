#!/bin/sh
# check_span.sh INSTALLER CONTAINER [HEADER-HEX]
# The dynamic symbols c_start and c_end enclose exactly the container's
# bytes in the executable's image.
set -eu
exe=$1 container=$2 header=${3:-}
fail() { echo "check_span: $*" >&2; exit 1; }

sym() { nm -D --defined-only "$exe" | awk -v s="$1" '$3 == s { print $1 }'; }
start=$(sym c_start)
end=$(sym c_end)
[ -n "$start" ] || fail "c_start is not in the dynamic symbol table"
[ -n "$end" ] || fail "c_end is not in the dynamic symbol table"
start=$((0x$start)) end=$((0x$end))
size=$(wc -c < "$container")
[ $((end - start)) -eq "$size" ] || fail "span is $((end - start)) bytes, container $size"

# File offset of c_start: from the section that holds it.
offset=
sections=$(readelf -SW "$exe" | sed -n 's/^ *\[ *[0-9]*\] *//p')
while read -r name type addr off len rest; do
  [ "$type" = PROGBITS ] || continue
  addr=$((0x$addr)) off=$((0x$off)) len=$((0x$len))
  if [ "$start" -ge "$addr" ] && [ "$start" -lt $((addr + len)) ]; then
    offset=$((off + start - addr))
    break
  fi
done <<EOT
$sections
EOT
[ -n "$offset" ] || fail "no section holds c_start"
span=$(mktemp)
trap 'rm -f "$span"' EXIT
tail -c +$((offset + 1)) "$exe" | head -c "$size" > "$span"
cmp "$span" "$container" || fail "span differs from the container"
if [ -n "$header" ]; then
  got=$(head -c 13 "$span" | od -An -tx1 | tr -d ' \n')
  [ "$got" = "$header" ] || fail "header is $got, expected $header"
fi
echo "span of $size bytes matches"
