// A small program that guards pretend work with InterruptCancellation, for
// the tests that send it real signals.
//   interrupt_probe            stops its work when cancelled
//   interrupt_probe linger     keeps working after the cancellation, so that
//                              only a second signal can end it
//   interrupt_probe nohup      as without a mode, started as nohup starts a
//                              program: with hangups ignored
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "AurenCore/Concurrency/InterruptCancellation.hpp"

int main(int argc, char** argv) {
    const bool linger = argc > 1 && std::strcmp(argv[1], "linger") == 0;
    if (argc > 1 && std::strcmp(argv[1], "nohup") == 0) std::signal(SIGHUP, SIG_IGN);
    std::mutex mutex;
    std::condition_variable changed;
    bool cancelled = false;

    auren::InterruptCancellation interrupts(
        [] {
            const char notice[] = "Stopping; press Ctrl-C again to quit at once.\n";
            [[maybe_unused]] auto n = ::write(STDERR_FILENO, notice, sizeof notice - 1);
        },
        [&] {
            std::lock_guard lock(mutex);
            cancelled = true;
            changed.notify_all();
        });

    std::printf("ready\n");
    std::fflush(stdout);
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return cancelled; });
        if (linger) changed.wait_for(lock, std::chrono::seconds(30), [] { return false; });
    }
    interrupts.restore();
    if (const auto signal = interrupts.signal()) return auren::InterruptLatch::exitCode(*signal);
    return 0;
}
