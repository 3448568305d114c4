// Runs in the core, measured against their references:
//
//   build/bench/run_bench [throughput] [twenty] [memory]
//
// throughput  `yes | head -c 200000000` in a run, start to the last byte
//             taken in, against the same command under `script -qfc … /dev/null`
//             with its output discarded (five interleaved rounds, medians).
// twenty      twenty runs at once, each printing a numbered line every 10 ms
//             for ORVIK_BENCH_SECONDS (default 60) seconds: every log file must
//             hold every line of its own run, in order, and nothing else.
// memory      resident memory of this process before, during and after the
//             flood, against the ring's size.
//
// Logs go to a scratch folder that is removed afterwards.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lib/runs/run_manager.hpp"

using namespace orvik::runs;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kFlood = "yes | head -c 200000000";
// The terminal turns each "\n" into "\r\n": 100 million lines of "y".
constexpr std::uint64_t kFloodBytes = 300000000;

// Takes a copy, so the caller's values stay in round order for printing. The list must not be
// empty; of five values, index 2 is the middle one.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string scratch_folder() {
    // mkdtemp replaces the X's in place, so this has to be a writable array, not a pointer to a
    // literal.
    char pattern[] = "/tmp/orvik-run-bench-XXXXXX";
    if (!::mkdtemp(pattern)) std::exit(1);
    return pattern;
}

// Resident memory of this process alone, in KiB; the shell commands of a run are separate
// processes and are not counted. Gives 0 if the line isn't found.
long rss_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

// The whole flood through a run: until it has ended and its last byte is in.
double flood_in_run(RunManager& manager, const std::string& folder) {
    RunRequest request;
    request.project_id = "bench";
    request.folder = folder;
    request.command = kFlood;
    const auto start = Clock::now();
    auto run = manager.start(request);
    if (!run) {
        std::fprintf(stderr, "run_bench: %s\n", run.error().c_str());
        std::exit(1);
    }
    // The end of the run and the arrival of its last byte are awaited separately, as the state
    // alone doesn't show that all output has been counted. The 120 s, measured from the start,
    // apply only to a run that has ended with too few bytes; the shortfall is then reported below.
    // Polling every 2 ms adds about that much to the measured time.
    while (true) {
        const auto info = manager.find(run->id);
        if (info->state != RunState::running && info->output_bytes >= kFloodBytes) break;
        if (info->state != RunState::running && seconds_since(start) > 120) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The clock is read before the final lookup and forget(), so neither counts towards the
    // result.
    const double took = seconds_since(start);
    const auto info = manager.find(run->id);
    if (info->output_bytes != kFloodBytes) {
        std::fprintf(stderr, "run_bench: the run printed %llu bytes, not %llu\n",
                     static_cast<unsigned long long>(info->output_bytes),
                     static_cast<unsigned long long>(kFloodBytes));
    }
    manager.forget(run->id);
    return took;
}

double flood_in_script() {
    const auto start = Clock::now();
    // The single quotes keep the pipe inside the command that script runs. The first /dev/null is
    // script's own record file; the redirection drops the copy it sends to its standard output.
    const std::string command = std::string("script -qfc '") + kFlood + "' /dev/null > /dev/null";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "run_bench: script failed\n");
    return seconds_since(start);
}

void throughput(const std::string& folder) {
    RunOptions options;
    options.log_directory = folder;
    RunManager manager(options);
    std::vector<double> runs;
    std::vector<double> scripts;
    for (int round = 0; round < 5; ++round) {
        runs.push_back(flood_in_run(manager, folder));
        scripts.push_back(flood_in_script());
    }
    const double run = median(runs);
    const double script = median(scripts);
    std::printf(
        "throughput: 200 MB in a run %.3f s (median of 5), under script %.3f s: %.2fx (bar 1.5x)\n",
        run, script, run / script);
    // A terminal's throughput on one machine swings by two times from one
    // flood to the next, for both: the fastest of each shows what each
    // side costs when the system lets it.
    const double fastest_run = *std::min_element(runs.begin(), runs.end());
    const double fastest_script = *std::min_element(scripts.begin(), scripts.end());
    std::printf("  fastest of 5: a run %.3f s, under script %.3f s: %.2fx\n", fastest_run,
                fastest_script, fastest_run / fastest_script);
    std::printf("  runs:");
    for (double value : runs) std::printf(" %.3f", value);
    std::printf("\n  script:");
    for (double value : scripts) std::printf(" %.3f", value);
    std::printf("\n  each round, run / script:");
    for (std::size_t i = 0; i < runs.size(); ++i) std::printf(" %.2f", runs[i] / scripts[i]);
    std::printf("\n");
}

void twenty(const std::string& folder) {
    const char* given = std::getenv("ORVIK_BENCH_SECONDS");
    // Text that isn't a number reads as 0 and is raised to 1, so there is at least one second of
    // lines. The default of 60 gives 6000 lines per run.
    const int seconds = given ? std::max(1, std::atoi(given)) : 60;
    const int lines = seconds * 100;
    RunOptions options;
    options.log_directory = folder;
    RunManager manager(options);
    std::vector<RunInfo> started;
    for (int i = 0; i < 20; ++i) {
        RunRequest request;
        request.project_id = "twenty-" + std::to_string(i);
        request.folder = folder;
        // A line every 10 ms, numbered and named after its run.
        request.command = "for n in $(seq 1 " + std::to_string(lines) + "); do echo \"run " +
                          std::to_string(i) + " line $n\"; sleep 0.01; done";
        started.push_back(manager.start(request).value());
    }
    // Timing begins once all twenty have been started, and the printed figure also takes in the
    // pause and the log comparison below.
    const auto start = Clock::now();
    // Waiting for the runs one after another is enough: the loop ends when the slowest has ended,
    // whatever its place in the list.
    for (const auto& run : started) {
        while (manager.find(run.id)->state == RunState::running)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Only the state has been awaited so far; this leaves time for the last output to reach the
    // log files.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int whole = 0;
    for (std::size_t i = 0; i < started.size(); ++i) {
        std::ifstream log(started[i].log_path);
        std::stringstream text;
        text << log.rdbuf();
        std::string expected;
        for (int n = 1; n <= lines; ++n)
            expected += "run " + std::to_string(i) + " line " + std::to_string(n) + "\r\n";
        if (text.str() == expected) {
            ++whole;
        } else {
            std::printf("  run %zu: log of %zu bytes, expected %zu\n", i, text.str().size(),
                        expected.size());
        }
    }
    std::printf(
        "twenty runs, a line every 10 ms for %d s (took %.1f s): %d of 20 logs hold every line of "
        "their own run\n",
        seconds, seconds_since(start), whole);
}

void memory(const std::string& folder) {
    RunOptions options;
    options.log_directory = folder;
    RunManager manager(options);
    // Measured with the manager already built but before the run starts, so the growth printed
    // below is that of the run alone.
    const long before = rss_kib();
    RunRequest request;
    request.project_id = "memory";
    request.folder = folder;
    request.command = kFlood;
    auto run = manager.start(request).value();
    // Starting from the first reading means the printed growth can't be negative. The peak is the
    // highest of samples taken about 20 ms apart.
    long peak = before;
    std::uint64_t seen = 0;
    while (manager.find(run.id)->state == RunState::running) {
        peak = std::max(peak, rss_kib());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One more sample after the end covers growth since the last one in the loop, or a flood that
    // ended before the loop took any.
    peak = std::max(peak, rss_kib());
    seen = manager.find(run.id)->output_bytes;
    if (seen != kFloodBytes)
        std::fprintf(stderr, "run_bench: the flood printed %llu bytes\n",
                     static_cast<unsigned long long>(seen));
    manager.forget(run.id);
    // A pause between closing the run and measuring leaves time for its memory to be given back.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const long after = rss_kib();
    // ring_bytes is in bytes and is divided by 2^20, while the resident figures are in KiB and
    // need only 1024 to become MiB.
    const double ring_mib = static_cast<double>(options.ring_bytes) / (1 << 20);
    std::printf(
        "memory: %.1f MiB before, %.1f MiB at most during the flood (+%.1f MiB; bar: ring %.0f MiB "
        "+ 30 MiB), %.1f MiB after the run was closed\n",
        before / 1024.0, peak / 1024.0, (peak - before) / 1024.0, ring_mib, after / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> wanted(argv + 1, argv + argc);
    if (wanted.empty()) wanted = {"throughput", "twenty", "memory"};
    const std::string folder = scratch_folder();
    // Parts run in the order given, and a name given twice runs twice. An unknown name is reported
    // and passed over without changing the exit status.
    for (const auto& name : wanted) {
        if (name == "throughput")
            throughput(folder);
        else if (name == "twenty")
            twenty(folder);
        else if (name == "memory")
            memory(folder);
        else
            std::fprintf(stderr, "run_bench: unknown part %s\n", name.c_str());
    }
    // Each part's RunManager is local to its function, so all of them are gone before their log
    // folder is removed.
    std::filesystem::remove_all(folder);
    return 0;
}
