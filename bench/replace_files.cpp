// What replacing every mesh of a folder durably costs on its disk, with
// nothing read, checked or merged: a figure beside -applyMaterials, not a
// floor of it (on a disk that discards freed blocks, most of it is the
// freeing of the replaced files). Each mesh is copied in the kernel into a
// temporary beside it (writeback started, permissions set), each group of
// them made durable by one syncfs, then renamed over its mesh (the old file
// held open across the rename, as the tool does), and the folder synced.
// The meshes keep their bytes.
//
//   morv_replace_files FOLDER THREADS
//
// FOLDER holds the meshes (*.staticMesh) directly. Exits 1 on any failure.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As many meshes as the tool gathers in a group with 15 threads.
constexpr std::size_t groupSize = 1920;

std::atomic<bool> failed{false};

void check(bool ok, const char* what, const std::string& name) {
    if (ok) return;
    std::perror((std::string(what) + " " + name).c_str());
    failed = true;
}

std::string temporaryOf(const std::string& name) { return "." + name + ".floor.tmp"; }

// A mesh: its folder (an index into the open folders) and its name there.
struct Mesh {
    std::size_t folder;
    std::string name;
};

void writeTemporary(int folder, const std::string& name) {
    const int in = openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    check(in >= 0 && fstat(in, &info) == 0, "open", name);
    const int out = openat(folder, temporaryOf(name).c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    check(out >= 0, "create", name);
    off_t at = 0;
    for (off_t left = info.st_size; left > 0 && !failed;) {
        const ssize_t copied = copy_file_range(in, &at, out, nullptr, static_cast<std::size_t>(left), 0);
        check(copied > 0, "copy", name);
        left -= copied;
    }
    sync_file_range(out, 0, 0, SYNC_FILE_RANGE_WRITE);
    check(fchmod(out, info.st_mode & 07777) == 0, "chmod", name);
    close(out);
    close(in);
}

void replace(int folder, const std::string& name) {
    const int old = openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC);
    check(renameat(folder, temporaryOf(name).c_str(), folder, name.c_str()) == 0, "rename", name);
    if (old >= 0) close(old);
}

// Runs step for every mesh of meshes[from, to) on threads threads.
template <typename Step>
void onThreads(unsigned threads, const std::vector<Mesh>& meshes, std::size_t from, std::size_t to, Step step) {
    std::atomic<std::size_t> next{from};
    std::vector<std::jthread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (std::size_t i; (i = next++) < to;) step(meshes[i]);
        });
}

// Opens folder and the folders below it (into folders) and lists their meshes, in name order.
void findMeshes(const std::filesystem::path& folder, std::vector<int>& folders, std::vector<Mesh>& meshes) {
    std::vector<std::string> names;
    std::vector<std::filesystem::path> below;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_directory()) below.push_back(entry.path());
        else if (entry.path().extension() == ".staticMesh") names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::sort(below.begin(), below.end());
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    check(fd >= 0, "open", folder.string());
    folders.push_back(fd);
    for (std::string& name : names) meshes.push_back({folders.size() - 1, std::move(name)});
    for (const auto& sub : below) findMeshes(sub, folders, meshes);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: morv_replace_files FOLDER THREADS\n");
        return 2;
    }
    const unsigned threads = static_cast<unsigned>(std::max(1, std::atoi(argv[2])));
    std::vector<int> folders;
    std::vector<Mesh> meshes;
    findMeshes(argv[1], folders, meshes);
    for (std::size_t from = 0; from < meshes.size() && !failed; from += groupSize) {
        const std::size_t to = std::min(meshes.size(), from + groupSize);
        onThreads(threads, meshes, from, to,
                  [&](const Mesh& mesh) { writeTemporary(folders[mesh.folder], mesh.name); });
        check(syncfs(folders.front()) == 0, "syncfs", argv[1]);
        onThreads(threads, meshes, from, to, [&](const Mesh& mesh) { replace(folders[mesh.folder], mesh.name); });
        for (std::size_t f = meshes[from].folder; f <= meshes[to - 1].folder; ++f)
            check(fsync(folders[f]) == 0, "fsync", argv[1]);
    }
    for (const int fd : folders) close(fd);
    return failed ? 1 : 0;
}
