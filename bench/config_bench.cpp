// Load and save of a 10,000-project configuration through the store.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "lib/config/defaults.hpp"
#include "lib/config/store.hpp"
#include "lib/config/writer.hpp"
#include "main/heap.hpp"
#include "mcp/json_rpc.hpp"
#include "mcp/tools.hpp"

namespace {

using namespace orvik;

// Each field is derived from the index alone, so every run and every benchmark works on the same
// data. The defaults stay underneath, with one editor and the given number of projects put on top.
AppConfig large_config(int count) {
    AppConfig config = default_app_config();
    config.editors = {{"e1", "VS Code", "code", {"{path}"}}};
    for (int i = 0; i < count; ++i) {
        Project p;
        // The offset keeps the last group at 12 digits: index 5000 gives 100000005000, the id
        // kSomeId names. The literal is wider than 32 bits, so the sum does not overflow an int.
        p.id = "3f1c2a9e-0000-4000-8000-" + std::to_string(100000000000 + i);
        p.title = "项目 Project " + std::to_string(i);
        p.description = "A fairly ordinary description of project number " + std::to_string(i);
        p.path =
            "/home/user/code/group-" + std::to_string(i % 50) + "/project-" + std::to_string(i);
        p.url = "https://example.org/" + std::to_string(i);
        p.icon = "bot";
        p.icon_color = "blue";
        // Indices 0, 3, 6 and so on get no category, so both the empty and the set case are in the
        // file: 3,334 and 6,666 of 10,000 projects.
        p.category_id =
            i % 3 == 0 ? std::optional<std::string>() : std::optional<std::string>("category-1");
        p.presets = {{"s" + std::to_string(i), "Start", "./start.sh"},
                     {"d" + std::to_string(i), "Dev", "npm run dev"}};
        // Must match the id of the first preset built just above.
        p.default_preset_id = "s" + std::to_string(i);
        config.projects.push_back(std::move(p));
    }
    return config;
}

// Gives a benchmark a configuration folder of its own while it runs. It has to be made before the
// first save or load. The variable belongs to the whole process, so two of these must not be in
// use at once.
class ConfigHome {
public:
    ConfigHome() {
        // mkdtemp replaces the X's in place, so it needs a writable string and not a literal.
        std::string pattern = "/tmp/orvik-bench-XXXXXX";
        dir_ = ::mkdtemp(pattern.data());
        ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    }
    ~ConfigHome() { std::filesystem::remove_all(dir_); }

private:
    std::string dir_;
};

// The file is written once before the timed loop, so the time covers loading and destroying the
// loaded value.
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
    // This first save leaves a file in place, so every timed save meets the same starting state.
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
        // From the second pass on, this reads what the previous pass saved.
        auto config = load_config();
        auto saved = save_config(config.value());
        benchmark::DoNotOptimize(saved);
    }
}
BENCHMARK(BM_LoadAndSaveConfig)->Arg(10000)->Unit(benchmark::kMillisecond);

// The agent tools in process (no HTTP), over a held 10,000-project file.
void run_tool(benchmark::State& state, const std::string& tool, const nlohmann::json& arguments) {
    ConfigHome home;
    if (!save_config(large_config(static_cast<int>(state.range(0)))).ok()) {
        state.SkipWithError("save failed");
        return;
    }
    // Taken after the save, so the tools start from the catalogue just written.
    const auto app = mcp::default_app_handle();
    int i = 0;
    for (auto _ : state) {
        // A fresh copy for each call. The keys the caller passed decide which value is varied
        // below.
        nlohmann::json args = arguments;
        // The counter makes each edit differ from the one before: "edit 1", "edit 2" and so on.
        if (args.contains("description")) args["description"] = "edit " + std::to_string(++i);
        if (args.contains("path")) args["path"] = "/new/" + std::to_string(++i);
        auto answer = mcp::call_tool(app, tool, args);
        if (!answer.ok()) state.SkipWithError(answer.error().c_str());
        benchmark::DoNotOptimize(answer);
    }
}

// The project with index 5000, so the catalogue must hold more than 5,000 projects.
const std::string kSomeId = "3f1c2a9e-0000-4000-8000-100000005000";

// Has neither of the keys that run_tool varies, so each pass sends the same request.
void BM_GetProject(benchmark::State& state) { run_tool(state, "get_project", {{"id", kSomeId}}); }
BENCHMARK(BM_GetProject)->Arg(10000)->Unit(benchmark::kMicrosecond);
void BM_ListCategories(benchmark::State& state) {
    run_tool(state, "list_categories", nlohmann::json::object());
}
BENCHMARK(BM_ListCategories)->Arg(10000)->Unit(benchmark::kMicrosecond);
void BM_ListEditors(benchmark::State& state) {
    run_tool(state, "list_editors", nlohmann::json::object());
}
BENCHMARK(BM_ListEditors)->Arg(10000)->Unit(benchmark::kMicrosecond);
void BM_UpdateProject(benchmark::State& state) {
    run_tool(state, "update_project", {{"id", kSomeId}, {"description", ""}});
}
BENCHMARK(BM_UpdateProject)->Arg(10000)->Unit(benchmark::kMillisecond);
void BM_CreateProject(benchmark::State& state) {
    run_tool(state, "create_project", {{"path", ""}});
}
BENCHMARK(BM_CreateProject)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ListProjectsText(benchmark::State& state) {
    ConfigHome home;
    if (!save_config(large_config(static_cast<int>(state.range(0)))).ok()) {
        state.SkipWithError("save failed");
        return;
    }
    const auto app = mcp::default_app_handle();
    // The double braces around the name matter: a list of pairs becomes a JSON object, while a
    // single pair would become an array of two strings.
    const nlohmann::json request = {{"jsonrpc", "2.0"},
                                    {"id", 1},
                                    {"method", "tools/call"},
                                    {"params", {{"name", "list_projects"}}}};
    for (auto _ : state) {
        auto text = mcp::prepared_response_text(request, app);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_ListProjectsText)->Arg(10000)->Unit(benchmark::kMillisecond);

// What the window's load_config makes on its worker: the page's JSON text.
void BM_PageText(benchmark::State& state) {
    // No ConfigHome here, since the configuration is built in memory and only turned into text.
    const AppConfig config = large_config(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto text = write_app_config_for_page(config);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_PageText)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The same heap settings as the program itself.
    orvik::configure_heap();
    // Takes the flags it knows out of argv, so whatever is left for the next check is a mistake on
    // the command line.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
