#pragma once

#include <functional>
#include <optional>
#include <string>

#include "AurenCLI/Entry/Command.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"

namespace auren {

// murmel session echo-analyze <path> [--force] [--json]
//
// Finds the call's echo in a call's microphone audio and hides it from the
// speaker labels (SessionEchoAnalyzeCommand), holding the machine-wide job
// lock of the support folder. Prints the outcome's summary, or the outcome
// as JSON, and ends with its exit code; Ctrl-C stops it with the body's
// cancellation message and 128 + the signal.
class SessionEchoAnalyze final : public Command {
public:
    static constexpr const char* name = "echo-analyze";
    static constexpr const char* abstract =
        "Find the call's echo in a call's microphone audio and hide it from the speaker labels.";

    // Prints each progress text on standard error unless it repeats the one
    // printed last. Safe to call from any thread.
    class ProgressPrinter {
    public:
        using Write = std::function<void(const std::string& line)>;
        // `write` defaults to Console::err.
        explicit ProgressPrinter(Write write = {});
        void report(const std::string& text);

    private:
        Write write_;
        Mutex mutex_;
        std::optional<std::string> last_ AUREN_GUARDED_BY(mutex_);
    };

    static std::string discussion();

    void configure(CLI::App& app) override;
    void run() override;

private:
    std::string path_;
    bool force_ = false;
    bool json_ = false;
};

}  // namespace auren
