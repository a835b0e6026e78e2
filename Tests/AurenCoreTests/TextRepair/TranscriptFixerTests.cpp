#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "AurenCore/TextRepair/HeardAsJudge.hpp"
#include "AurenCore/TextRepair/TranscriptFixer.hpp"

namespace auren {
namespace TranscriptFixerTests {

using namespace std::chrono_literals;
using Outcome = TranscriptFixer::Outcome;
using Result = TranscriptFixer::Result;

// A fake model: the fix call gets `reply`, a heard-as question `answer`;
// every call is recorded.
struct FakeModel {
    explicit FakeModel(std::string reply, std::string answer = "keep")
        : reply(std::move(reply)), answer(std::move(answer)) {}
    std::string reply;
    std::string answer;
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> calls;

    // The lambda keeps a pointer to this fake, so the fake has to outlive the calls made through
    // it, a late one included. The lock covers the append, because the fixer may call from a
    // thread other than the test's.
    ModelFunction function() {
        return [this](const std::string& instructions, const std::string& prompt, std::stop_token) {
            std::lock_guard lock(mutex);
            calls.emplace_back(instructions, prompt);
            // The instructions text is the sole mark of a heard-as question; a fix call, whatever
            // corrections it lists, falls through to `reply`.
            return instructions == HeardAsJudge::instructions ? answer : reply;
        };
    }
    std::size_t questions() {
        std::lock_guard lock(mutex);
        return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), [](const auto& call) {
            return call.first == HeardAsJudge::instructions;
        }));
    }
};

// The ten seconds are far more than a fake needs, so a test that wants a time-out lowers `timeout`
// on the returned fixer. `corrections` are the taught ones listed in the instructions, while
// `heardAs` pairs lead to separate questions.
TranscriptFixer fixer(ModelFunction model, std::vector<Correction> corrections = {},
                      std::vector<Correction> heardAs = {}) {
    return TranscriptFixer{.corrections = CorrectionList(corrections),
                           .heardAs = std::move(heardAs),
                           .referenceBudget = 1000,
                           .timeout = 10s,
                           .language = std::string("en"),
                           .model = std::move(model)};
}

// Joins with single spaces and none at the ends, so words(3) is "word word word" and the word
// count is exactly `count`; zero gives an empty string.
std::string words(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += i ? " word" : "word";
    return out;
}

// The limit is inclusive: 600 words still reach the model, 601 do not. A skipped text comes back
// as it was, white space included.
TEST(TranscriptFixer, SkipsTextsWithoutWordsOrTooMany) {
    FakeModel model("x");
    EXPECT_EQ(fixer(model.function()).fix("  \n", true), (Result{"  \n", Outcome::skipped, {}}));
    EXPECT_EQ(fixer(model.function()).fix(words(601), true).outcome, Outcome::skipped);
    // Has to come before the 600-word fix, which records a call of its own; the size of 1 checked
    // afterwards then belongs to that fix alone.
    EXPECT_TRUE(model.calls.empty());
    EXPECT_NE(fixer(model.function()).fix(words(600), true).outcome, Outcome::skipped);
    EXPECT_EQ(model.calls.size(), 1u);
}

TEST(TranscriptFixer, AcceptedReplyKeepsTheSurroundingSpaces) {
    // The reply repeats the "Text: " label that the prompt carries. The label is dropped, and the
    // two spaces on both sides, which the model did not see, are put back around the answer.
    FakeModel model("Text: I have a dog.");
    EXPECT_EQ(fixer(model.function()).fix("  I have a dog  ", true), (Result{"  I have a dog.  ", Outcome::fixed, {}}));
    ASSERT_EQ(model.calls.size(), 1u);
    EXPECT_EQ(model.calls[0].first, TranscriptFixer::instructions({}));
    EXPECT_EQ(model.calls[0].second, "Text: I have a dog");
}

TEST(TranscriptFixer, OutcomesOfTheModelCall) {
    // An exception from the model does not leave `fix`: it turns into the outcome `failed` with
    // the original text.
    const auto throwing = [](const std::string&, const std::string&, std::stop_token) -> std::string {
        throw std::runtime_error("no model");
    };
    EXPECT_EQ(fixer(throwing).fix("I have a dog", true), (Result{"I have a dog", Outcome::failed, {}}));

    // The lost call may run on after `fix` returned, or never reach the
    // model at all when the time is up before it does: it owns what it uses.
    const auto late = [](const std::string&, const std::string&, std::stop_token token) {
        while (!token.stop_requested()) std::this_thread::sleep_for(1ms);
        // This would be an acceptable fix had it come in time, so the unchanged text below shows
        // that a late reply is dropped. The loop above ends on a stop request alone, so the call
        // finishes just when the fixer asks it to stop.
        return std::string("I have a dog.");
    };
    auto slow = fixer(late);
    slow.timeout = 20ms;
    EXPECT_EQ(slow.fix("I have a dog", true), (Result{"I have a dog", Outcome::timedOut, {}}));

    FakeModel same("I have a dog");
    EXPECT_EQ(fixer(same.function()).fix("I have a dog", true).outcome, Outcome::unchanged);
    // Four words became five, which the guard refuses; the speaker's text is kept and the reason
    // is reported beside the outcome.
    FakeModel longer("I have a big dog");
    EXPECT_EQ(fixer(longer.function()).fix("I have a dog", true),
              (Result{"I have a dog", Outcome::rejected, AIFixGuard::Rejection::wordCountChanged}));
}

TEST(TranscriptFixer, TaughtCorrectionsAreListedNewestFirst) {
    FakeModel model("x");
    // "unsaid" does not occur in the text, so its pair is left out of the instructions. The other
    // two come out in reverse, "adn" before "teh", because the end of the list holds the newest.
    fixer(model.function(), {{"teh", "the"}, {"adn", "and"}, {"unsaid", "never"}}).fix("teh cat adn dog", true);
    ASSERT_FALSE(model.calls.empty());
    EXPECT_EQ(model.calls[0].first, TranscriptFixer::instructions({}) +
                                        "\nCorrections the speaker has taught (heard -> meant). Use the meant "
                                        "spelling only where the heard words appear:\nadn -> and\nteh -> the");
}

TEST(TranscriptFixer, HeardAsQuestions) {
    // "x y z" has three words against five, so the fix reply is rejected. The heard-as answers
    // stand on their own, which is why the result is `fixed` and carries a rejection at once. Five
    // places match but three are asked about, so the last two stay "cube".
    FakeModel model("x y z", "Kubernetes");
    const auto result = fixer(model.function(), {}, {{"cube", "Kubernetes"}}).fix(" cube cube cube cube cube ", true);
    EXPECT_EQ(model.questions(), 3u);
    EXPECT_EQ(result.text, " Kubernetes Kubernetes Kubernetes cube cube ");
    EXPECT_EQ(result.outcome, Outcome::fixed);
    EXPECT_EQ(result.rejection, AIFixGuard::Rejection::wordCountChanged);

    // A heard-as form inside a taught correction's meant text is never asked about.
    EXPECT_TRUE(TranscriptFixer::heardAsPlaces("deploy the cube farm", {{"cube", "Kubernetes"}},
                                               {{"q farm", "cube farm"}})
                    .empty());
    // The same correction does not shield "cube" here, because the text lacks the whole phrase
    // "cube farm".
    EXPECT_EQ(TranscriptFixer::heardAsPlaces("cube here", {{"cube", "Kubernetes"}}, {{"q farm", "cube farm"}}).size(), 1u);
}

TEST(TranscriptFixer, WritingHelpers) {
    // Without a second part, or with nothing but white space in both, there is no final text.
    // Otherwise the parts are joined and trimmed at the end: "Hello " and "world " give "Hello
    // world".
    EXPECT_EQ(AIFixTranscript::final("Hello ", std::nullopt), std::nullopt);
    EXPECT_EQ(AIFixTranscript::final("Hello ", std::string("world ")), "Hello world");
    EXPECT_EQ(AIFixTranscript::final(" ", std::string("\n")), std::nullopt);
    // The failed write swaps its own stretch inside the text, so the leading space and " def"
    // survive. A fixed text goes first when there is one, and a stretch that is not found changes
    // nothing.
    EXPECT_EQ(AIFixUnwritten::attempted(" abc def", std::nullopt, AIFixUnwritten::FailedWrite{"abc", "ABC"}), " ABC def");
    EXPECT_EQ(AIFixUnwritten::attempted(" abc def", std::string("fixed"), std::nullopt), "fixed");
    EXPECT_EQ(AIFixUnwritten::attempted(" abc def", std::nullopt, AIFixUnwritten::FailedWrite{"xyz", "X"}), " abc def");
    // An empty heard text gives nothing, and neither do two pairs that are equal within
    // themselves. A difference in the first pair is enough to return "h".
    EXPECT_EQ(AIFixOriginal::heard("", "a", "b", "c", "d"), std::nullopt);
    EXPECT_EQ(AIFixOriginal::heard("h", "a", "a", "c", "c"), std::nullopt);
    EXPECT_EQ(AIFixOriginal::heard("h", "a", "b", "c", "c"), "h");
}

}  // namespace TranscriptFixerTests
}  // namespace auren
