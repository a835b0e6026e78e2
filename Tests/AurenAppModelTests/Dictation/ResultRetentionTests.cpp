/*
 * Replays short sequences of begin, conclude and discard on a fresh retention and compares what
 * each conclude reported, what is kept and whether a result is still awaited. A result counts only
 * after a begin, and each begin covers a single conclude. An empty result never displaces a kept
 * one.
 */
#include "AurenAppModel/Dictation/ResultRetention.hpp"

#include <gtest/gtest.h>

namespace auren { namespace ResultRetentionTests {

using Conclusion = ResultRetention::Conclusion;

// One step of a sequence: begin, discard, or conclude with a result.
struct Step {
    enum class Call { begin, conclude, discard } call;
    // Used by conclude only; the other two steps leave it empty.
    DictationResult result{};
};

Step begin() { return {Step::Call::begin}; }
Step discard() { return {Step::Call::discard}; }
Step conclude(std::string text, std::string original = "") {
    return {Step::Call::conclude, DictationResult{std::move(text), std::move(original)}};
}

TEST(ResultRetention, KeepsTheLastNonEmptyAwaitedResult) {
    struct Case {
        std::string name;
        std::vector<Step> steps;
        std::vector<Conclusion> conclusions;
        DictationResult kept;
        bool awaiting;
    };
    // Text of only white space is empty: " \n" with "\t" keeps "One", while " " with the original
    // "uh" replaces. A begin still waits after a discard, as the awaiting flag of that case shows.
    const std::vector<Case> cases = {
        {"nothing yet", {}, {}, {}, false},
        {"a result not awaited is ignored", {conclude("Hello")}, {Conclusion::nothing}, {}, false},
        {"an awaited result is kept", {begin(), conclude("Hello.", "hello")}, {Conclusion::replaced},
         {"Hello.", "hello"}, false},
        {"only the original counts as a result", {begin(), conclude(" ", "uh")}, {Conclusion::replaced}, {" ", "uh"},
         false},
        {"an empty result keeps the previous one",
         {begin(), conclude("One"), begin(), conclude(" \n", "\t")},
         {Conclusion::replaced, Conclusion::keptPrevious}, {"One", ""}, false},
        {"an empty result with nothing kept", {begin(), conclude("")}, {Conclusion::nothing}, {}, false},
        {"a second result without a new begin is ignored",
         {begin(), conclude("One"), conclude("Two")}, {Conclusion::replaced, Conclusion::nothing}, {"One", ""},
         false},
        {"a newer result replaces the kept one", {begin(), conclude("One"), begin(), conclude("Two")},
         {Conclusion::replaced, Conclusion::replaced}, {"Two", ""}, false},
        {"discard empties the kept result and leaves awaiting", {begin(), conclude("One"), begin(), discard()},
         {Conclusion::replaced}, {}, true},
        {"after a discard an empty result finds nothing kept",
         {begin(), conclude("One"), discard(), begin(), conclude("")},
         {Conclusion::replaced, Conclusion::nothing}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResultRetention retention;
        std::vector<Conclusion> conclusions;
        for (const Step& step : c.steps) {
            switch (step.call) {
            case Step::Call::begin: retention.begin(); break;
            case Step::Call::discard: retention.discard(); break;
            // Only this call reports something, so the conclusions can be fewer than the steps:
            // begin, conclude, begin, discard gives one.
            case Step::Call::conclude: conclusions.push_back(retention.conclude(step.result)); break;
            }
        }
        EXPECT_EQ(conclusions, c.conclusions);
        // Checked after the last step only; the conclusions cover the steps in between.
        EXPECT_EQ(retention.kept(), c.kept);
        EXPECT_EQ(retention.awaiting(), c.awaiting);
    }
}

}}  // namespace auren::ResultRetentionTests
