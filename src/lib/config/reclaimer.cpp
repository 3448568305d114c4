#include "lib/config/reclaimer.hpp"

#include <malloc.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace orvik {

namespace {

class Reclaimer;
Reclaimer* instance();

// Faulting fresh pages in on every call costs more than the work itself, so
// the heap keeps freed memory; this thread frees retired snapshots and gives
// the memory back once calls have stopped for a second.
class Reclaimer {
public:
    Reclaimer() {
        // A process that forks (a test of two processes, say) must leave the
        // child a usable reclaimer. The lock is taken across the fork, so the
        // queue is whole in the child. The child has no reclaimer thread: its
        // lock and condition are made afresh (the parent's thread may have
        // been waiting on the condition, and a signal would wait for that
        // waiter for ever), and it starts its own thread when it needs one.
        ::pthread_atfork([] { instance()->mutex_.lock(); }, [] { instance()->mutex_.unlock(); },
                         [] {
                             Reclaimer* self = instance();
                             new (&self->mutex_) std::mutex();
                             new (&self->wake_) std::condition_variable();
                             self->started_flag_.store(false);
                         });
    }

    void retire(const AppConfig* config) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(config);
            start_locked();
        }
        wake_.notify_one();
    }

    void add_quiet_hook(void (*hook)()) {
        std::lock_guard<std::mutex> lock(mutex_);
        hooks_.push_back(hook);
        start_locked();
    }

    void note_activity() {
        activity_.fetch_add(1, std::memory_order_relaxed);
        if (!started_flag_.load(std::memory_order_acquire)) {
            std::lock_guard<std::mutex> lock(mutex_);
            start_locked();
        }
    }

private:
    void start_locked() {
        if (started_flag_.load(std::memory_order_relaxed)) return;
        started_flag_.store(true, std::memory_order_release);
        std::thread([this] { run(); }).detach();
    }

    void run() {
        using namespace std::chrono_literals;
        using Clock = std::chrono::steady_clock;
        std::uint64_t seen = activity_.load();
        auto last_call = Clock::now();
        // Whether memory may have been let go since the last trim. The call
        // that started this thread is still being answered: once the calls
        // stop, its garbage is given back too, even if it was the only one.
        bool freed = true;
        std::unique_lock<std::mutex> lock(mutex_);
        while (true) {
            wake_.wait_for(lock, 1s, [this] { return !queue_.empty(); });
            while (!queue_.empty()) {
                const AppConfig* config = queue_.front();
                queue_.pop_front();
                lock.unlock();
                delete config;
                lock.lock();
                freed = true;
            }
            const std::uint64_t now = activity_.load();
            if (now != seen) {
                seen = now;
                last_call = Clock::now();
                freed = true;
            }
            // Quiet for a whole second by the clock: give memory back. (Not
            // by counting wakes: a retired snapshot wakes this thread too,
            // and two such wakes right after the last call would trim before
            // that call's answer, and its connection, had let go of anything.)
            if (freed && Clock::now() - last_call >= 1s) {
                const std::vector<void (*)()> hooks = hooks_;
                lock.unlock();
                for (const auto hook : hooks) hook();
                ::malloc_trim(0);
                lock.lock();
                freed = false;
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<const AppConfig*> queue_;
    std::vector<void (*)()> hooks_;
    std::atomic<bool> started_flag_{false};
    std::atomic<std::uint64_t> activity_{0};
};

Reclaimer* instance() {
    // Never destroyed: its thread may still wait on it while the process ends.
    static auto* reclaimer = new Reclaimer();
    return reclaimer;
}

Reclaimer& reclaimer() { return *instance(); }

}  // namespace

ConfigSnapshot make_snapshot(AppConfig config) {
    return ConfigSnapshot(new AppConfig(std::move(config)),
                          [](const AppConfig* retired) { reclaimer().retire(retired); });
}

void note_config_activity() { reclaimer().note_activity(); }

void on_quiet(void (*hook)()) { reclaimer().add_quiet_hook(hook); }

}  // namespace orvik
