/*
 * A background thread waits on inotify, lets a burst of events settle and then calls check(),
 * which compares the file's identity with the one last announced and with the one the page holds.
 * Only a version that is new to both is emitted, as an update or as a read failure. check() may
 * also be called from outside, so announced_ is guarded by the mutex; an eventfd tells the thread
 * to end.
 */
#include "page/config_follower.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "lib/base/error_codes.hpp"
#include "lib/config/location.hpp"
#include "lib/config/store.hpp"

namespace orvik {

namespace {

// Writers replace the file in a burst (temporary file, write, rename); one
// look after the burst is enough.
constexpr int kSettleMs = 120;

const char* const kFileName = "orvik.json";

}  // namespace

ConfigFollower::ConfigFollower(std::shared_ptr<WindowConfig> config, EventEmitter emit)
    : config_(std::move(config)), emit_(std::move(emit)) {
    auto folder = config_directory();
    // Without a folder no thread is started; check() can still be called directly.
    if (!folder) return;
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Whichever descriptor did open is closed by the destructor.
    if (inotify_ < 0 || wake_ < 0) {
        std::fprintf(stderr, "orvik: cannot follow the configuration file: %s\n",
                     std::strerror(errno));
        return;
    }
    // The folder may not exist before the first save; its parent is watched
    // then, and the folder once it appears.
    thread_ = std::thread([this, folder = folder.value()] { follow_folder(folder); });
}

ConfigFollower::~ConfigFollower() {
    // The write makes the eventfd readable, which ends the thread's poll(). The join comes before
    // the closes because the thread uses both descriptors until it returns.
    if (wake_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
    }
    if (thread_.joinable()) thread_.join();
    if (inotify_ >= 0) ::close(inotify_);
    if (wake_ >= 0) ::close(wake_);
}

void ConfigFollower::check() {
    auto path = config_path();
    if (!path) return;
    auto identity = current_identity(path.value());
    if (!identity) return;
    // Held through the emit, so two threads cannot announce one version twice. The emitter must
    // therefore not call check() again on the same thread.
    std::lock_guard lock(mutex_);
    if (announced_ && *announced_ == identity.value()) return;
    if (config_->holds(identity.value())) {
        announced_ = identity.value();
        return;
    }
    // Set before the file is read, so an unreadable version is reported once and not at each look.
    announced_ = identity.value();
    // A file that does not read is reported with the reader's words and the
    // board stays as it was; one that reads is loaded again by the page.
    auto read = read_identified_config(path.value(), &error_code("configParseFailed"));
    // check() also runs on the follower's thread, where an escaping exception would end the
    // process.
    try {
        if (read) {
            emit_(kConfigUpdatedEvent, nullptr);
        } else {
            emit_(kConfigUnreadableEvent, {{"code", read.failure().code},
                                           {"message", read.failure().message},
                                           {"detail", read.failure().detail}});
        }
    } catch (...) {
    }
}

void ConfigFollower::follow_folder(const std::string& folder) {
    const std::string parent = parent_directory(folder);
    int folder_watch = -1;
    int parent_watch = -1;
    // Does nothing while the folder is watched. The parent is added at most once, and only after
    // watching the folder has failed.
    const auto watch = [&] {
        if (folder_watch >= 0) return;
        folder_watch = ::inotify_add_watch(inotify_, folder.c_str(),
                                           IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM |
                                               IN_CREATE | IN_DELETE | IN_ATTRIB | IN_DELETE_SELF |
                                               IN_MOVE_SELF | IN_ONLYDIR);
        if (folder_watch < 0 && parent_watch < 0) {
            parent_watch =
                ::inotify_add_watch(inotify_, parent.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
        }
    };
    // Watching starts before the identity is taken, so a change in between still leaves an event
    // that leads to a check.
    watch();
    // The file as it is now is what the page loads at its start.
    if (auto path = config_path()) {
        if (auto identity = current_identity(path.value())) {
            std::lock_guard lock(mutex_);
            announced_ = identity.value();
        }
    }

    alignas(struct inotify_event) std::array<char, 8192> buffer;
    bool pending = false;
    while (true) {
        std::array<pollfd, 2> fds{{{wake_, POLLIN, 0}, {inotify_, POLLIN, 0}}};
        // Waits without limit until something is pending. Each further event restarts the settling
        // time: events at 0, 50 and 90 ms lead to one check at about 210 ms.
        const int ready = ::poll(fds.data(), fds.size(), pending ? kSettleMs : -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Looked at first, so a stop wins over a change still waiting to settle.
        if (fds[0].revents) return;
        if (ready == 0) {
            pending = false;
            check();
            continue;
        }
        ssize_t got;
        while ((got = ::read(inotify_, buffer.data(), buffer.size())) > 0) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(&buffer[at]);
                // Records vary in length: the fixed header is followed by len bytes of name, so a
                // 16-byte header with len 16 moves on by 32.
                at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
                if (event->wd == folder_watch) {
                    // The descriptor no longer stands for the folder's path; -1 makes the watch()
                    // after the read loop try again.
                    if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                        folder_watch = -1;
                        pending = true;
                    } else if (event->len && std::strcmp(event->name, kFileName) == 0) {
                        pending = true;
                    }
                } else if (event->wd == parent_watch) {
                    // Any entry appearing in the parent counts, since check() stays quiet while
                    // the file's identity is unchanged.
                    pending = true;
                }
            }
        }
        if (folder_watch < 0) watch();
    }
}

}  // namespace orvik
