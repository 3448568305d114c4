// Load and save of a 10,000-project configuration through the store.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "lib/config_store.hpp"

namespace {

using namespace orvik;

AppConfig large_config(int count) {
    AppConfig config = default_app_config();
    config.editors = {{"e1", "VS Code", "code", {"{path}"}}};
    for (int i = 0; i < count; ++i) {
        Project p;
        p.id = "3f1c2a9e-0000-4000-8000-" + std::to_string(100000000000 + i);
        p.title = "项目 Project " + std::to_string(i);
        p.description = "A fairly ordinary description of project number " + std::to_string(i);
        p.path =
            "/home/user/code/group-" + std::to_string(i % 50) + "/project-" + std::to_string(i);
        p.url = "https://example.org/" + std::to_string(i);
        p.icon = "bot";
        p.icon_color = "blue";
        p.category_id =
            i % 3 == 0 ? std::optional<std::string>() : std::optional<std::string>("category-1");
        p.presets = {{"s" + std::to_string(i), "Start", "./start.sh"},
                     {"d" + std::to_string(i), "Dev", "npm run dev"}};
        p.default_preset_id = "s" + std::to_string(i);
        config.projects.push_back(std::move(p));
    }
    return config;
}

class ConfigHome {
public:
    ConfigHome() {
        std::string pattern = "/tmp/orvik-bench-XXXXXX";
        dir_ = ::mkdtemp(pattern.data());
        ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    }
    ~ConfigHome() { std::filesystem::remove_all(dir_); }

private:
    std::string dir_;
};

void BM_LoadConfig(benchmark::State& state) {
    ConfigHome home;
    if (!save_config(large_config(static_cast<int>(state.range(0)))).ok()) {
        state.SkipWithError("save failed");
        return;
    }
    for (auto _ : state) {
        auto config = load_config();
        benchmark::DoNotOptimize(config);
    }
}
BENCHMARK(BM_LoadConfig)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SaveConfig(benchmark::State& state) {
    ConfigHome home;
    const AppConfig config = large_config(static_cast<int>(state.range(0)));
    if (!save_config(config).ok()) {
        state.SkipWithError("save failed");
        return;
    }
    for (auto _ : state) {
        auto saved = save_config(config);
        benchmark::DoNotOptimize(saved);
    }
}
BENCHMARK(BM_SaveConfig)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_LoadAndSaveConfig(benchmark::State& state) {
    ConfigHome home;
    if (!save_config(large_config(static_cast<int>(state.range(0)))).ok()) {
        state.SkipWithError("save failed");
        return;
    }
    for (auto _ : state) {
        auto config = load_config();
        auto saved = save_config(config.value());
        benchmark::DoNotOptimize(saved);
    }
}
BENCHMARK(BM_LoadAndSaveConfig)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The same heap settings as the program itself (src/main.cpp).
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
