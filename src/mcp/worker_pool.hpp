/*
 * Worker threads wait on one queue under one mutex; submit() appends a job and wakes a thread,
 * which takes it from the front and runs it unlocked. Jobs start in submission order but may
 * overlap once there is more than one thread. stop() ends the pool for good, since nothing sets
 * stopping_ back.
 */
#pragma once

// A few threads that run submitted jobs in the order they came: the agent
// server's answering threads, for both transports.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "lib/base/result.hpp"

namespace orvik::mcp {

class WorkerPool {
public:
    WorkerPool() = default;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool() { stop(); }

    Status start(unsigned count) {
        try {
            for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // Threads spawned before the failure are joined here, so a failed start leaves none
            // running.
            stop();
            return fail("failed to spawn thread");
        }
        return ok_status();
    }

    void submit(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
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
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            // Frees the job's captures before the mutex is taken again.
            job = nullptr;
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

}  // namespace orvik::mcp
