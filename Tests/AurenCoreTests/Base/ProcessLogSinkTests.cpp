#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/ProcessLogSink.hpp"
#include "Support/EnvironmentScope.hpp"

namespace auren {
namespace ProcessLogSinkTests {

// Keeps the messages it is given, and logs a line of its own while it
// writes, as a sink whose file write fails does.
class KeepingSink final : public ProcessLogSink {
public:
    void write(const LogLine& line) noexcept override {
        {
            const std::lock_guard lock(mutex_);
            messages_.push_back(line.category + ": " + line.message);
        }
        Log("storage").error("Cannot append to %{private}s", {"the log"});
    }
    std::vector<std::string> messages() const {
        const std::lock_guard lock(mutex_);
        return messages_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> messages_;
};

// Each bound sink gets each line once, whatever order the bindings end in;
// what a sink logs while it writes reaches no sink, and a thread's
// LogCapture keeps its lines from every sink.
TEST(ProcessLogSink, EveryBoundSinkGetsEachLineOnceButNotItsOwnLines) {
    const testsupport::EnvironmentScope quiet("AUREN_LOG", std::nullopt);
    const Log log("recorder");
    const auto first = std::make_shared<KeepingSink>();
    const auto second = std::make_shared<KeepingSink>();
    {
        auto firstBinding = std::make_unique<ProcessLogSink::Binding>(first);
        const ProcessLogSink::Binding secondBinding(second);
        log.notice("Session %{public}s started recording", {"S1"});
        {
            const LogCapture capture;
            log.notice("Session %{public}s: captured", {"S1"});
            EXPECT_EQ(capture.messages("recorder"), std::vector<std::string>{"Session S1: captured"});
        }
        firstBinding.reset();
        log.notice("Session %{public}s stopped capture", {"S1"});
    }
    log.notice("Session %{public}s: after", {"S1"});
    EXPECT_EQ(first->messages(), std::vector<std::string>{"recorder: Session S1 started recording"});
    EXPECT_EQ(second->messages(), (std::vector<std::string>{"recorder: Session S1 started recording",
                                                            "recorder: Session S1 stopped capture"}));
}

// Lines logged on several threads at once reach the bound sink one at a
// time, each once, while a second binding is made and ended beside them.
TEST(ProcessLogSink, LinesFromManyThreadsReachTheSinkOnceEach) {
    const testsupport::EnvironmentScope quiet("AUREN_LOG", std::nullopt);
    const auto kept = std::make_shared<KeepingSink>();
    const ProcessLogSink::Binding binding(kept);
    constexpr int threads = 4;
    constexpr int lines = 50;
    {
        std::vector<std::jthread> loggers;
        for (int t = 0; t < threads; ++t) {
            loggers.emplace_back([t] {
                const Log log("recorder");
                for (int i = 0; i < lines; ++i) log.notice("line %{public}s", {std::to_string(t * lines + i)});
            });
        }
        for (int i = 0; i < 20; ++i) {
            const ProcessLogSink::Binding passing(std::make_shared<KeepingSink>());
        }
    }
    auto messages = kept->messages();
    std::sort(messages.begin(), messages.end());
    std::vector<std::string> expected;
    for (int n = 0; n < threads * lines; ++n) expected.push_back("recorder: line " + std::to_string(n));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(messages, expected);
}

}  // namespace ProcessLogSinkTests
}  // namespace auren
