#!/usr/bin/env bash
# Checks that every file call of the system's sides of platform/ goes
# through the file-call seam (platform/file_calls.h): each call of a system
# file function there stands in an os:: entry of the seam or in a helper
# that only those call, and no C stream call appears outside
# platform/. Prints what it found; exits 1 on a call that
# goes around the seam. The std::filesystem calls above platform/, not yet
# steps of the seam, are listed. Run as: bash .ci/seam_check.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# The system's file functions, POSIX and Windows.
calls='(^|[^A-Za-z0-9_:.>])(open|openat|close|read|write|pread|pwrite|lseek|fsync|fdatasync|syncfs|sync_file_range|ftruncate|fstat|stat|lstat|fstatat|statx|fchmod|fchown|fsetxattr|fgetxattr|flistxattr|flock|fcntl|renameat|rename|linkat|unlinkat|readlink|realpath|copy_file_range|posix_fadvise|fdopendir|opendir|readdir|closedir|mkdir|mkdirat|faccessat|access|readlinkat|fstatfs|statfs|pathconf|fpathconf|isatty|_isatty|dup|_dup|socket|connect|fopen|_wfopen|fdopen|_fdopen|fclose|fflush|fwrite|fread|fseeko|ftello|_fseeki64|_ftelli64|CreateFileW|ReadFile|WriteFile|CloseHandle|FlushFileBuffers|SetFileInformationByHandle|GetFileInformationByHandleEx|GetFileInformationByHandle|GetFileAttributesW|SetFileAttributesW|FindFirstFileExW|FindNextFileW|FindClose|MoveFileExW|DeleteFileW|CreateHardLinkW|LockFileEx|UnlockFileEx|GetFinalPathNameByHandleW|DuplicateHandle|_open_osfhandle|_setmode|GetFileType|SetEndOfFile|SetFilePointerEx|GetSecurityInfo|SetSecurityInfo|FindFirstStreamW|FindNextStreamW)[ ]*[(]'
status=0
report=$(mktemp)
trap 'rm -f "$report"' EXIT
for file in platform/platform_posix.cpp platform/platform_windows.cpp platform/file_identity_posix.cpp \
    platform/file_identity_windows.cpp platform/file_calls_windows.cpp platform/path_at_posix.cpp; do
    # Each line with the function it stands in: the last definition begun at
    # the left margin. Lines that call a file function are marked.
    awk -v calls="$calls" '
        /^[A-Za-z]/ && /\(/ && !/;[ ]*$/ { name = $0; sub(/\(.*/, "", name); n = split(name, w, " "); name = w[n] }
        { line = $0; sub(/\/\/.*/, "", line); print NR "\t" name "\t" (line ~ calls ? "call" : "") "\t" line }
    ' "$file" > "$report"
    # The functions that call the system's file functions themselves.
    callers=$(awk -F'\t' '$3 == "call" { print $2 }' "$report" | sort -u)
    helpers=$(grep -v '^os::' <<< "$callers" || true)
    # A helper must be reached from os:: entries (or other such helpers) alone,
    # or be a system function of the Windows table, reached through it alone.
    # The Windows table's own system functions, reached through it alone.
    table=$(grep -oE '&[A-Za-z]+' platform/file_calls_windows.cpp | tr -d '&' | tr '\n' ' ')
    for helper in $helpers; do
        if [[ " $table " == *" $helper "* ]]; then continue; fi
        if grep -qE "(^|[^A-Za-z0-9_:])$helper\(" platform/files.h platform/console.h platform/process.h; then
            echo "$file: $helper makes file calls and is declared for callers outside the seam"
            status=1
            continue
        fi
        outside=$(awk -F'\t' -v h="$helper" -v helpers=" $(tr '\n' ' ' <<< "$helpers") $table " '
            $2 != h && $4 ~ ("(^|[^A-Za-z0-9_])" h "[ ]*[(]") && $2 !~ /^os::/ && index(helpers, " " $2 " ") == 0 { print $1 ": in " $2 }
        ' "$report")
        if [ -n "$outside" ]; then
            echo "$file: $helper makes file calls and is called outside the seam's entries:"
            echo "$outside" | sed 's/^/  /'
            status=1
        else
            echo "$file: $helper (a helper of os:: entries)"
        fi
    done
done

streams='\bstd::(fwrite|fread|fflush|fclose|fputs|fputc|putc|fprintf|vfprintf|printf|vprintf|puts|ferror)\s*\('
# (Inside platform/ the system's sides use them within their os:: entries,
# which the first check covers.)
# Every product folder but platform/, as cmake/layers.txt names them.
folders=$(grep -oE '^[a-z]+:' cmake/layers.txt | tr -d ':' | grep -vx platform)
# shellcheck disable=SC2086 # one word a folder
if found=$(grep -rnE "$streams" --include=*.cpp --include=*.h $folders); then
    echo "Stream calls around the seam:"
    echo "$found"
    status=1
fi
# Not yet through the seam, and so listed rather than refused: the folder
# look-ups and walks that the layers above make with std::filesystem.
# shellcheck disable=SC2086 # one word a folder
if left=$(grep -rnE '(std::filesystem|fs)::(status|symlink_status|exists|is_directory|is_regular_file|canonical|weakly_canonical|create_directories|create_directory|directory_iterator|recursive_directory_iterator|remove|rename|file_size)\b' \
    --include=*.cpp --include=*.h $folders); then
    echo "std::filesystem calls above platform/ (not yet steps of the seam): $(wc -l <<< "$left")"
    echo "$left" | sed 's/^/  /'
fi
exit $status
