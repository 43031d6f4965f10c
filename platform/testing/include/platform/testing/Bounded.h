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
#include <type_traits>

namespace platform::test {

// The one bound on anything a test waits for that a lost wake-up or a hang could hold for ever.
// Generous: a deadlock guard, not a measure of speed.
inline constexpr std::chrono::seconds kReturnBound{10};

// Fails the test naming what it waited for, and ends the program at once: a call still blocked is
// a thread stuck inside the object under test that nothing can take back, and the program must not
// hang in its exit or run further tests beside that thread.
[[noreturn]] inline void giveUp(const char* waitingFor, std::chrono::seconds bound) {
    ADD_FAILURE() << "still blocked after " << bound.count() << " s, waiting for " << waitingFor;
    std::fflush(stdout);
    // Also for a program that runs no test, such as a benchmark.
    std::fprintf(stderr, "giving up on %s\n", waitingFor);
    std::fflush(stderr);
    std::_Exit(1);
}

// Runs `call` on a thread of its own and waits up to `bound` for it to return, giving up (above)
// when it does not. What the call returned.
template <typename Call>
auto returnsWithin(const char* waitingFor, Call&& call, std::chrono::seconds bound = kReturnBound)
    -> std::invoke_result_t<Call&> {
    using Result = std::invoke_result_t<Call&>;
    std::promise<Result> returned;
    std::future<Result> done = returned.get_future();
    std::thread caller([&] {
        if constexpr (std::is_void_v<Result>) {
            call();
            returned.set_value();
        } else {
            returned.set_value(call());
        }
    });
    if (done.wait_for(bound) != std::future_status::ready) giveUp(waitingFor, bound);
    caller.join();
    return done.get();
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
