// Runs pretend work through EvalInterrupt, for the tests that send it real
// signals. It prints "ready" once the work runs, then:
//   eval_interrupt_probe         the work ends when it is cancelled
//   eval_interrupt_probe finish  the work ignores the cancellation and ends
//                                when a line arrives on standard input
//   eval_interrupt_probe linger  the work ignores the cancellation for 60 s
// The process ends as a command would: 0 when the work returned, else
// "Cancelled." on standard error and EvalInterrupt's exit code.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <string>

#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Entry/EvalInterrupt.hpp"

int main(int argc, char** argv) {
    using namespace auren;
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        const int value = EvalInterrupt::run<int>([&mode](std::stop_token token) {
            Console::out("ready");
            if (mode == "finish") {
                std::string line;
                std::getline(std::cin, line);
                return 7;
            }
            std::mutex mutex;
            std::condition_variable_any changed;
            std::unique_lock lock(mutex);
            if (mode == "linger") {
                changed.wait_for(lock, std::chrono::seconds(60), [] { return false; });
                return 7;
            }
            changed.wait_for(lock, token, std::chrono::seconds(60), [] { return false; });
            if (token.stop_requested()) throw CancellationError();
            return 7;
        });
        return value == 7 ? 0 : 2;
    } catch (const CancellationError&) {
        Console::err("Cancelled.");
        return EvalInterrupt::lastExitCode();
    }
}
