#pragma once

// A few threads that run submitted jobs in the order they came: the agent
// server's answering threads, for both transports. The threads are made as
// jobs need them, up to the number asked for: a server answers its first
// request (a readiness check, say) without first making threads it may not
// need yet.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace orvik::mcp {

class WorkerPool {
public:
    WorkerPool() = default;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool() { stop(); }

    // Up to `count` threads, made as jobs come.
    void start(unsigned count) {
        std::lock_guard lock(mutex_);
        wanted_ = count;
        stopping_ = false;
    }

    void submit(std::function<void()> job) {
        bool inline_job = false;
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
            // Another thread only when none is free for the job.
            if (!stopping_ && idle_ < jobs_.size() && threads_.size() < wanted_) {
                try {
                    threads_.emplace_back([this] { work(); });
                } catch (const std::system_error&) {
                    // No thread for it at all: the job is run here rather than never.
                    inline_job = threads_.empty();
                }
            }
            if (inline_job) {
                job = std::move(jobs_.back());
                jobs_.pop_back();
            }
        }
        if (inline_job) {
            job();
            return;
        }
        wake_.notify_one();
    }

    // Joins the threads; jobs not yet taken are dropped on the caller's
    // thread.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto& thread : threads_) thread.join();
        threads_.clear();
        // Declared before the lock and so destroyed after it is released: the destructors of
        // dropped jobs run without the mutex held.
        std::deque<std::function<void()>> dropped;
        std::lock_guard lock(mutex_);
        dropped.swap(jobs_);
    }

private:
    void work() {
        std::unique_lock lock(mutex_);
        while (true) {
            ++idle_;
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            --idle_;
            if (stopping_) return;
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            job = nullptr;
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    unsigned wanted_ = 0;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace orvik::mcp
