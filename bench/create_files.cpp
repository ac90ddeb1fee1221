// What creating a folder's texts costs on its disk, with no mesh read and no
// text made: the floor of -getMaterials. Each file of SOURCE is copied in
// the kernel into a temporary in DEST, which is then renamed to the file's
// name, as an export leaves a text whole or not at all; the texts are not
// synced, as an export's are not (they are made again from the meshes).
// With --sync each group of them is also made durable by one syncfs before
// its renames and the folder synced after them: the same files made durably.
//
//   morv_create_files SOURCE DEST THREADS [--sync]
//
// The texts are the regular files of SOURCE and of every folder below it,
// folder by folder in name order, each created at its path below DEST (whose
// folders are there). Exits 1 on any failure.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As many texts as the durable variant syncs together.
constexpr std::size_t groupSize = 1920;

std::atomic<bool> failed{false};

void check(bool ok, const char* what, const std::string& name) {
    if (ok) return;
    std::perror((std::string(what) + " " + name).c_str());
    failed = true;
}

std::string temporaryOf(const std::string& name) { return "." + name + ".floor.tmp"; }

// A text: its folders in SOURCE and DEST (indexes into the open folders) and its name.
struct Text {
    std::size_t folder;
    std::string name;
};

void writeTemporary(int source, int dest, const std::string& name) {
    const int in = openat(source, name.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    check(in >= 0 && fstat(in, &info) == 0, "open", name);
    const int out = openat(dest, temporaryOf(name).c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    check(out >= 0, "create", name);
    off_t at = 0;
    for (off_t left = info.st_size; left > 0 && !failed;) {
        const ssize_t copied = copy_file_range(in, &at, out, nullptr, static_cast<std::size_t>(left), 0);
        check(copied > 0, "copy", name);
        left -= copied;
    }
    close(out);
    close(in);
}

void publish(int dest, const std::string& name) {
    check(renameat(dest, temporaryOf(name).c_str(), dest, name.c_str()) == 0, "rename", name);
}

// Runs step for every text of texts[from, to) on threads threads.
template <typename Step>
void onThreads(unsigned threads, const std::vector<Text>& texts, std::size_t from, std::size_t to, Step step) {
    std::atomic<std::size_t> next{from};
    std::vector<std::jthread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (std::size_t i; (i = next++) < to;) step(texts[i]);
        });
}

// Opens source and dest and the folders below source with their places below
// dest (into sources and dests), and lists the texts, in name order.
void findTexts(const std::filesystem::path& source, const std::filesystem::path& dest, std::vector<int>& sources,
               std::vector<int>& dests, std::vector<Text>& texts) {
    std::vector<std::string> names;
    std::vector<std::string> below;
    for (const auto& entry : std::filesystem::directory_iterator(source)) {
        if (entry.is_directory()) below.push_back(entry.path().filename().string());
        else if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::sort(below.begin(), below.end());
    sources.push_back(open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    dests.push_back(open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    check(sources.back() >= 0 && dests.back() >= 0, "open", dest.string());
    for (std::string& name : names) texts.push_back({sources.size() - 1, std::move(name)});
    for (const std::string& sub : below) findTexts(source / sub, dest / sub, sources, dests, texts);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && !(argc == 5 && std::strcmp(argv[4], "--sync") == 0)) {
        std::fprintf(stderr, "usage: morv_create_files SOURCE DEST THREADS [--sync]\n");
        return 2;
    }
    const bool durable = argc == 5;
    const unsigned threads = static_cast<unsigned>(std::max(1, std::atoi(argv[3])));
    std::vector<int> sources;
    std::vector<int> dests;
    std::vector<Text> texts;
    findTexts(argv[1], argv[2], sources, dests, texts);
    const auto write = [&](const Text& text) { writeTemporary(sources[text.folder], dests[text.folder], text.name); };
    const auto rename = [&](const Text& text) { publish(dests[text.folder], text.name); };
    const std::size_t step = durable ? groupSize : texts.size();
    for (std::size_t from = 0; from < texts.size() && !failed; from += step) {
        const std::size_t to = std::min(texts.size(), from + step);
        // Without --sync each text is renamed as soon as it is written, as a worker of the export does.
        if (!durable) {
            onThreads(threads, texts, from, to, [&](const Text& text) {
                write(text);
                rename(text);
            });
            continue;
        }
        onThreads(threads, texts, from, to, write);
        check(syncfs(dests.front()) == 0, "syncfs", argv[2]);
        onThreads(threads, texts, from, to, rename);
        for (std::size_t f = texts[from].folder; f <= texts[to - 1].folder; ++f)
            check(fsync(dests[f]) == 0, "fsync", argv[2]);
    }
    for (const int fd : sources) close(fd);
    for (const int fd : dests) close(fd);
    return failed ? 1 : 0;
}
