/*
 * Replays short histories of stream events on a PulseTimerSlack and checks the one slack value
 * that remains at the end. Each table row lists events that become calls to starting, settled and
 * gone in that order, after which slack() is compared with the expected duration. The rows fix the
 * rule that a stream still starting forces zero, and that otherwise the smallest nonzero slack of
 * the settled streams counts.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "AurenAudio/Capture/PulseTimerSlack.hpp"

namespace auren {
namespace PulseTimerSlackTests {

using namespace std::chrono_literals;

enum class Step { starting, settled, gone };

// The stream number indexes the three-element array in the test, so it must stay within 0 to 2.
// The slack is read only for a settled event.
struct Event {
    Step step;
    int stream;
    std::chrono::nanoseconds slack{0};
};

struct Case {
    std::string name;
    std::vector<Event> events;
    std::chrono::nanoseconds expected;
};

TEST(PulseTimerSlack, KeepsTimeWhileAnyStreamStartsElseTheLeastASettledStreamAllows) {
    // In "the least of two", stream 2 starting drops the 500 ms to zero, and its settling at 100
    // ms gives min(500, 100) = 100 ms. A settled slack of zero means no limit, so 500 ms beside 0
    // stays 500 ms.
    const std::vector<Case> cases = {
        {"no stream", {}, 0ns},
        {"one starting", {{Step::starting, 1}}, 0ns},
        {"one settled", {{Step::starting, 1}, {Step::settled, 1, 500ms}}, 500ms},
        {"a second starts after the first settled",
         {{Step::starting, 1}, {Step::settled, 1, 500ms}, {Step::starting, 2}},
         0ns},
        {"the first settles while the second starts",
         {{Step::starting, 1}, {Step::starting, 2}, {Step::settled, 1, 500ms}},
         0ns},
        {"both settled",
         {{Step::starting, 1}, {Step::starting, 2}, {Step::settled, 1, 500ms}, {Step::settled, 2, 500ms}},
         500ms},
        {"the least of two",
         {{Step::starting, 1}, {Step::settled, 1, 500ms}, {Step::starting, 2}, {Step::settled, 2, 100ms}},
         100ms},
        {"a settled stream without steady buffers limits nothing",
         {{Step::starting, 1}, {Step::settled, 1, 500ms}, {Step::starting, 2}, {Step::settled, 2, 0ns}},
         500ms},
        {"only streams without steady buffers", {{Step::starting, 1}, {Step::settled, 1, 0ns}}, 0ns},
        {"a starting stream stops",
         {{Step::starting, 1}, {Step::settled, 1, 500ms}, {Step::starting, 2}, {Step::gone, 2}},
         500ms},
        {"the settled stream stops", {{Step::starting, 1}, {Step::settled, 1, 500ms}, {Step::gone, 1}}, 0ns},
        {"a settled stream starts again",
         {{Step::starting, 1}, {Step::settled, 1, 500ms}, {Step::gone, 1}, {Step::starting, 1}},
         0ns},
        {"a stream gone twice", {{Step::starting, 1}, {Step::gone, 1}, {Step::gone, 1}}, 0ns},
    };
    for (const auto& test : cases) {
        // Stream identities as the connection sees them: addresses.
        int streams[3] = {};
        // A new object for each row, so no stream is carried over from the row before.
        PulseTimerSlack slack;
        for (const auto& event : test.events) {
            const void* stream = &streams[event.stream];
            switch (event.step) {
                case Step::starting: slack.starting(stream); break;
                case Step::settled: slack.settled(stream, event.slack); break;
                case Step::gone: slack.gone(stream); break;
            }
        }
        EXPECT_EQ(slack.slack(), test.expected) << test.name;
    }
}

}  // namespace PulseTimerSlackTests
}  // namespace auren
