// A call that a lost wake-up would leave blocked for ever, made so that the test fails with a
// message instead of hanging to the runner's timeout. Header only: linking it brings nothing else
// into a test program.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

namespace platform::test {

// Generous: a deadlock guard, not a measure of speed.
inline constexpr std::chrono::seconds kReturnBound{10};

// Runs `call` on a thread of its own and waits up to `bound` for it to return. A call still
// blocked then is a thread stuck inside the object under test that nothing can take back: the
// test fails naming what the call waited for, and the program ends at once rather than hang in
// its exit or run further tests beside that thread.
template <typename Call>
void returnsWithin(const char* waitingFor, Call&& call, std::chrono::seconds bound = kReturnBound) {
    std::promise<void> returned;
    std::future<void> done = returned.get_future();
    std::thread caller([&] {
        call();
        returned.set_value();
    });
    if (done.wait_for(bound) != std::future_status::ready) {
        ADD_FAILURE() << "still blocked after " << bound.count() << " s, waiting for "
                      << waitingFor;
        std::fflush(stdout);
        // Also for a program that runs no test, such as a benchmark.
        std::fprintf(stderr, "giving up on %s\n", waitingFor);
        std::fflush(stderr);
        std::_Exit(1);
    }
    caller.join();
}

// Waits at most `bound` for the child `pid` to end, polling so the wait itself cannot hang; a
// child still running then is killed and reaped. False when it had to be killed or could not be
// waited for. `status` and `usage` are filled as wait4 fills them.
inline bool reapWithin(pid_t pid, std::chrono::seconds bound, int* status,
                       struct rusage* usage = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        const pid_t done = wait4(pid, status, WNOHANG, usage);
        if (done == pid) return true;
        // A signal that lands in the wait is no reason to leave the child running unreaped.
        if (done < 0 && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(pid, SIGKILL);
    wait4(pid, status, 0, usage);
    return false;
}

}  // namespace platform::test
