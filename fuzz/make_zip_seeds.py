#!/usr/bin/env python3
# Writes the seed corpus of the zip reader's fuzz target with Python's
# zipfile: small archives stored and deflated, with folder entries, "\" and
# non-ASCII names, and one in ZIP64 form.
#   make_zip_seeds.py DIR
import io
import os
import sys
import zipfile

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
data = bytes((i * 7 + (i // 13)) & 0xFF for i in range(3000))


def archive(name, members, zip64=False):
    saved = zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT
    if zip64:
        zipfile.ZIP64_LIMIT = zipfile.ZIP_FILECOUNT_LIMIT = 0
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as z:
        for member, method, body in members:
            info = zipfile.ZipInfo(member, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = method
            with z.open(info, "w", force_zip64=zip64) as f:
                f.write(body)
    zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = saved
    with open(os.path.join(out, name), "wb") as f:
        f.write(buffer.getvalue())


S, D = zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED
archive("stored", [("a.staticMesh", S, data[:200]), ("b/c.dds", S, b"x")])
archive("deflated", [("meshes/a.bundledMesh", D, data), ("meshes/", S, b"")])
archive("names", [("sub\\b.skinnedMesh", D, data[:500]), ("\u00e4rger/\u6728.dds", D, b"dds")])
archive("zip64", [("a.staticMesh", D, data), ("b", S, data[:40])], zip64=True)
archive("empty", [])
