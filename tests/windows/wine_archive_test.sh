#!/usr/bin/env bash
# The Windows build reading zip archives under Wine: archives made by
# Python's zipfile (deflated, stored with "\" in the names, ZIP64) give
# -listMaterials the rows of the same files unpacked, with the archive
# "/" member path in place of the folder's path, at one thread and at four;
# -checkTextures --root the archive the report of --root the folder (found
# as the archive's member); -getMaterials --texts the same texts.
#
#   wine_archive_test.sh TOOL.exe EXAMPLE.staticMesh
#
# Exits 0 when every check holds, 1 on a failed check, 77 (CTest's skip)
# when wine or python3 is missing.
set -euo pipefail

tool=$1 example=$2
export WINEDEBUG=-all
for needed in wine python3; do
  command -v "$needed" >/dev/null || { echo "SKIP: $needed is not installed"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/morv-wine-zip.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p unpacked/objects/a unpacked/crate unpacked/Crate
cp "$example" unpacked/crate.staticMesh
cp "$example" unpacked/objects/a/deep.staticMesh
cp "$example" unpacked/objects/box.bundledMesh
echo c >unpacked/crate/wood_c.tga
echo n >unpacked/Crate/WOOD_N.tga

python3 - <<'PY'
import os, zipfile
files = sorted(os.path.relpath(os.path.join(d, f), "unpacked").replace(os.sep, "/")
               for d, _, names in os.walk("unpacked") for f in names)
def make(name, method, zip64=False, backslash=False):
    saved = zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT
    if zip64:
        zipfile.ZIP64_LIMIT = zipfile.ZIP_FILECOUNT_LIMIT = 0
    with zipfile.ZipFile(name, "w") as z:
        for f in reversed(files):
            info = zipfile.ZipInfo(f.replace("/", "\\") if backslash else f, (2024, 1, 1, 0, 0, 0))
            info.compress_type = method
            with open(os.path.join("unpacked", f), "rb") as src, z.open(info, "w", force_zip64=zip64) as dst:
                dst.write(src.read())
    zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = saved
make("deflated.zip", zipfile.ZIP_DEFLATED)
make("stored.zip", zipfile.ZIP_STORED, backslash=True)
make("zip64.zip", zipfile.ZIP_DEFLATED, zip64=True)
PY

tool_run() { wine "$tool" "$@" 2>/dev/null | tr -d '\r' || true; }
# The folder's output with its mesh paths as an archive's: "unpacked\x\y" made
# "ARCHIVE/x/y" (texture names hold no "\").
as_archive() { sed -e 's#unpacked\\\([^,"]*\)#'"$1"'/\1#g' -e ':a' -e 's#\('"$1"'/[^,"\\]*\)\\#\1/#' -e 'ta'; }

folder_rows=$(tool_run -listMaterials unpacked)
[[ $folder_rows == *deep.staticMesh* ]] || fail "the folder's listing: $folder_rows"
tool_run -getMaterials -q --texts texts-folder unpacked >/dev/null
folder_report=$(tool_run -checkTextures --root unpacked unpacked)
[[ $folder_report == *"found as: unpacked\\Crate\\WOOD_N.tga"* ]] || fail "the folder's report: $folder_report"
for archive in deflated.zip stored.zip zip64.zip; do
  for jobs in 1 4; do
    rows=$(tool_run -listMaterials -j "$jobs" "$archive")
    [[ $rows == "$(as_archive "$archive" <<<"$folder_rows")" ]] || fail "$archive -j $jobs: rows differ:"$'\n'"$rows"
  done
  report=$(tool_run -checkTextures --root "$archive" unpacked)
  expected=${folder_report//"found as: unpacked\\Crate\\WOOD_N.tga"/"found as: $archive/Crate/WOOD_N.tga"}
  [[ $report == "$expected" ]] || fail "$archive as root: report differs:"$'\n'"$report"
  tool_run -getMaterials -q --texts "texts-$archive" "$archive" >/dev/null
  for text in crate.staticMesh.txt objects/a/deep.staticMesh.txt objects/box.bundledMesh.txt; do
    diff <(grep -v '^// FILE:' "texts-folder/$text") <(grep -v '^// FILE:' "texts-$archive/$text") >/dev/null ||
      fail "$archive: text $text differs"
  done
done

if ((failures > 0)); then echo "$failures check(s) failed"; exit 1; fi
echo "all checks held"
