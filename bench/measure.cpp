// Runs one command repeatedly and reports its median wall time and peak
// memory, so that every figure of bench/run comes from the same timer.
//
//   morv_measure [--runs N] [--warmup W] [--batch K] [--before SCRIPT] -- [@STATUS] PROGRAM ARGS... [-- ...]...
//
// Each sample starts a PROGRAM K times one after another (fork and exec, no
// shell, standard input and output on /dev/null) and counts the wall time of
// the batch divided by K. With several commands the samples are taken in
// rounds, one of each command per round in a rotating order, so that a
// command and its baseline see the same state of a shared, noisy machine.
// W rounds run first and are not counted. With --before, sh runs SCRIPT
// ahead of every sample, untimed (to put back the state each sample starts
// from); it must end with status 0. Prints one line per command:
// "<median s> <min s> <max s> <peak RSS KiB>", the peak being the largest
// ru_maxrss that wait4 reported for any of its runs. Exits 1 when a run ends
// with another status than its STATUS (default 0) or by a signal.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Runs the program once; returns false when it did not end with expected.
bool runOnce(char** argv, int expected, long& peakKiB) {
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        return false;
    }
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
            close(null);
        }
        execvp(argv[0], argv);
        std::perror(argv[0]);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        std::perror("wait4");
        return false;
    }
    peakKiB = std::max(peakKiB, usage.ru_maxrss);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != expected) {
        std::fprintf(stderr, "morv_measure: %s ended with %s %d, expected exit status %d\n", argv[0],
                     WIFEXITED(status) ? "exit status" : "signal",
                     WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status), expected);
        return false;
    }
    return true;
}

int usage() {
    std::fprintf(
        stderr,
        "usage: morv_measure [--runs N] [--warmup W] [--batch K] [--before SCRIPT] -- [@STATUS] PROGRAM ARGS... "
        "[-- ...]\n");
    return 2;
}

struct Command {
    std::vector<char*> argv;  // ends with nullptr
    int expected = 0;
    long peakKiB = 0;
    std::vector<double> samples;
};

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    int warmup = 1;
    int batch = 1;
    char* before = nullptr;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; i += 2) {
        if (i + 1 >= argc) return usage();
        const int value = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--before") == 0) before = argv[i + 1];
        else if (std::strcmp(argv[i], "--runs") == 0) runs = value;
        else if (std::strcmp(argv[i], "--warmup") == 0) warmup = value;
        else if (std::strcmp(argv[i], "--batch") == 0) batch = value;
        else return usage();
    }
    std::vector<Command> commands;
    for (; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            commands.emplace_back();
            if (i + 1 < argc && argv[i + 1][0] == '@') commands.back().expected = std::atoi(argv[++i] + 1);
        } else {
            commands.back().argv.push_back(argv[i]);
        }
    }
    if (commands.empty() || runs < 1 || warmup < 0 || batch < 1) return usage();
    for (Command& c : commands) {
        if (c.argv.empty()) return usage();
        c.argv.push_back(nullptr);
    }

    for (int r = 0; r < warmup + runs; ++r) {
        for (std::size_t n = 0; n < commands.size(); ++n) {
            Command& c = commands[(n + static_cast<std::size_t>(r)) % commands.size()];
            if (before != nullptr) {
                char sh[] = "sh";
                char dashC[] = "-c";
                char* script[] = {sh, dashC, before, nullptr};
                long ignored = 0;
                if (!runOnce(script, 0, ignored)) return 1;
            }
            const double start = now();
            for (int k = 0; k < batch; ++k)
                if (!runOnce(c.argv.data(), c.expected, c.peakKiB)) return 1;
            if (r >= warmup) c.samples.push_back((now() - start) / batch);
        }
    }
    for (Command& c : commands) {
        std::vector<double>& samples = c.samples;
        std::sort(samples.begin(), samples.end());
        const std::size_t n = samples.size();
        const double median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
        std::printf("%.9f %.9f %.9f %ld\n", median, samples.front(), samples.back(), c.peakKiB);
    }
    return 0;
}
