#!/bin/sh
# Stands in for GNU tar when the archive check lists an archive: runs the
# real tar, then alters its listing as $LISTING says, so that a reading
# which parts from the check's own can be shown to be refused.
listing=$(tar "$@")
status=$?
case ${LISTING:-} in
  extra) printf '%s\n%s\n' "$listing" "-rwxr-xr-x 0/0 22 2024-01-01 00:00 KarvoTeskil/hidden" ;;
  renamed) printf '%s\n' "$listing" | sed 's,KarvoTeskil/README$,KarvoTeskil/INSTALL,' ;;
  retyped) printf '%s\n' "$listing" | sed 's,^-\(.*KarvoTeskil/README\)$,d\1,' ;;
  missing) printf '%s\n' "$listing" | sed '$d' ;;
  failing) printf '%s\n' "$listing"; exit 2 ;;
  *) printf '%s\n' "$listing" ;;
esac
exit $status
