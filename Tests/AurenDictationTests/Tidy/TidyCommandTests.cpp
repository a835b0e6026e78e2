/*
 * Runs TidyCommand::run over a TextTidier whose model is a lookup table, so the tidied text, the
 * parts and the changes can be stated exactly. A text missing from the table makes the model
 * throw, which is how one part of a run is made to fail while its neighbours succeed. Other tests
 * build an Outcome by hand to check what it derives from its parts, and send it through JSON and
 * back. The engine values are checked on their own, since the JSON stores them by their raw names.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenDictation/Tidy/TidyCommand.hpp"

namespace auren {
namespace TidyCommandTests {

using namespace std::chrono_literals;
using Part = TextTidier::Part;
using TidyCommand::Engine;
using TidyCommand::Outcome;

// A model that answers each part's text from a table, and fails on a text
// the table does not hold.
ModelFunction answering(std::map<std::string, std::string> replies) {
    // The closure owns the table, so the function can outlive the call that made it. It ignores
    // the stop token: a cancellation seen in a test comes from the code around the model.
    return [replies = std::move(replies)](const std::string&, const std::string& prompt, std::stop_token) {
        // Drops the first six characters without looking at them, so the lookup works only while
        // the prompt is this heading followed by the bare text of the part. A prompt of another
        // form would miss the table and look like a failing model.
        const std::string text = prompt.substr(std::string("Text:\n").size());
        const auto found = replies.find(text);
        if (found == replies.end()) throw std::runtime_error("no reply");
        return found->second;
    };
}

TEST(TidyCommand, RunMeasuresTheChangesFromTheInputToTheTidiedText) {
    const TextTidier tidier(600, 10s, answering({{"so um we ship it on friday", "So we ship it on Friday."}}));
    std::vector<std::pair<int, int>> progress;
    const auto outcome = TidyCommand::run("so um we ship it on friday", Engine::qwen, tidier,
                                          [&](int done, int count) { progress.emplace_back(done, count); });
    EXPECT_EQ(outcome.engine, Engine::qwen);
    EXPECT_EQ(outcome.text, "So we ship it on Friday.");
    // The change is a place in the new text, a length there and the removed word: "um" stood after
    // "So", so it sits at 2 with length 0. The capitals and the full stop are not counted as
    // changes.
    EXPECT_EQ(outcome.changes, (std::vector<WordChanges::Change>{{2, 0, "um"}}));
    ASSERT_EQ(outcome.parts.size(), 1u);
    EXPECT_EQ(outcome.parts[0].text, "So we ship it on Friday.");
    EXPECT_FALSE(outcome.nothingTidied());
    // Progress is reported once before the only part is done and once after it, hence 0 of 1, then
    // 1 of 1.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}}));
}

TEST(TidyCommand, OnlyLineBreaksChangedGiveNoChangesButTheNewText) {
    const TextTidier tidier(600, 10s, answering({{"one two three\nfour five six", "One two three four five six."}}));
    const auto outcome = TidyCommand::run("one two three\nfour five six", Engine::apple, tidier, nullptr);
    // The words are compared without regard to the line break, the capital or the full stop, so a
    // text that differs can still have no changes. A caller must compare the texts to learn
    // whether anything is new.
    EXPECT_TRUE(outcome.changes.empty());
    EXPECT_EQ(outcome.text, "One two three four five six.");
    ASSERT_EQ(outcome.parts.size(), 1u);
    EXPECT_EQ(outcome.parts[0].text, "One two three four five six.");
    EXPECT_EQ(outcome.parts[0].kept, std::nullopt);
}

TEST(TidyCommand, ATidierErrorEndsTheRun) {
    // With an empty table the model could only throw runtime_error, which a run turns into a kept
    // part. The CancellationError expected below must therefore get past that handling.
    const TextTidier tidier(600, 10s, answering({}));
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(TidyCommand::run("a b c", Engine::apple, tidier, nullptr, stop.get_token()), CancellationError);
}

TEST(TidyCommand, KeptPartsAndNothingTidied) {
    const Part tidied{"a", "A.", " ", std::nullopt};
    // A part counts as kept when its last field holds a reason; its text then equals what went in.
    const Part kept{"b", "b", " ", "the model gave no answer"};
    struct Case {
        std::vector<Part> parts;
        std::vector<Part> keptParts;
        bool nothingTidied;
    };
    // Kept parts come back in order with duplicates intact. Having no parts at all counts as
    // nothing tidied, while one tidied part among kept ones is enough to make it false.
    const std::vector<Case> cases{
        {{tidied, kept, tidied}, {kept}, false},
        {{kept, kept}, {kept, kept}, true},
        {{}, {}, true},
        {{tidied}, {}, false},
    };
    for (const auto& c : cases) {
        // The cases have 3, 2, 0 and 1 parts, so the size alone tells which one failed.
        SCOPED_TRACE(c.parts.size());
        const Outcome outcome{Engine::apple, "", c.parts, {}};
        EXPECT_EQ(outcome.keptParts(), c.keptParts);
        EXPECT_EQ(outcome.nothingTidied(), c.nothingTidied);
    }

    // Three parts of which the model fails on the second.
    const TextTidier tidier(2, 10s, answering({{"one two.", "One two."}, {"five six.", "Five six."}}));
    // The tidier's limit of 2 splits the six words into three sentences of two words. "three
    // four." is not in the table, so the model throws for it, yet the run goes on to the third
    // part.
    const auto outcome = TidyCommand::run("one two. three four. five six.", Engine::apple, tidier, nullptr);
    ASSERT_EQ(outcome.parts.size(), 3u);
    // Stops the test here if the count is wrong, because the next line indexes the first element.
    ASSERT_EQ(outcome.keptParts().size(), 1u);
    EXPECT_EQ(outcome.keptParts()[0].original, "three four.");
    EXPECT_FALSE(outcome.nothingTidied());
    EXPECT_TRUE(TidyCommand::run("", Engine::apple, tidier, nullptr).nothingTidied());
}

TEST(TidyCommand, EnginesAreTheirRawValues) {
    EXPECT_EQ(rawValue(Engine::apple), "apple");
    EXPECT_EQ(rawValue(Engine::qwen), "qwen");
    EXPECT_EQ(allCases<Engine>().size(), 2u);
    EXPECT_EQ(allCases<Engine>()[0].value, Engine::apple);
    EXPECT_EQ(fromRawValue<Engine>("qwen"), Engine::qwen);
    // Matching is by exact case, and an unknown name gives an empty optional instead of an
    // exception.
    EXPECT_EQ(fromRawValue<Engine>("Apple"), std::nullopt);
}

TEST(TidyCommand, OutcomeJSONSortsKeysAndLeavesOutAnAbsentKept) {
    const Outcome outcome{Engine::qwen,
                          "Hi there.",
                          {{"hi", "Hi.", " ", std::nullopt}, {"there", "there", "", "the model took too long"}},
                          {{0, 3, "hi"}}};
    const std::string json = AurenJSON::encode(outcome, false);
    // Keys are in alphabetical order inside the nested objects too, whatever the order of the
    // fields. The first part has no "kept" key at all rather than a null, and the round trip below
    // shows that its absence reads back as no reason.
    EXPECT_EQ(json,
              R"({"changes":[{"length":3,"location":0,"removed":"hi"}],"engine":"qwen","parts":[)"
              R"({"original":"hi","separator":" ","text":"Hi."},)"
              R"({"kept":"the model took too long","original":"there","separator":"","text":"there"}],)"
              R"("text":"Hi there."})");
    EXPECT_EQ(AurenJSON::decode<Outcome>(json), outcome);
}

TEST(TidyCommand, DecodingNeedsEveryKeyAndAKnownEngine) {
    // The keys are unsorted here: reading does not depend on the order that writing produces.
    EXPECT_EQ(AurenJSON::decode<Outcome>(R"({"engine":"apple","text":"","parts":[],"changes":[]})"),
              (Outcome{Engine::apple, "", {}, {}}));
    // Two wrong engine names, then four objects that each lack one top-level key, then a part
    // without its separator. That part also lacks "kept", which alone would be accepted.
    const std::vector<std::string> refused{
        R"({"engine":"Apple","text":"","parts":[],"changes":[]})",
        R"({"engine":"llama","text":"","parts":[],"changes":[]})",
        R"({"text":"","parts":[],"changes":[]})",
        R"({"engine":"apple","parts":[],"changes":[]})",
        R"({"engine":"apple","text":"","changes":[]})",
        R"({"engine":"apple","text":"","parts":[]})",
        R"({"engine":"apple","text":"","parts":[{"original":"a","text":"a"}],"changes":[]})",
    };
    for (const auto& json : refused) {
        SCOPED_TRACE(json);
        EXPECT_ANY_THROW(AurenJSON::decode<Outcome>(json));
    }
}

}  // namespace TidyCommandTests
}  // namespace auren
