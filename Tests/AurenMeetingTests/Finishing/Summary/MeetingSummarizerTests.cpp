/*
 * Runs MeetingSummarizer against a scripted model and checks the requests it sends, their order,
 * and the draft, stats or failure it ends with. A Script takes two lists of steps: one for notes
 * requests, where the parts come first and condensing follows, and one for summary requests. When
 * a list runs out the script goes on with usable answers, so a test scripts just the steps it
 * cares about. A run uses up its steps, and a second run needs a new Script. Expected prompts are
 * built with the summarizer's own static functions, so these tests check what is sent and when,
 * not the wording.
 */
#include "AurenMeeting/Finishing/Summary/MeetingSummarizer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONDecodingError.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummaryModel.hpp"
#include "Support/ScriptedSummaryModel.hpp"

namespace auren {
namespace MeetingSummarizerTests {

using Script = testsupport::ScriptedSummaryModel;
using Step = Script::Step;
using Function = Script::Function;
using Failure = MeetingSummarizer::Failure;
using NoteLists = MeetingSummarizer::NoteLists;
using Strings = std::vector<std::string>;

// Requests that never time out, and requests that time out when the script
// hangs (an answer comes at once).
constexpr std::chrono::seconds patient{60};
// Each scripted hang costs a test this long in real time, so a case with two hangs waits about 400
// ms.
constexpr std::chrono::milliseconds impatient{200};

// A context of 100 tokens gives the smallest budget, 200 tokens.
constexpr std::int64_t smallContext = 100;
// Tests pass this to parts and batches to work out what a run with smallContext will do. The two
// constants have to change together, or the expected parts no longer match those of the run.
constexpr std::int64_t smallBudget = 200;

// Small enough for a single summary request, even at the small budget, so no notes are asked for.
// Both speakers are also in the list of people.
MeetingSummaryInput shortMeeting() {
    return {{{"Ana", "Let us go over the budget."}, {"Ben", "The budget is fine."}}, "en-US", 600, {"Ana", "Ben"}};
}

// `count` lines of about 150 tokens each: each is a part of its own at the
// small budget.
MeetingSummaryInput meetingOfParts(std::size_t count) {
    // Two lines would come to about 300 tokens against a budget of 200, so no two share a part.
    // The word changes with the index, which makes the prompts of neighbouring parts differ; after
    // six lines the words start again.
    MeetingSummaryInput input{{}, "en-US", 1800, {"Ana"}};
    const Strings words{"alpha", "bravo", "charlie", "delta", "echo", "foxtrot"};
    for (std::size_t index = 0; index < count; ++index) {
        std::string text;
        while (text.size() < 440) text += words[index % words.size()] + " ";
        input.lines.push_back({"Ana", text});
    }
    return input;
}

// A note of exactly `bytes` bytes that starts with `label`.
std::string noteOf(const std::string& label, std::size_t bytes) {
    // The fixed words take 23 bytes, so a label survives whole when it is at least that much
    // shorter than `bytes`. "Ana note 1" at 75 bytes is 33 bytes of text and 42 of padding. With
    // less room the resize would cut into the text and notes could become equal.
    std::string note = label + " says the budget holds ";
    while (note.size() < bytes) note += 'x';
    note.resize(bytes);
    return note;
}

// `count` distinct notes of `bytes` bytes each.
Strings notesOf(const std::string& label, std::size_t count, std::size_t bytes) {
    // The number stands before the padding, so notes of one call differ even though they have the
    // same length. Different labels keep the lists of different parts apart.
    Strings notes;
    for (std::size_t index = 0; index < count; ++index)
        notes.push_back(noteOf(label + " note " + std::to_string(index + 1), bytes));
    return notes;
}

// Spells out the transcript body expected in a summary prompt: one "speaker: text" line each, with
// a line break between lines and none at the end.
std::string linesText(const MeetingSummarizer::Part& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i > 0 ? "\n" : "") + lines[i].speaker + ": " + lines[i].text;
    return text;
}

// The prompt expected for a final request made from notes. It takes length and people from the
// same input as the run, so a mismatch points at the notes or their grouping into lists.
std::string notesSummaryPrompt(const NoteLists& notes, const MeetingSummaryInput& input) {
    return MeetingSummarizer::summaryPrompt(MeetingSummarizer::fenced(MeetingSummarizer::notesText(notes)), true,
                                            input.durationSeconds, input.people);
}

// The failure a run ends with, or none when it gives a draft.
std::optional<Failure> failureOf(const MeetingSummarizer& summarizer, const MeetingSummaryInput& input) {
    // Only Failure is turned into a value. A cancellation or another error passes through and
    // fails the test that did not expect it. The draft is dropped, so tests that look at the draft
    // or stats call summarize themselves.
    try {
        summarizer.summarize(input);
    } catch (const Failure& failure) {
        return failure;
    }
    return std::nullopt;
}

// Lets a table compare "failed with this message" and "gave a draft" in one EXPECT_EQ, with
// readable text when they differ.
std::string describe(const std::optional<Failure>& failure) { return failure ? failure->what() : "a draft"; }

// Spaces, line breaks and empty text all count as no words. The check comes before the first
// request, which the count of 0 calls shows.
TEST(MeetingSummarizer, BlankLinesEndTheRunWithoutARequest) {
    Script script;
    const MeetingSummarizer summarizer(script.model(), patient);
    const MeetingSummaryInput input{{{"Ana", "  "}, {"Ben", "\n\t"}, {"Cy", ""}}, "en-US", 60, {"Ana"}};
    const auto failure = failureOf(summarizer, input);
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, Failure::emptyTranscript());
    EXPECT_STREQ(failure->what(), "This meeting's transcript has no words to summarize.");
    EXPECT_EQ(script.calls(), 0u);
}

TEST(MeetingSummarizer, AShortMeetingIsOneRequestForACleanedDraftAndItsStatsAreJSON) {
    const MeetingSummaryDraft answer{"Title: budget review.", "Ana and Ben went over the budget.",
                                     {"- The budget is fine."}, {}, false};
    Script script({}, {Script::draft(answer)});
    MeetingSummarizer summarizer(script.model(), patient);
    // Every reading of this clock is 1.5 s after the one before. The stats below say 1.5, so the
    // run reads it exactly one step apart, at 0 and at 1.5 s; one more reading in between would
    // give 3. The counter is shared so that copies of the function keep a single count.
    auto reads = std::make_shared<int>(0);
    summarizer.now = [reads] {
        return std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(1500) * (*reads)++;
    };
    const MeetingSummaryInput input = shortMeeting();

    const auto result = summarizer.summarize(input);

    // The expected draft goes through cleaned() as well, which alone would accept any cleaning.
    // The literal title on the next line pins the effect: the "Title:" label and the full stop go,
    // and the first letter becomes a capital.
    EXPECT_EQ(result.draft, std::get<MeetingSummaryDraft>(answer.cleaned()));
    EXPECT_EQ(result.draft.title, "Budget review");
    EXPECT_FALSE(result.draft.refused);
    // A meeting summarized straight from its transcript counts as one part, though no notes were
    // asked for.
    EXPECT_EQ(AurenJSON::encode(result.stats, false), R"({"calls":1,"parts":1,"seconds":1.5,"skippedParts":0})");
    const auto requests = script.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].function, Function::summary);
    EXPECT_EQ(requests[0].instructions, MeetingSummarizer::summaryInstructions("en-US", false));
    EXPECT_EQ(requests[0].prompt,
              MeetingSummarizer::summaryPrompt(MeetingSummarizer::fenced(linesText(input.lines)), false, 600,
                                               {"Ana", "Ben"}));
}

// The struct is filled in the order parts, calls, skippedParts, seconds, while the JSON has its
// keys in alphabetical order. That is why {2, 3, 1, 0.25} is written with calls 3 first and parts
// 2 second.
TEST(MeetingSummaryStats, EveryKeyIsWrittenAndRequired) {
    const std::string full = R"({"calls":3,"parts":2,"seconds":0.25,"skippedParts":1})";
    EXPECT_EQ(AurenJSON::decode<MeetingSummaryStats>(full), (MeetingSummaryStats{2, 3, 1, 0.25}));
    EXPECT_EQ(AurenJSON::encode(MeetingSummaryStats{2, 3, 1, 0.25}, false), full);
    EXPECT_EQ(AurenJSON::encode(MeetingSummaryStats{}, false), R"({"calls":0,"parts":0,"seconds":0.0,"skippedParts":0})");
    for (const std::string key : {"parts", "calls", "skippedParts", "seconds"}) {
        SCOPED_TRACE(key);
        nlohmann::json missing = nlohmann::json::parse(full);
        missing.erase(key);
        EXPECT_THROW(AurenJSON::decode<MeetingSummaryStats>(missing.dump()), JSONDecodingError);
        // A key that is present but null is an error just like a missing one; neither falls back
        // to the default of 0.
        nlohmann::json null = nlohmann::json::parse(full);
        null[key] = nullptr;
        EXPECT_THROW(AurenJSON::decode<MeetingSummaryStats>(null.dump()), JSONDecodingError);
    }
    // A count with a fraction is an error too, not a number to be cut to 1.
    EXPECT_THROW(AurenJSON::decode<MeetingSummaryStats>(R"({"calls":3,"parts":1.5,"seconds":1,"skippedParts":1})"),
                 JSONDecodingError);
}

// The stored name is written out here, so changing the constant's value fails the test. Any other
// name is shown unchanged, and so is an empty one.
TEST(MeetingSummaryModel, TheLocalModelKeepsItsStoredNameAndIsShownAsTheLocalModel) {
    EXPECT_EQ(MeetingSummaryModel::localOnDevice, "apple-on-device");
    EXPECT_EQ(MeetingSummaryModel::displayName("apple-on-device"), "the local model");
    EXPECT_EQ(MeetingSummaryModel::displayName("qwen3-1.7b"), "qwen3-1.7b");
    EXPECT_EQ(MeetingSummaryModel::displayName(""), "");
}

// The first request is a summary of the whole transcript. When that does not fit, the run turns to
// notes on its two halves. Each half may then be cut twice more, into quarters and eighths, and
// the pieces are asked for depth first: a piece is finished before the one after it. That makes
// one summary, six notes requests and a second summary, the 8 calls in the stats.
TEST(MeetingSummarizer, AMeetingTooLargeForOneRequestIsHalvedAndAPieceStillTooLargeAfterTwoHalvingsIsSkipped) {
    const MeetingSummaryInput input{{{"Ana", "First point here. Second point here."},
                                     {"Ben", "Third point here. Fourth point here."},
                                     {"Cy", "Fifth point here. Sixth point here."},
                                     {"Di", "Seventh point here. Eighth point here."}},
                                    "en-US", 900, {}};
    // Without this the run would start with notes requests, and the script's first summary step
    // would be used at the wrong moment.
    ASSERT_EQ(MeetingSummarizer::parts(input.lines, MeetingSummarizer::budget(4096)).size(), 1u);
    // halves gives an optional that is empty when the text cannot be cut. The pieces are worked
    // out with the same function the run uses, so the expected prompts follow its choice of where
    // to cut.
    const auto halves = *MeetingSummarizer::halves(input.lines);
    const auto quarters = *MeetingSummarizer::halves(halves.first);
    const auto eighths = *MeetingSummarizer::halves(quarters.first);
    ASSERT_TRUE(MeetingSummarizer::halves(eighths.first));  // it could be cut again, but is not

    // The whole meeting, its first half and that half's first quarter do
    // not fit; neither does the first eighth, which is skipped.
    Script script({Script::contextExceeded(), Script::contextExceeded(), Script::contextExceeded(),
                   Script::notes({"The second point was agreed."}), Script::notes({"The others were heard."}),
                   Script::notes({"The second half went to money."})},
                  {Script::contextExceeded()});
    const MeetingSummarizer summarizer(script.model(4096), patient);

    const auto result = summarizer.summarize(input);

    EXPECT_EQ(script.prompts(Function::notes),
              (Strings{MeetingSummarizer::notesPrompt(halves.first, 0, 2),
                       MeetingSummarizer::notesPrompt(quarters.first, 0, 2),
                       MeetingSummarizer::notesPrompt(eighths.first, 0, 2),
                       MeetingSummarizer::notesPrompt(eighths.second, 0, 2),
                       MeetingSummarizer::notesPrompt(quarters.second, 0, 2),
                       MeetingSummarizer::notesPrompt(halves.second, 1, 2)}));
    // Quarters and eighths keep the number of the half they come from, so the model still reads
    // "Part 1 of 2" for them and not a count that changes as pieces are cut.
    EXPECT_EQ(script.prompts(Function::notes).front().rfind("Part 1 of 2 of the meeting.\n", 0), 0u);
    EXPECT_EQ(script.prompts(Function::notes).back().rfind("Part 2 of 2 of the meeting.\n", 0), 0u);
    const auto summaries = script.prompts(Function::summary);
    ASSERT_EQ(summaries.size(), 2u);
    // Notes from the pieces of one half are put together into one list, in meeting order. The
    // final prompt therefore has two lists, one for each half, although three pieces gave notes.
    EXPECT_EQ(summaries[1], notesSummaryPrompt({{"The second point was agreed.", "The others were heard."},
                                                {"The second half went to money."}},
                                               input));
    EXPECT_EQ(script.requests().back().instructions, MeetingSummarizer::summaryInstructions("en-US", true));
    EXPECT_EQ(result.draft, std::get<MeetingSummaryDraft>(Script::usableDraft().cleaned()));
    // The halves count as parts: the first eighth (skipped), the second
    // eighth, the second quarter and the second half.
    EXPECT_EQ(result.stats, (MeetingSummaryStats{4, 8, 1, result.stats.seconds}));
}

// Half of the parts may give nothing: with 2 of 4 skipped the run goes on, with 3 of 4 it fails
// before a summary request. The steps cover the ways to give nothing: no notes, notes marked as
// refused, a refused call, and a refusal among the notes.
TEST(MeetingSummarizer, PartsThatGiveNothingAreSkippedUntilMoreThanHalfOfThemGaveNothing) {
    const auto good = [](const std::string& what) { return Script::notes({"The part went over " + what + "."}); };
    const Step empty = Script::notes({});
    // The note itself reads well; the refused mark alone makes the part count as skipped.
    const Step saysItRefused = Script::notes({"The part went over dates."}, true);
    const Step refusedError = Script::refused();
    // A refusal opening, with a right single quotation mark, in any note.
    const Step sorry = Script::notes({"The part went over money.", "I\xE2\x80\x99m sorry, I cannot help with that."});
    struct Case {
        std::string name;
        std::vector<Step> notes;
        std::optional<Failure> failure;
        std::int64_t skipped;
        NoteLists kept;
    };
    const std::vector<Case> cases{
        {"two of four give nothing", {good("plans"), empty, good("risks"), saysItRefused}, std::nullopt, 2,
         {{"The part went over plans."}, {"The part went over risks."}}},
        {"a refusal opening skips its whole part", {sorry, good("plans"), good("risks"), good("costs")}, std::nullopt, 1,
         {{"The part went over plans."}, {"The part went over risks."}, {"The part went over costs."}}},
        {"three of four give nothing", {empty, good("plans"), refusedError, sorry},
         Failure::tooManyFailures("3 of 4 parts of the meeting gave no notes."), 3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Script script(c.notes, {});
        const MeetingSummarizer summarizer(script.model(smallContext), patient);
        const MeetingSummaryInput input = meetingOfParts(4);
        ASSERT_EQ(MeetingSummarizer::parts(input.lines, smallBudget).size(), 4u);
        // Each case makes just one run, since the script's steps are used up by it. A failing case
        // is done here and the others go on to the stats and the final prompt.
        if (c.failure) {
            EXPECT_EQ(describe(failureOf(summarizer, input)), describe(c.failure));
            EXPECT_TRUE(script.prompts(Function::summary).empty());
            continue;
        }
        const auto result = summarizer.summarize(input);
        // Five calls are four parts and one summary, so a skipped part is not asked for again. The
        // seconds come from the real clock and are copied from the result, which leaves the other
        // three values to be compared.
        EXPECT_EQ(result.stats, (MeetingSummaryStats{4, 5, c.skipped, result.stats.seconds}));
        EXPECT_EQ(script.prompts(Function::summary), (Strings{notesSummaryPrompt(c.kept, input)}));
    }
}

// A part that timed out is skipped, not sent again: four parts with two time-outs still make 4 + 1
// = 5 calls. The count of time-outs in a row carries over from one part to the next and on to the
// final request, and an answer sets it back. Only the final request is repeated after a time-out,
// since there is nothing to replace it with.
TEST(MeetingSummarizer, TimeOutsEndTheRunOnlyWhenTheyComeTwiceInARow) {
    const Step note = Script::notes({"The part went over plans."});
    struct Case {
        std::string name;
        MeetingSummaryInput input;
        std::vector<Step> notes;
        std::vector<Step> summary;
        std::optional<Failure> failure;
        std::size_t calls;
    };
    const std::vector<Case> cases{
        {"an answer after a time-out starts the count again", meetingOfParts(4),
         {Script::hang(), note, Script::hang(), note}, {}, std::nullopt, 5},
        {"two time-outs in a row on different parts", meetingOfParts(4), {note, Script::hang(), Script::hang()}, {},
         Failure::timedOut(), 3},
        {"a time-out on a part, then on the final request", meetingOfParts(2), {note, Script::hang()}, {Script::hang()},
         Failure::timedOut(), 3},
        {"a final request that timed out once is sent again", shortMeeting(), {}, {Script::hang()}, std::nullopt, 2},
        {"a final request that timed out twice", shortMeeting(), {}, {Script::hang(), Script::hang()},
         Failure::timedOut(), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Script script(c.notes, c.summary);
        const MeetingSummarizer summarizer(script.model(smallContext), impatient);
        EXPECT_EQ(describe(failureOf(summarizer, c.input)), describe(c.failure));
        EXPECT_EQ(script.calls(), c.calls);
    }

    // The table checks how many calls were made; this run checks that the second try sends the
    // very same prompt, and that a repeated request counts as a call but not as a skipped part.
    Script script({}, {Script::hang()});
    const auto result = MeetingSummarizer(script.model(), impatient).summarize(shortMeeting());
    const auto summaries = script.prompts(Function::summary);
    ASSERT_EQ(summaries.size(), 2u);
    EXPECT_EQ(summaries[0], summaries[1]);
    EXPECT_EQ(result.stats, (MeetingSummaryStats{1, 2, 0, result.stats.seconds}));
    EXPECT_STREQ(Failure::timedOut().what(), "The local model did not answer in time.");
}

// A model that tells how long a request needs gets the longer of that and
// the summariser's own limit, asked with each request's own texts.
TEST(MeetingSummarizer, ARequestGetsTheLongerOfItsOwnLimitAndTheModelsTimeLimit) {
    using namespace std::chrono_literals;
    // The answer comes after 20 ms, far beyond a limit of 1 ns and far within 60 s, so it shows
    // which of the two limits was in force.
    const auto slowDraft = [] {
        Step step = Script::draft(Script::usableDraft());
        step.before = [] { std::this_thread::sleep_for(20ms); };
        return step;
    };
    struct Case {
        const char* name;
        std::chrono::nanoseconds callTimeout;
        std::optional<std::chrono::nanoseconds> modelLimit;
        std::vector<Step> summary;
        std::optional<Failure> failure;
    };
    // The first two cases swap the limits. A summarizer that used just its own limit would time
    // out in the first, and one that used just the model's limit would time out in the second.
    for (const Case& c : std::vector<Case>{
             {"the model's longer limit is waited for", 1ns, patient, {slowDraft()}, std::nullopt},
             {"a shorter one does not cut the summariser's own", patient, 1ns, {slowDraft()}, std::nullopt},
             {"without one the summariser's own limit holds", 1ns, std::nullopt, {Script::hang(), Script::hang()},
              Failure::timedOut()},
         }) {
        SCOPED_TRACE(c.name);
        Script script({}, c.summary);
        MeetingSummaryModel model = script.model();
        std::vector<std::pair<std::string, std::string>> asked;
        if (c.modelLimit) {
            model.summaryTimeLimit = [&asked, limit = *c.modelLimit](const std::string& instructions,
                                                                     const std::string& prompt) {
                asked.emplace_back(instructions, prompt);
                return limit;
            };
        }
        EXPECT_EQ(describe(failureOf(MeetingSummarizer(model, c.callTimeout), shortMeeting())), describe(c.failure));
        if (!c.modelLimit) continue;
        // One entry means the limit was asked for once for the request. Its texts must equal those
        // sent, because a model may work out its limit from their length.
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].first, script.requests().at(0).instructions);
        EXPECT_EQ(asked[0].second, script.requests().at(0).prompt);
    }

    // Notes and condensing requests ask the notes limit, the final request
    // the summary limit.
    Script script;
    MeetingSummaryModel model = script.model(smallContext);
    std::vector<std::string> notesAsked;
    std::vector<std::string> summaryAsked;
    // A limit of 0 is shorter than the patient one and so changes nothing; the function is here to
    // record what it was asked with.
    model.notesTimeLimit = [&](const std::string&, const std::string& prompt) {
        notesAsked.push_back(prompt);
        return std::chrono::nanoseconds(0);
    };
    model.summaryTimeLimit = [&](const std::string&, const std::string& prompt) {
        summaryAsked.push_back(prompt);
        return std::chrono::nanoseconds(0);
    };
    MeetingSummarizer(model, patient).summarize(meetingOfParts(2));
    EXPECT_EQ(notesAsked, script.prompts(Function::notes));
    EXPECT_EQ(summaryAsked, script.prompts(Function::summary));
    // One for each part: the notes of these two parts fit the budget, so nothing is condensed.
    EXPECT_EQ(notesAsked.size(), 2u);
}

// A busy model is neither skipped like an empty part nor asked again like a final request that
// timed out. In the first case the second of four parts meets it and the last two are not sent,
// which leaves 2 calls.
TEST(MeetingSummarizer, ABusyModelEndsTheRunAtOnceAndOtherErrorsPassUnchanged) {
    const Step note = Script::notes({"The part went over plans."});
    struct Case {
        std::string name;
        MeetingSummaryInput input;
        std::vector<Step> notes;
        std::vector<Step> summary;
        std::size_t calls;
    };
    const std::vector<Case> cases{
        {"busy on a part", meetingOfParts(4), {note, Script::busy()}, {}, 2},
        {"busy on a short meeting's request", shortMeeting(), {}, {Script::busy()}, 1},
        {"busy on the final request from notes", meetingOfParts(2), {note, note}, {Script::busy()}, 3},
        {"busy on condensing", meetingOfParts(2), {Script::notes(notesOf("One", 6, 100)), Script::notes(notesOf("Two", 6, 100)), Script::busy()}, {}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Script script(c.notes, c.summary);
        const MeetingSummarizer summarizer(script.model(smallContext), patient);
        const auto failure = failureOf(summarizer, c.input);
        EXPECT_EQ(describe(failure), describe(Failure::busy()));
        EXPECT_STREQ(failure ? failure->what() : "", "The local model is busy; try again later.");
        EXPECT_EQ(script.calls(), c.calls);
    }

    // An error that is not one of the summarizer's own must reach the caller with its message, and
    // the third part must not be asked for.
    Script script({note, Script::error(std::runtime_error("The model file is gone."))}, {});
    const MeetingSummarizer summarizer(script.model(smallContext), patient);
    try {
        summarizer.summarize(meetingOfParts(3));
        ADD_FAILURE() << "the run gave a draft";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "The model file is gone.");
    }
    EXPECT_EQ(script.calls(), 2u);
}

// In every case a failed fit leads to smaller text or to an end, not to the same request again.
// When the final request from notes does not fit, the notes are split in two and each half is
// condensed. The final request is repeated just when the result is smaller: 2 parts + 1 final + 2
// condensing + 1 final = 6 calls, against 5 when the notes grew.
TEST(MeetingSummarizer, FinalAnswersThatCannotBeUsedAndTextsThatCannotBeMadeToFit) {
    const MeetingSummaryInput tiny{{{"A", "Hi"}}, "en-US", 30, {}};
    ASSERT_FALSE(MeetingSummarizer::halves(tiny.lines));
    // Differs from a refused call: the draft is complete and usable, and the mark alone turns it
    // into a failure with a message of its own.
    auto declining = Script::usableDraft();
    declining.refused = true;
    const Step one = Script::notes({"The part went over plans."});
    const Step two = Script::notes({"The part went over plans.", "The part went over risks."});
    const Step other = Script::notes({"The part went over costs.", "The part went over dates."});
    // A half holds two notes of 25 bytes. One note of 300 bytes is longer than that, while
    // "Plans." is shorter, so these two steps decide whether condensing helped.
    const Step longer = Script::notes({noteOf("The condensed notes are longer than before", 300)});
    const Step shorter = Script::notes({"Plans."});
    struct Case {
        std::string name;
        MeetingSummaryInput input;
        std::vector<Step> notes;
        std::vector<Step> summary;
        std::optional<Failure> failure;
        std::size_t calls;
    };
    const std::vector<Case> cases{
        {"the final request is refused", shortMeeting(), {}, {Script::refused()},
         Failure::unusableAnswer("The model did not summarize the meeting."), 1},
        {"a usable answer that says it refused", shortMeeting(), {}, {Script::draft(declining)},
         Failure::unusableAnswer("The model declined to summarize the meeting."), 1},
        {"an answer without a usable title", shortMeeting(), {}, {Script::draft({"", "A summary.", {}, {}, false})},
         Failure::unusableAnswer("The model gave no usable title."), 1},
        // A title that only names someone of the meeting names no topic.
        {"a title that is a person's name", shortMeeting(), {},
         {Script::draft({"Ana", "Ana and Ben went over the budget.", {}, {}, false})},
         Failure::unusableAnswer("The model gave no usable title."), 1},
        {"a title that is a speaker's name", {{{"Ann", "Let us go over the budget."}}, "en-US", 30, {}}, {},
         {Script::draft({"ann", "Ann went over the budget.", {}, {}, false})},
         Failure::unusableAnswer("The model gave no usable title."), 1},
        {"a summary that is the title again", shortMeeting(), {},
         {Script::draft({"Budget review", "Budget review.", {}, {}, false})},
         Failure::unusableAnswer("The model gave no summary."), 1},
        {"one part that cannot be halved", tiny, {}, {Script::contextExceeded()},
         Failure::unusableAnswer("The meeting's transcript did not fit the model."), 1},
        {"one note that cannot be split", meetingOfParts(2), {one, Script::notes({})}, {Script::contextExceeded()},
         Failure::unusableAnswer("The meeting's notes did not fit the model."), 3},
        // Each half is condensed into a longer note.
        {"notes that do not shrink", meetingOfParts(2), {two, other, longer, longer}, {Script::contextExceeded()},
         Failure::unusableAnswer("The meeting's notes did not fit the model."), 5},
        {"notes that shrink are asked again", meetingOfParts(2), {two, other, shorter, shorter},
         {Script::contextExceeded()}, std::nullopt, 6},
        // A condensing that gives nothing keeps half of the half's notes.
        {"halves condensed round robin", meetingOfParts(2), {two, other, Script::notes({}, true), Script::refused()},
         {Script::contextExceeded()}, std::nullopt, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Script script(c.notes, c.summary);
        const MeetingSummarizer summarizer(script.model(smallContext), patient);
        EXPECT_EQ(describe(failureOf(summarizer, c.input)), describe(c.failure));
        EXPECT_EQ(script.calls(), c.calls);
    }

    // Repeats the last case of the table to look at its final prompt, which failureOf does not
    // give back. Each half had two notes and keeps the first, so one note of each part is left.
    Script script({two, other, Script::notes({}, true), Script::refused()}, {Script::contextExceeded()});
    const MeetingSummaryInput input = meetingOfParts(2);
    MeetingSummarizer(script.model(smallContext), patient).summarize(input);
    EXPECT_EQ(script.prompts(Function::summary).back(),
              notesSummaryPrompt({{"The part went over plans."}, {"The part went over costs."}}, input));
}

// Lists are packed whole and in order. A list is three notes of 75 bytes, or 234 bytes with each
// note's "\n- "; two lists fit in 200 tokens and three do not, so four lists make two batches. The
// first batch is refused and falls back to its own notes, the second is replaced by its condensed
// note.
TEST(MeetingSummarizer, NotesOverTheBudgetAreCondensedInBatchesAndARefusedBatchFallsBackToRoundRobin) {
    const MeetingSummaryInput input = meetingOfParts(4);
    const NoteLists kept{notesOf("Ana", 3, 75), notesOf("Ben", 3, 75), notesOf("Cy", 3, 75), notesOf("Di", 3, 75)};
    const auto batches = MeetingSummarizer::batches(kept, smallBudget);
    // These checks guard the setup: if the notes fitted the budget, the run would condense nothing
    // and the steps after the fourth would not be used.
    ASSERT_GT(MeetingSummarizer::estimatedTokens(MeetingSummarizer::notesText(kept)), smallBudget);
    ASSERT_EQ(batches.size(), 2u);
    ASSERT_EQ(batches[0], (NoteLists{kept[0], kept[1]}));

    Script script({Script::notes(kept[0]), Script::notes(kept[1]), Script::notes(kept[2]), Script::notes(kept[3]),
                   Script::notes({"The first batch went over plans."}, true),
                   Script::notes({"The second batch went over risks."})},
                  {});
    const auto result = MeetingSummarizer(script.model(smallContext), patient).summarize(input);

    const auto requests = script.requests();
    ASSERT_EQ(requests.size(), 7u);
    // Requests 0 to 3 are the parts, 4 and 5 the two batches, 6 the final one. Condensing uses the
    // notes function, so its steps follow those of the parts in the script's first list.
    for (std::size_t batch = 0; batch < 2; ++batch) {
        EXPECT_EQ(requests[4 + batch].instructions, MeetingSummarizer::condenseInstructions("en-US"));
        EXPECT_EQ(requests[4 + batch].prompt, MeetingSummarizer::condensePrompt(batches[batch]));
    }
    EXPECT_EQ(requests[6].prompt,
              notesSummaryPrompt({MeetingSummarizer::roundRobin(batches[0], 6), {"The second batch went over risks."}},
                                 input));
    // Batches are not parts.
    EXPECT_EQ(result.stats, (MeetingSummaryStats{4, 7, 0, result.stats.seconds}));
}

// Condensed notes that only repeat one list of their batch keep one part
// and drop the others: they are not the batch combined.
TEST(MeetingSummarizer, CondensedNotesThatOnlyRepeatOneListOfTheBatchDoNotCombineIt) {
    // Both lists mention Ann, so a name in common is not enough to tell which list a condensed
    // note came from.
    const NoteLists batch{{"Tom explained that sales grew by twelve percent.",
                           "Ann asked Tom to prepare a new price list by Friday."},
                          {"Lena will publish the new job advert on Thursday.",
                           "Ann will write the board report by the end of the month."}};
    struct Case {
        const char* name;
        Strings condensed;
        NoteLists batch;
        bool copies;
    };
    // Rewording does not hide a copy, and one note out of a list is a copy as well. A batch of one
    // list is exempt, as there is no other list to lose, and so is an empty answer, which already
    // counts as a condensing that gave nothing.
    const std::vector<Case> cases{
        {"the first list again", batch[0], batch, true},
        {"the second list, one note reworded", {"Lena publishes the new job advert on Thursday.", batch[1][1]}, batch, true},
        {"one note of the first list", {batch[0][1]}, batch, true},
        {"a note of each list", {batch[0][0], batch[1][0]}, batch, false},
        {"new notes", {"Sales grew and the team agreed on a new price list and a job advert."}, batch, false},
        {"a batch of one list may be condensed into its own notes", batch[0], {batch[0]}, false},
        {"no notes", {}, batch, false},
    };
    for (const Case& c : cases) EXPECT_EQ(MeetingSummarizer::copiesOneList(c.condensed, c.batch), c.copies) << c.name;

    // In a run the batch is then taken round-robin, as when condensing gives nothing.
    const MeetingSummaryInput input = meetingOfParts(4);
    const NoteLists kept{notesOf("Ana", 3, 75), notesOf("Ben", 3, 75), notesOf("Cy", 3, 75), notesOf("Di", 3, 75)};
    const auto batches = MeetingSummarizer::batches(kept, smallBudget);
    ASSERT_EQ(batches.size(), 2u);
    // The setup is that of the test for refused batches, but here the first batch's answer is its
    // own first list without a refused mark. The check for copies is then the one thing that can
    // turn it down.
    Script script({Script::notes(kept[0]), Script::notes(kept[1]), Script::notes(kept[2]), Script::notes(kept[3]),
                   Script::notes(kept[0]), Script::notes({"The second batch went over risks."})},
                  {});
    MeetingSummarizer(script.model(smallContext), patient).summarize(input);
    const auto requests = script.requests();
    ASSERT_EQ(requests.size(), 7u);
    EXPECT_EQ(requests[6].prompt,
              notesSummaryPrompt({MeetingSummarizer::roundRobin(batches[0], 6), {"The second batch went over risks."}},
                                 input));
}

// A list of six notes of about 100 bytes is over the budget by itself, so it is condensed alone
// and comes back with six notes. Without a limit on rounds that would go on for ever; after the
// third round notes are dropped instead. Two parts, three rounds of two requests and the summary
// make 9 calls.
TEST(MeetingSummarizer, AfterThreeRoundsTheLongestListLosesItsLastNotesUntilTheNotesFit) {
    const MeetingSummaryInput input = meetingOfParts(2);
    // Each list is too large for a batch with another, and every condensing
    // gives six notes again.
    std::vector<Step> notes{Script::notes(notesOf("Ana", 6, 100)), Script::notes(notesOf("Ben", 6, 100))};
    std::vector<Strings> condensed;
    // Calls 1 and 2 are round 1, 3 and 4 round 2, 5 and 6 round 3; odd calls are list 1 and even
    // ones list 2. Call 5 is labelled "Round 3 list 1" and is kept as condensed[4].
    for (int call = 1; call <= 6; ++call) {
        condensed.push_back(notesOf("Round " + std::to_string((call + 1) / 2) + " list " + std::to_string(2 - call % 2), 6, 97));
        notes.push_back(Script::notes(condensed.back()));
    }
    Script script(notes, {});
    const auto result = MeetingSummarizer(script.model(smallContext), patient).summarize(input);

    EXPECT_EQ(script.prompts(Function::notes).size(), 8u);
    // Request 6 is the first of round 3: two parts and two rounds of two come before it. Its data
    // must be what round 2 gave for the first list, condensed[2], which shows that each round
    // works on the result of the last.
    EXPECT_EQ(script.prompts(Function::notes)[6], MeetingSummarizer::condensePrompt({condensed[2]}));
    // Each note is 100 bytes with its "\n- ": five notes fit. The first of
    // the longest lists loses a note each time: 6 6, 5 6, 5 5, ... 2 3.
    const NoteLists fitting{{condensed[4][0], condensed[4][1]}, {condensed[5][0], condensed[5][1], condensed[5][2]}};
    EXPECT_LE(MeetingSummarizer::estimatedTokens(MeetingSummarizer::notesText(fitting)), smallBudget);
    EXPECT_EQ(script.prompts(Function::summary), (Strings{notesSummaryPrompt(fitting, input)}));
    EXPECT_EQ(result.stats, (MeetingSummaryStats{2, 9, 0, result.stats.seconds}));
}

// A step that stops `source` on the model's thread before it answers.
Step stopping(const std::shared_ptr<std::stop_source>& source, Step step) {
    // The step is taken by value, so the caller's own copy stays without the stop. The hook shares
    // ownership of the source, which therefore outlives a run that ends while the model's thread
    // is still in request_stop.
    step.before = [source] { source->request_stop(); };
    return step;
}

// A stop wins over an answer that still arrives: the note or the draft is given up and the run
// throws. It also ends the wait for a hanging request, long before the 60 s limit. The counts show
// that nothing is sent after the stop.
TEST(MeetingSummarizer, AStopEndsTheRunWithTheCancellationErrorAndNoFurtherRequest) {
    struct Case {
        std::string name;
        bool stopBefore;
        MeetingSummaryInput input;
        std::vector<Step> notes;
        std::vector<Step> summary;
        std::size_t calls;
    };
    const Step note = Script::notes({"The part went over plans."});
    // The whole table is built anew on each pass so that its steps hold that pass's source, and
    // just the case at `index` is run. The bound has to equal the number of cases: a case added
    // without raising it would not be run.
    for (int index = 0; index < 4; ++index) {
        // A source of its own for each case: a step's thread may still be
        // inside request_stop when the run has ended.
        const auto source = std::make_shared<std::stop_source>();
        const std::vector<Case> cases{
            {"stopped before the run", true, shortMeeting(), {}, {}, 0},
            {"stopped while a part's answer comes", false, meetingOfParts(3), {note, stopping(source, note)}, {}, 2},
            {"stopped while a request hangs", false, meetingOfParts(3), {stopping(source, Script::hang())}, {}, 1},
            {"stopped during the final request", false, shortMeeting(), {},
             {stopping(source, Script::draft(Script::usableDraft()))}, 1},
        };
        const Case& c = cases[static_cast<std::size_t>(index)];
        SCOPED_TRACE(c.name);
        if (c.stopBefore) source->request_stop();
        Script script(c.notes, c.summary);
        const MeetingSummarizer summarizer(script.model(smallContext), patient);
        EXPECT_THROW(summarizer.summarize(c.input, source->get_token()), CancellationError);
        EXPECT_EQ(script.calls(), c.calls);
    }
}

}  // namespace MeetingSummarizerTests
}  // namespace auren
