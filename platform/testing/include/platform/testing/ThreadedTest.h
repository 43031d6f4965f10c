#pragma once

// Helpers for tests that drive code which may hang: each step runs on a thread of its own and the
// test waits for it with a bound, so a hang fails the test instead of holding it.

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace platform::test {

// Runs `step` on a thread of its own; the future holds what failed (empty when nothing did). A
// step that hangs leaves its thread blocked, detached and holding what the step captured.
inline std::future<std::string> onItsOwnThread(std::function<std::string()> step) {
    auto done = std::make_shared<std::promise<std::string>>();
    std::future<std::string> result = done->get_future();
    std::thread([step = std::move(step), done] { done->set_value(step()); }).detach();
    return result;
}

inline bool readyWithinSeconds(std::future<std::string>& result, int seconds) {
    return result.wait_for(std::chrono::seconds(seconds)) == std::future_status::ready;
}

// Threads that run a body again and again until stop(), which joins them (as does the
// destructor). For a misbehaving peer that goes on while the test acts.
class LoopingThreads {
  public:
    LoopingThreads() = default;
    ~LoopingThreads() { stop(); }
    LoopingThreads(const LoopingThreads&) = delete;
    LoopingThreads& operator=(const LoopingThreads&) = delete;

    template <typename Body>
    void run(Body body) {
        mThreads.emplace_back([this, body]() mutable {
            while (mRuns) body();
        });
    }
    void stop() {
        mRuns = false;
        for (std::thread& thread : mThreads) thread.join();
        mThreads.clear();
    }

  private:
    std::atomic<bool> mRuns{true};
    std::vector<std::thread> mThreads;
};

}  // namespace platform::test
