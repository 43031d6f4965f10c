#pragma once

// Helpers for tests that drive code which may hang: each step runs on a thread of its own and the
// test waits for it with a bound, so a hang fails the test instead of holding it.

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace platform::test {

// Generous bound on a test's polling waits: a guard against a hang, not a measure of speed.
inline constexpr std::chrono::seconds kPollBound{10};

// Polls `condition` until it holds; false once kPollBound has passed, so a test that waits for
// something that never comes fails instead of hanging.
template <typename Condition>
bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + kPollBound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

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

// Whether the thread of this process named `name` is asleep (state S in its stat line: a futex, a
// condition variable, a poll); false when no thread has that name.
inline bool threadAsleep(const std::string& name) {
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return false;
    bool asleep = false;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const std::string task = std::string("/proc/self/task/") + entry->d_name;
        std::string comm;
        std::getline(std::ifstream(task + "/comm"), comm);
        if (comm != name) continue;
        std::string stat;
        std::getline(std::ifstream(task + "/stat"), stat);
        // The state follows the name, which is in parentheses and may hold spaces.
        const size_t nameEnd = stat.rfind(')');
        asleep =
            nameEnd != std::string::npos && nameEnd + 2 < stat.size() && stat[nameEnd + 2] == 'S';
        break;
    }
    closedir(dir);
    return asleep;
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

// A client that clears `bits` of its event-flag word over and over, so taking the wakes meant
// for the worker: one thread per CPU (two at least), so that whenever the woken worker looks at
// the word, a clearing thread has just cleared it. True once every thread has run.
inline bool clearBitsOnEveryCpu(LoopingThreads& client, std::atomic<uint32_t>* word,
                                uint32_t bits) {
    const unsigned clearers = std::max(2u, std::thread::hardware_concurrency());
    auto clearing = std::make_shared<std::atomic<unsigned>>(0);
    for (unsigned i = 0; i < clearers; i++) {
        client.run([word, bits, clearing, counted = false]() mutable {
            word->fetch_and(~bits);
            if (!counted) {
                counted = true;
                (*clearing)++;
            }
        });
    }
    return eventually([&] { return clearing->load() == clearers; });
}

// Runs `ending` on a thread of its own, gives the client `clientGoesOn` to hold it, then stops
// the client. What the ending reported ("" when it went well), or a message when it did not
// return within 5 s after the client stopped.
inline std::string endBesideClient(
    LoopingThreads& client, std::function<std::string()> ending,
    std::chrono::milliseconds clientGoesOn = std::chrono::milliseconds(300)) {
    std::future<std::string> ended = onItsOwnThread(std::move(ending));
    ended.wait_for(clientGoesOn);
    client.stop();
    if (!readyWithinSeconds(ended, 5)) return "did not return in 5 s after the client stopped";
    return ended.get();
}

// The voluntary context switches so far of this process's threads named `name`, summed; -1 when
// none has that name. A thread asleep until something happens adds none while nothing does; one
// that wakes on a timer adds one each time.
inline long voluntaryContextSwitches(const std::string& name) {
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return -1;
    long switches = -1;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const std::string task = std::string("/proc/self/task/") + entry->d_name;
        std::string comm;
        std::getline(std::ifstream(task + "/comm"), comm);
        if (comm != name) continue;
        std::ifstream status(task + "/status");
        for (std::string line; std::getline(status, line);) {
            constexpr char kField[] = "voluntary_ctxt_switches:";
            if (line.rfind(kField, 0) == 0) {
                switches = std::max(switches, 0L) + std::stol(line.substr(sizeof(kField) - 1));
                break;
            }
        }
    }
    closedir(dir);
    return switches;
}

}  // namespace platform::test
