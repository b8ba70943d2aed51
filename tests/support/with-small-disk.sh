#!/usr/bin/env bash
# Runs a command with TSCSIM_SMALL_DISK naming a fresh 64 KiB tmpfs, mounted in a mount namespace
# of the command's own (as the superuser, or as root of a user namespace where the kernel allows
# one), so that its full-disk tests meet a real full disk. Where no such mount can be made the
# command runs as it is, and those tests fall back to a file size limit (tests/support/fulldisk.h).
#   tests/support/with-small-disk.sh command [arguments…]
set -u
if [ -z "${TSCSIM_SMALL_DISK_NAMESPACE:-}" ]; then
  export TSCSIM_SMALL_DISK_NAMESPACE=1
  for how in "unshare --mount" "unshare --map-root-user --mount"; do
    if $how true 2>/dev/null; then exec $how "$0" "$@"; fi
  done
  unset TSCSIM_SMALL_DISK_NAMESPACE
  exec "$@"
fi
unset TSCSIM_SMALL_DISK_NAMESPACE
disk=$(mktemp -d)
if mount --make-rprivate / 2>/dev/null; mount -t tmpfs -o size=64k tscsim-small-disk "$disk"; then
  export TSCSIM_SMALL_DISK=$disk
else
  echo "with-small-disk: no tmpfs could be mounted; the file size limit stands in" >&2
fi
"$@"
status=$?
umount "$disk" 2>/dev/null
rmdir "$disk"
exit $status
