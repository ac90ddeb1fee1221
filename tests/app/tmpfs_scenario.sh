#!/bin/bash
# Runs a command with the data directory on a tiny private tmpfs, then puts
# what the tmpfs held at the end back into the real directory, so that the
# test can look at it. Meant to run inside "unshare -m".
#
#   tmpfs_scenario.sh ROOM DATA STAGE COMMAND [ARGS...]
#
# ROOM is "no-inode" (no inode left for another file), "no-space" (every
# block taken) or "one-page" (one 4 KiB page left). STAGE is a path that does
# not exist yet, for the copies. Exits with the command's status, or 99 when
# the scenario itself could not be set up or undone.
set -u
room=$1 data=$2 stage=$3
shift 3

files=$(find "$data" -mindepth 1 -maxdepth 1 | wc -l)
case $room in
    # The root directory takes one inode, each file one more.
    no-inode) options="size=1m,nr_inodes=$((files + 1))" ;;
    no-space | one-page) options="size=64k" ;;
    *) echo "unknown room $room"; exit 99 ;;
esac

mkdir "$stage" && cp -a "$data/." "$stage" || exit 99
mount -t tmpfs -o "$options" tmpfs "$data" || { echo 'mount failed'; exit 99; }
cp -a "$stage/." "$data" || { echo 'copy failed'; exit 99; }
filler=$data/filler
if [ "$room" != no-inode ]; then
    dd if=/dev/zero of="$filler" bs=4096 2>/dev/null
    if [ "$room" = one-page ]; then truncate -s -4096 "$filler" || exit 99; fi
fi

"$@"
status=$?

rm -f "$filler"
rm -rf "$stage" && mkdir "$stage" && cp -a "$data/." "$stage" || { echo 'restore failed'; exit 99; }
umount "$data" && find "$data" -mindepth 1 -delete && cp -a "$stage/." "$data" && rm -rf "$stage" ||
    { echo 'restore failed'; exit 99; }
exit $status
