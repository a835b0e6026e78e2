/*
 * Wraps a fake speech session in the counting one and checks that appended audio is reported in
 * seconds, while results, errors and cancellation pass straight through. The seconds are handed to
 * a callback after the wrapped session has taken the frame, so a refused frame must leave no
 * count. The callback may also be null.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenMeeting/Finishing/PostProcessing/Languages/CountingSpeechSession.hpp"
#include "LiveSpeechFakes.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace CountingSpeechSessionTests {

using namespace auren::testsupport;

TEST(CountingSpeechSession, CountsTheSecondsOfEveryFrameTheWrappedSessionTook) {
    struct Case {
        const char* name;
        std::optional<std::string> appendError;
        std::vector<double> fed;
    };
    const std::vector<Case> cases{
        {"taken frames count their duration, whatever their rate and channels", std::nullopt, {0.5, 0.25}},
        {"a refused frame passes the error on and counts nothing", "The speech session is busy.", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto base = std::make_shared<FakeSpeechSession>([](const TranscriptUpdate&) {});
        // Set before any frame is appended; when it holds a message, the wrapped session refuses
        // the frame with that error.
        base->appendError = c.appendError;
        std::vector<double> fed;
        CountingSpeechSession counting(base, [&](double seconds) { fed.push_back(seconds); });
        const std::string error = thrownMessage([&] {
            // 8000 samples at 16000 a second in one channel last 0.5 s. When this append throws,
            // the second one is not reached.
            counting.append(PCMFrame(std::vector<float>(8000), 16000, 1, 0));
            // The samples of both channels are counted together, so 2 * 11025 samples are 11025
            // per channel, and at 44100 a second that is 0.25 s. Forgetting the channels would
            // give 0.5.
            counting.append(PCMFrame(std::vector<float>(2 * 11025), 44100, 2, 0.5));
        });
        EXPECT_EQ(error, c.appendError.value_or("no error"));
        EXPECT_EQ(fed, c.fed);
    }
}

TEST(CountingSpeechSession, FinishAndCancelReachTheWrappedSession) {
    auto base = std::make_shared<FakeSpeechSession>([](const TranscriptUpdate&) {});
    base->finishResult = {segment("s1", 0, 1, "hello")};
    CountingSpeechSession counting(base, nullptr);
    counting.append(PCMFrame(std::vector<float>(160), 16000, 1, 0));  // no counter: nothing to call
    EXPECT_EQ(counting.finish(), base->finishResult);
    EXPECT_EQ(base->finishCalls(), 1);
    counting.cancel();
    // The second cancel is passed on as well: the wrapper does not remember the first, so the
    // wrapped session counts two.
    counting.cancel();
    EXPECT_EQ(base->cancels(), 2);
    EXPECT_EQ(counting.base(), base);
}

}  // namespace CountingSpeechSessionTests
}  // namespace auren
