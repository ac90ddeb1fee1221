#!/usr/bin/env python3
# Makes a zip archive with Python's zipfile, for the tests of the archive
# reader and of the commands that read archives.
#
#   make_zip.py MANIFEST ARCHIVE [zip64]
#
# MANIFEST holds one member a line, "METHOD<TAB>NAME<TAB>DATAFILE" (UTF-8):
# METHOD stored, deflated or bzip2; a NAME ending in "/" is a folder entry
# and has no DATAFILE. With zip64 every size and offset that can be is
# written in ZIP64 fields, and the ZIP64 end records are written.
import sys
import zipfile

manifest, archive = sys.argv[1], sys.argv[2]
zip64 = "zip64" in sys.argv[3:]
if zip64:
    zipfile.ZIP64_LIMIT = 0
    zipfile.ZIP_FILECOUNT_LIMIT = 0
methods = {"stored": zipfile.ZIP_STORED, "deflated": zipfile.ZIP_DEFLATED, "bzip2": zipfile.ZIP_BZIP2}
with open(manifest, encoding="utf-8") as lines, zipfile.ZipFile(archive, "w") as out:
    for line in lines:
        method, name, data = line.rstrip("\n").split("\t")
        info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
        info.compress_type = methods[method]
        if name.endswith("/"):
            info.external_attr = 0o40755 << 16 | 0x10
            out.writestr(info, b"")
            continue
        with open(data, "rb") as f, out.open(info, "w", force_zip64=zip64) as member:
            member.write(f.read())
