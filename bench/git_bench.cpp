// Git state of many repositories and the search for repositories under a big
// tree, with fixtures the benchmark makes itself under TMPDIR:
//
//   - git_status over 200 repositories of 1,000 files each (20 folders of 50),
//     once with an empty cache (every repository read from scratch) and again
//     on the same, unchanged repositories; the second should cost at most a
//     tenth of the first;
//   - scan_repositories over 50,000 folders (50 × 20 × 50) holding 300
//     repositories, beside `find ROOT -name .git -type d` on the same tree
//     (the scan should be within twice find's time).
//
// The repositories are made with libgit2. Their files are written a good
// second before their index, as in a repository that has been worked in: an
// index written in the same second as its files marks them "racily clean",
// and every reader must then hash them again each time.
//
//   build/bench/git_bench [--benchmark_filter=…]

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <git2.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "lib/git/repo_scan.hpp"
#include "lib/git/status.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kRepositories = 200;
constexpr int kFoldersPerRepository = 20;
constexpr int kFilesPerFolder = 50;

void check(int error, const char* what) {
    if (error < 0) {
        const git_error* detail = git_error_last();
        throw std::runtime_error(std::string(what) + ": " + (detail ? detail->message : "?"));
    }
}

std::string scratch_root() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/orvik-git-bench-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

void write_text(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Writes the files of one repository (no .git yet).
void write_tree(const fs::path& dir, int seed) {
    for (int folder = 0; folder < kFoldersPerRepository; ++folder) {
        const fs::path sub = dir / ("module" + std::to_string(folder));
        fs::create_directories(sub);
        for (int file = 0; file < kFilesPerFolder; ++file) {
            write_text(
                sub / ("file" + std::to_string(file) + ".txt"),
                "repository " + std::to_string(seed) + ", file " + std::to_string(file) + "\n");
        }
    }
}

// git init, add everything, commit.
void commit_all(const fs::path& dir) {
    git_repository* repo = nullptr;
    check(git_repository_init(&repo, dir.c_str(), 0), "init");
    git_index* index = nullptr;
    check(git_repository_index(&index, repo), "index");
    check(git_index_add_all(index, nullptr, 0, nullptr, nullptr), "add");
    check(git_index_write(index), "write index");
    git_oid tree_id{};
    check(git_index_write_tree(&tree_id, index), "write tree");
    git_tree* tree = nullptr;
    check(git_tree_lookup(&tree, repo, &tree_id), "tree");
    git_signature* who = nullptr;
    check(git_signature_now(&who, "Bench", "bench@orvik.invalid"), "signature");
    git_oid commit_id{};
    check(git_commit_create(&commit_id, repo, "HEAD", who, who, nullptr, "first", tree, 0, nullptr),
          "commit");
    git_signature_free(who);
    git_tree_free(tree);
    git_index_free(index);
    git_repository_free(repo);
}

struct Fixtures {
    std::string root = scratch_root();
    std::vector<std::string> repositories;
    std::string scan_tree;

    Fixtures() {
        git_libgit2_init();
        std::fprintf(stderr, "making %d repositories of %d files in %s…\n", kRepositories,
                     kFoldersPerRepository * kFilesPerFolder, root.c_str());
        for (int i = 0; i < kRepositories; ++i) {
            const fs::path dir = fs::path(root) / "repos" / ("repo" + std::to_string(i));
            write_tree(dir, i);
            repositories.push_back(dir.string());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        for (const auto& dir : repositories) commit_all(dir);

        std::fprintf(stderr, "making 50,000 folders with 300 repositories…\n");
        scan_tree = root + "/tree";
        int made = 0;
        for (int a = 0; a < 50; ++a) {
            for (int b = 0; b < 20; ++b) {
                for (int c = 0; c < 50; ++c) {
                    const fs::path dir = fs::path(scan_tree) / ("group" + std::to_string(a)) /
                                         ("team" + std::to_string(b)) /
                                         ("project" + std::to_string(c));
                    fs::create_directories(dir);
                    // Every 167th folder is a repository: 300 in all, spread over the tree.
                    if ((made++ % 167) == 0) {
                        git_repository* repo = nullptr;
                        check(git_repository_init(&repo, dir.c_str(), 0), "init");
                        git_repository_free(repo);
                    }
                }
            }
        }
    }

    ~Fixtures() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

Fixtures& fixtures() {
    static Fixtures made;
    return made;
}

void BM_GitStatusFirstCall(benchmark::State& state) {
    auto& paths = fixtures().repositories;
    for (auto _ : state) {
        orvik::GitStatusCache cache;
        auto answers = orvik::git_status(paths, cache);
        if (answers.size() != paths.size()) state.SkipWithError("a repository got no answer");
        benchmark::DoNotOptimize(answers);
    }
    state.counters["repositories"] = static_cast<double>(paths.size());
}
BENCHMARK(BM_GitStatusFirstCall)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_GitStatusRepeatedCall(benchmark::State& state) {
    auto& paths = fixtures().repositories;
    orvik::GitStatusCache cache;
    orvik::git_status(paths, cache);
    for (auto _ : state) {
        auto answers = orvik::git_status(paths, cache);
        if (answers.size() != paths.size()) state.SkipWithError("a repository got no answer");
        benchmark::DoNotOptimize(answers);
    }
}
BENCHMARK(BM_GitStatusRepeatedCall)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

void BM_ScanRepositories(benchmark::State& state) {
    const std::string& root = fixtures().scan_tree;
    std::atomic<bool> cancel{false};
    orvik::RepoScanOptions options;
    for (auto _ : state) {
        std::size_t reports = 0;
        auto result = orvik::scan_repositories(root, options, cancel,
                                               [&](const orvik::RepoScanProgress&) { ++reports; });
        if (!result || result->repositories.size() != 300)
            state.SkipWithError("expected 300 repositories");
        state.counters["folders"] = static_cast<double>(result->folders);
        state.counters["reports"] = static_cast<double>(reports);
    }
}
BENCHMARK(BM_ScanRepositories)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_FindGitFolders(benchmark::State& state) {
    const std::string& root = fixtures().scan_tree;
    for (auto _ : state) {
        std::vector<std::string> args = {"find", root, "-name", ".git", "-type", "d"};
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        if (::posix_spawnp(&pid, "find", &actions, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot start find");
        }
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
}
BENCHMARK(BM_FindGitFolders)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    fixtures();
    // Warm the page cache for both sides of the scan comparison.
    {
        std::atomic<bool> cancel{false};
        orvik::scan_repositories(fixtures().scan_tree, {}, cancel, nullptr);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
