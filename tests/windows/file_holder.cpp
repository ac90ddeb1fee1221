// Another program that holds files, for the tests of the Windows build:
//
//   morv_file_holder hold FILE MS [alone]
//     opens FILE for reading, sharing reading and writing but not its
//     deletion (as a game or an editor does; with "alone", sharing nothing),
//     writes "held" to standard output, keeps it open MS milliseconds, then
//     closes it.
//   morv_file_holder scan FOLDER MS TOTAL_MS
//     for TOTAL_MS milliseconds opens every new *.tmp file that appears in
//     FOLDER, as an antivirus or an indexer does, and keeps each open MS
//     milliseconds; then writes how many it held.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

std::wstring wide(const char* text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, result.data(), length);
    result.resize(result.size() - 1);
    return result;
}

int hold(const std::wstring& path, DWORD ms, DWORD sharing) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot open: error %lu\n", GetLastError());
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    Sleep(ms);
    CloseHandle(file);
    return 0;
}

struct Held {
    HANDLE file;
    ULONGLONG until;
};

// Opens as an indexer does, without sharing deletion; where the writer's own
// handle forbids that, as an antivirus does, sharing everything.
HANDLE openAsScanner(const std::wstring& path) {
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    return file;
}

int scan(const std::wstring& folder, DWORD ms, DWORD total) {
    std::set<std::wstring> seen;
    std::vector<Held> held;
    const ULONGLONG end = GetTickCount64() + total;
    while (GetTickCount64() < end) {
        WIN32_FIND_DATAW found{};
        const HANDLE search = FindFirstFileW((folder + L"\\*.tmp").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring path = folder + L"\\" + found.cFileName;
                if (!seen.insert(path).second) continue;
                const HANDLE file = openAsScanner(path);
                if (file != INVALID_HANDLE_VALUE) held.push_back({file, GetTickCount64() + ms});
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        const ULONGLONG now = GetTickCount64();
        for (Held& h : held)
            if (h.file != nullptr && now >= h.until) {
                CloseHandle(h.file);
                h.file = nullptr;
            }
        Sleep(1);
    }
    std::size_t count = 0;
    for (Held& h : held) {
        if (h.file != nullptr) CloseHandle(h.file);
        ++count;
    }
    std::printf("%zu\n", count);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "hold" && (argc == 4 || (argc == 5 && std::string(argv[4]) == "alone")))
        return hold(wide(argv[2]), static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10)),
                    argc == 5 ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (mode == "scan" && argc == 5)
        return scan(wide(argv[2]), static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10)),
                    static_cast<DWORD>(std::strtoul(argv[4], nullptr, 10)));
    std::fputs("usage: morv_file_holder hold FILE MS [alone] | scan FOLDER MS TOTAL_MS\n", stderr);
    return 2;
}
