#pragma once

// Helpers for tests that drive code which may hang or wake when it should not: polling with a
// bound, a misbehaving client's threads, an ending that must return beside such a client, and what
// the kernel says of a named thread (asleep, how often it woke). Every wait is bounded by
// kReturnBound (Bounded.h), so a hang fails the test instead of holding it.

#include <dirent.h>
#include <platform/testing/Bounded.h>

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

// Polls `condition` until it holds; false once kReturnBound has passed, so a test that waits for
// something that never comes fails instead of hanging.
template <typename Condition>
bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + kReturnBound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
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
// the client. What the ending reported ("" when it went well); an ending that does not return
// within kReturnBound after the client stopped gives the test up (Bounded.h).
inline std::string endBesideClient(
    LoopingThreads& client, std::function<std::string()> ending,
    std::chrono::milliseconds clientGoesOn = std::chrono::milliseconds(300)) {
    std::promise<std::string> returned;
    std::future<std::string> ended = returned.get_future();
    std::thread ender([&] { returned.set_value(ending()); });
    ended.wait_for(clientGoesOn);
    client.stop();
    if (ended.wait_for(kReturnBound) != std::future_status::ready) {
        giveUp("the ending beside the client, after the client stopped", kReturnBound);
    }
    ender.join();
    return ended.get();
}

// Calls visit(taskFolder) for each thread of this process named `name` (its /proc/self/task
// entry).
template <typename Visit>
void forEachThreadNamed(const std::string& name, Visit visit) {
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const std::string task = std::string("/proc/self/task/") + entry->d_name;
        std::string comm;
        std::getline(std::ifstream(task + "/comm"), comm);
        if (comm == name) visit(task);
    }
    closedir(dir);
}

// Whether the threads of this process named `name` are all asleep (state S in their stat lines: a
// futex, a condition variable, a poll), and there is one: a worker that an earlier failed case
// left stuck sleeps too, so it cannot stand in for this case's worker.
inline bool threadAsleep(const std::string& name) {
    bool found = false;
    bool allAsleep = true;
    forEachThreadNamed(name, [&](const std::string& task) {
        found = true;
        std::string stat;
        std::getline(std::ifstream(task + "/stat"), stat);
        // The state follows the name, which is in parentheses and may hold spaces.
        const size_t nameEnd = stat.rfind(')');
        allAsleep = allAsleep && nameEnd != std::string::npos && nameEnd + 2 < stat.size() &&
                    stat[nameEnd + 2] == 'S';
    });
    return found && allAsleep;
}

// Whether the thread of this process named `name` counts itself as the one sleeper on a queue's
// event-flag `word` (the count kept beside the word) and is asleep: once counted, a waiter blocks
// nowhere but in the futex wait on the word, so it has made its last look at the word and what a
// client writes there next lands on a sleeper.
inline bool asleepOnWord(const std::atomic<uint32_t>* word, const std::string& name) {
    return word[1].load() == 1 && threadAsleep(name);
}

// The voluntary context switches so far of this process's threads named `name`, summed; -1 when
// none has that name. A thread asleep until something happens adds none while nothing does; one
// that wakes on a timer adds one each time.
inline long voluntaryContextSwitches(const std::string& name) {
    long switches = -1;
    forEachThreadNamed(name, [&](const std::string& task) {
        std::ifstream status(task + "/status");
        for (std::string line; std::getline(status, line);) {
            constexpr char kField[] = "voluntary_ctxt_switches:";
            if (line.rfind(kField, 0) == 0) {
                switches = std::max(switches, 0L) + std::stol(line.substr(sizeof(kField) - 1));
                break;
            }
        }
    });
    return switches;
}

}  // namespace platform::test
