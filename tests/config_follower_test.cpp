// The window follows the configuration file when another process replaces
// it: a change that reads is announced once, one that does not read is
// reported with the reader's text, and the page's own saves stay quiet.

#include "page/config_follower.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lib/config/reader.hpp"
#include "test_support.hpp"

namespace orvik {
namespace {

using namespace std::chrono_literals;

// What the page was told, in order.
class Told {
public:
    EventEmitter emitter() {
        return [this](const std::string& event, const nlohmann::json& payload) {
            std::lock_guard lock(mutex_);
            events_.push_back({event, payload});
            changed_.notify_all();
        };
    }
    // Waits until `count` events were told, or a second has passed.
    std::vector<std::pair<std::string, nlohmann::json>> after(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 1s, [&] { return events_.size() >= count; });
        return events_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<std::string, nlohmann::json>> events_;
};

// Another process's atomic write: a temporary file renamed over the old one.
void replace_by_rename(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".elsewhere";
    testing::write_file(temporary, text);
    std::filesystem::rename(temporary, path);
}

TEST(ConfigFollower, AnnouncesOtherWritersOnceAndNotThePagesOwnSaves) {
    testing::TempConfigHome home;
    std::filesystem::create_directories(home.config_dir());
    testing::write_file(home.config_file(), R"({"projects": []})");
    Told told;
    auto window = std::make_shared<WindowConfig>();
    ASSERT_TRUE(window->load().ok());
    ConfigFollower follower(window, told.emitter());
    std::this_thread::sleep_for(50ms);  // the watch is in place

    // The page's own save: nothing to announce.
    auto page = read_app_config(R"({"projects": [{"id": "p1", "title": "mine", "path": "/a"}]})");
    ASSERT_TRUE(page.ok());
    ASSERT_TRUE(window->save(page.value()).ok());
    EXPECT_TRUE(told.after(1).empty());

    // Another writer's rename: announced, and a look on focus after it stays quiet.
    replace_by_rename(home.config_file(),
                      R"({"projects": [{"id": "p2", "title": "theirs", "path": "/b"}]})");
    auto events = told.after(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, kConfigUpdatedEvent);
    follower.check();
    EXPECT_EQ(told.after(2).size(), 1u);

    // A hand edit that does not read: the reader's words, once.
    replace_by_rename(home.config_file(), R"({"projects": [)");
    events = told.after(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].first, kConfigUnreadableEvent);
    EXPECT_EQ(events[1].second["code"], "configParseFailed");
    EXPECT_NE(events[1].second["message"].get<std::string>().find("配置文件解析失败"),
              std::string::npos);

    // An edit in place (an editor writing the file itself) is seen too.
    testing::write_file(home.config_file(), R"({"projects": []})");
    events = told.after(3);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].first, kConfigUpdatedEvent);
}

TEST(ConfigFollower, AFolderThatAppearsLaterIsFollowedToo) {
    testing::TempConfigHome home;
    std::filesystem::remove_all(home.config_dir());
    Told told;
    auto window = std::make_shared<WindowConfig>();
    ConfigFollower follower(window, told.emitter());
    std::this_thread::sleep_for(50ms);
    std::filesystem::create_directories(home.config_dir());
    std::this_thread::sleep_for(50ms);
    replace_by_rename(home.config_file(), R"({"projects": []})");
    const auto events = told.after(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, kConfigUpdatedEvent);
}

}  // namespace
}  // namespace orvik
