/*
 * Runs dictated segments through cleaning, spoken-code formatting and AI fixing, with scripted
 * models in place of real ones, and compares the text after each stage. The replay streams the
 * cleaned text in chunks, and each chunk goes through the coder first and the fixer second, the
 * fixer getting what the coder left of the time budget. FakeClock, ScriptedModel and FixCalls
 * stand in for time, a model and the fixer's call, and tests read their counters and logs after
 * the run. The tests go from the small text operations to one chunk and then to the whole replay.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/DictationText/DictationTextPipeline.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace DictationTextPipelineTests {

using namespace std::chrono_literals;
using Pipeline = DictationTextPipeline;
using ChunkResult = Pipeline::ChunkResult;
using Output = Pipeline::Output;
using CodeOutcome = SpokenCodeFormatter::Outcome;
using FixOutcome = TranscriptFixer::Outcome;

// A boot clock that moves only when told. The models may run on other
// threads, so the time is shared and atomic.
struct FakeClock {
    // Held by shared pointer, so the environment and the callbacks made from this clock see one
    // time and keep it alive even when the clock itself is gone.
    std::shared_ptr<std::atomic<std::int64_t>> nanoseconds = std::make_shared<std::atomic<std::int64_t>>(0);
    // Copies the pointer instead of capturing this, so a copied environment stays valid. It must
    // be declared after nanoseconds, which its initializer reads.
    SystemEnv env = [time = nanoseconds] {
        SystemEnv env;
        env.bootNow = [time] { return BootClock::time_point(std::chrono::nanoseconds(time->load())); };
        return env;
    }();

    // Meant as the `before` of a scripted model: the time passes while that model runs, so the
    // pipeline sees a slow model without any real waiting.
    std::function<void()> advancing(std::chrono::nanoseconds step) const {
        return [time = nanoseconds, step] { time->fetch_add(step.count()); };
    }
    // The fix call is left empty, so the fixer runs with its own model and a test can count the
    // calls to that model.
    Pipeline::ChunkSteps steps() const { return {.env = env}; }
};

// A model that answers `reply` (after `before` ran) and counts its calls.
struct ScriptedModel {
    // Shared with the closures made by answering, so the count stays readable after the function
    // was copied into a coder or a fixer, and outlives a temporary ScriptedModel.
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);

    ModelFunction answering(std::string reply, std::function<void()> before = {}) const {
        return [calls = calls, reply = std::move(reply), before](const std::string&, const std::string&,
                                                                 std::stop_token) {
            // Counted before anything else, so a call shows even if `before` were to throw.
            ++*calls;
            if (before) before();
            return reply;
        };
    }
};

// The fix calls a chunk makes: what the fixer's copy was given; each answer
// comes from `reply` (the coded text unchanged when none).
struct FixCalls {
    // The timeout is read from the copy of the fixer, because that copy carries the budget left
    // after the coder, not the configured one.
    struct Call {
        std::string text;
        bool isFinal = false;
        std::chrono::nanoseconds timeout{};
    };
    std::vector<Call> calls;
    std::function<std::string(const std::string& text)> reply;
    FixOutcome outcome = FixOutcome::fixed;

    // Captures this, so the object must outlive the pipeline that holds the call. The log is a
    // plain vector without a lock, so the calls must not overlap.
    Pipeline::FixCall call() {
        return [this](const TranscriptFixer& copy, std::string_view text, bool isFinal, std::stop_token) {
            calls.push_back({std::string(text), isFinal, copy.timeout});
            return TranscriptFixer::Result{reply ? reply(std::string(text)) : std::string(text), outcome, {}};
        };
    }
    Pipeline::ChunkSteps steps() { return {.env = testsupport::testEnv(), .fix = call()}; }
};

// Without a model the coder works by its rules and reports `noModel`; with one, the model's answer
// is used.
SpokenCodeFormatter coder(bool backticks = true, ModelFunction model = {}) {
    return SpokenCodeFormatter{backticks, "en", CorrectionList(), 10s, std::move(model)};
}

TranscriptFixer fixer(std::chrono::nanoseconds timeout = 1500ms, ModelFunction model = {}) {
    // A fixer made without a model gets a fixed answer. In the tests that pass FixCalls this
    // answer is not seen, since the recorded call replies instead.
    if (!model) model = ScriptedModel().answering("unused");
    return TranscriptFixer{
        .referenceBudget = 1000, .timeout = timeout, .language = std::string("en"), .model = std::move(model)};
}

// An empty optional leaves that stage out altogether. The default steps use the test environment
// and no recorded fix call.
Pipeline pipeline(std::optional<TranscriptFixer> fix, std::optional<SpokenCodeFormatter> code,
                  std::vector<Correction> corrections = {}, bool removeFillers = true,
                  Pipeline::ChunkSteps steps = {.env = testsupport::testEnv(), .fix = {}}) {
    return Pipeline{.language = "en-US",
                    .removeFillers = removeFillers,
                    .corrections = CorrectionList(corrections),
                    .coder = std::move(code),
                    .fixer = std::move(fix),
                    .steps = std::move(steps)};
}

// ---- the small operations ----------------------------------------------------

TEST(DictationTextPipeline, VocabularyListsTheWordListFirstAndNeverNames) {
    // One character over the limit: this term is dropped while the one of exactly 100 characters
    // stays.
    const std::string tooLong(101, 'x');
    const Pipeline withTerms{.language = "en-US",
                             .corrections = CorrectionList({{"cube cuddle", "Kubectl"}}),
                             .wordList = {"Zephyr", "  open   sesame ", "zephyr", tooLong, std::string(100, 'y')},
                             .names = {"Alice"},
                             .steps = {.env = testsupport::testEnv(), .fix = {}}};
    // White space inside a term is collapsed, and "zephyr" is dropped as a repeat of "Zephyr", so
    // duplicates are found without regard to case and the first spelling wins.
    EXPECT_EQ(withTerms.vocabulary(),
              (std::vector<std::string>{"Zephyr", "open sesame", std::string(100, 'y'), "Kubectl"}));

    // The list holds at most 100 entries. With 120 words, term0 to term99 fill it, and the
    // corrected text "Kubectl", which comes after the word list, no longer fits.
    std::vector<std::string> many;
    for (int i = 0; i < 120; ++i) many.push_back("term" + std::to_string(i));
    const Pipeline full{.language = "en-US",
                        .corrections = CorrectionList({{"cube cuddle", "Kubectl"}}),
                        .wordList = many,
                        .names = {"Alice"},
                        .steps = {.env = testsupport::testEnv(), .fix = {}}};
    const auto vocabulary = full.vocabulary();
    ASSERT_EQ(vocabulary.size(), 100u);
    EXPECT_EQ(vocabulary.back(), "term99");
}

TEST(DictationTextPipeline, FillersAreRemovedOnlyWhenAsked) {
    // Removing the opening filler also takes its comma and moves the capital to the word that now
    // opens the sentence.
    EXPECT_EQ(pipeline(std::nullopt, std::nullopt, {}, true).withoutFillers("Um, so we go."), "So we go.");
    EXPECT_EQ(pipeline(std::nullopt, std::nullopt, {}, false).withoutFillers("Um, so we go."), "Um, so we go.");

    struct Case {
        std::string heard;
        std::string withoutFillers;
        bool removed;
    };
    // The comparison is by words, ignoring case and punctuation. Lowering "Hello" and dropping its
    // quotes is therefore no removal, while losing "Um" is.
    for (const Case& c : std::vector<Case>{{"Um, so we go.", "So we go.", true},
                                          {"so, we go", "So we go.", false},
                                          {"\"Hello,\" world!", "hello world", false},
                                          {"", "", false}}) {
        Output output;
        output.heard = c.heard;
        output.withoutFillers = c.withoutFillers;
        EXPECT_EQ(output.fillersRemoved(), c.removed) << c.heard << " -> " << c.withoutFillers;
    }
}

TEST(DictationTextPipeline, TranscriptWithoutSeamsJoinsTrimmedSegments) {
    // Pieces that are empty after trimming add no space, so the gap between the two words stays a
    // single space.
    EXPECT_EQ(Pipeline::transcript({" Hello ", "", "world"}, nullptr), "Hello world");
    EXPECT_EQ(Pipeline::transcript({"\n", "  "}, nullptr), "");
    EXPECT_EQ(Pipeline::transcript({}, nullptr), "");
}

TEST(DictationTextPipeline, SeamsUseTheDictationsLanguageAndTerms) {
    const Pipeline withTerms{.language = "en-US",
                             .corrections = CorrectionList({{"zed", "Zorblax"}}),
                             .wordList = {"Quibble"},
                             .names = {"Odile"},
                             .steps = {.env = testsupport::testEnv(), .fix = {}}};
    const DictationSeams seams = withTerms.makeSeams();
    EXPECT_EQ(seams.language(), "en-US");
    // The word list, the corrections' meant texts and the names are its terms.
    EXPECT_EQ(seams.capitalized(), (std::set<std::string>{"odile", "quibble", "zorblax"}));
}

TEST(DictationTextPipeline, EndsWithToken) {
    struct Case {
        const char* text;
        bool expected;
    };
    // Only the last word counts, after white space and closing punctuation are taken off: "run
    // a.b,;:" leaves "a.b", whose inner period marks a token, while "done." leaves a plain word
    // and "..." leaves nothing. In "a/b then done" the token is not last.
    for (const Case& c : std::vector<Case>{{"main.py.", true},
                                          {"see ~/notes", true},
                                          {"run a.b,;:", true},
                                          {"open main.py \n", true},
                                          {"done.", false},
                                          {"...", false},
                                          {"well,", false},
                                          {"wait\u2026", false},
                                          {"", false},
                                          {"   ", false},
                                          {"a/b then done", false}}) {
        EXPECT_EQ(Pipeline::endsWithToken(c.text), c.expected) << c.text;
    }
}

// The words around the tokens may change, but the tokens must appear in the same order, as often
// as before, and with the same character on each side. The one exception is a backticked token at
// the very end, which may gain a single period, exclamation mark or ellipsis, because the closing
// backtick keeps that mark out of the code.
TEST(DictationTextPipeline, TokenGuard) {
    struct Case {
        std::vector<std::string> tokens;
        std::string source;
        std::string candidate;
        bool expected;
        const char* why;
    };
    // Spells the accent as "e" plus a combining mark, while the token uses the single character.
    // The two are canonically equal but differ in bytes, so a plain byte search would not find the
    // token.
    const std::string decomposed = "see cafe\u0301.md now";
    for (const Case& c : std::vector<Case>{
             {{}, "anything", "something else", true, "no tokens"},
             {{"main.py"}, "open main.py now", "Open main.py later.", true, "words around changed"},
             {{"main.py"}, "open main.py now", "open main.pi now", false, "token changed"},
             {{"main.py"}, "open main.py now", "open now", false, "token dropped"},
             {{"a.b", "c.d"}, "x a.b y c.d", "x c.d y a.b", false, "tokens reordered"},
             {{"a.b", "a.b"}, "x a.b y a.b", "x a.b y", false, "a repeated token dropped"},
             {{"main.py"}, "open main.py now", "open:main.py now", false, "character before changed"},
             {{"main.py"}, "open main.py now", "open main.py, now", false, "character after changed"},
             {{"main.py"}, "main.py now", " main.py now", false, "a character before added at the start"},
             {{"main.py"}, "see main.py", "see main.py.", false, "a bare token takes no closing"},
             {{"`x.y`"}, "see `x.y`", "see `x.y`.", true, "closing after a final backticked token"},
             {{"`x.y`"}, "see `x.y` ", "see `x.y`!\n", true, "closing with white space around"},
             {{"`x.y`"}, "see `x.y`", "see `x.y`\u2026", true, "closing ellipsis"},
             {{"`x.y`"}, "see `x.y`", "see `x.y`,", false, "a comma is no closing"},
             {{"`x.y`"}, "see `x.y`", "see `x.y`.!", false, "more after the closing"},
             {{"`x.y`"}, "see `x.y` now", "see `x.y`. now", false, "changed after a token that is not last"},
             {{"caf\u00e9.md"}, "see caf\u00e9.md now", decomposed, true, "canonically equal token"},
         }) {
        EXPECT_EQ(Pipeline::keeps(c.tokens, c.source, c.candidate), c.expected) << c.why;
    }
}

TEST(DictationTextPipeline, StreamCleaningHoldsBackWhatLaterWordsMayChange) {
    // Makes "new" a possible start of "new york". It must be held back, since streamed text could
    // not be turned into "NYC" afterwards.
    const CorrectionList city({{"new york", "NYC"}});
    struct Case {
        std::string text;
        bool removeFillers;
        bool spokenCode;
        std::string expected;
    };
    // With filler removal on, a trailing comma waits, because a filler after it would take the
    // comma along, as in "so we go, um"; with removal off it is streamed at once. With spoken code
    // on, a trailing "slash" is held together with the word before it.
    for (const Case& c : std::vector<Case>{
             {"so we go,", true, false, "so we go"},
             {"so we go, um", true, false, "so we go"},
             {"so we go,", false, false, "so we go,"},
             {"I love new", false, false, "I love"},
             {"I love new york", false, false, "I love NYC"},
             {"let us open slash", false, true, "let us"},
             {"let us open slash", false, false, "let us open slash"},
         }) {
        EXPECT_EQ(Pipeline::cleanedForStreaming(c.text, "en-US", c.removeFillers, city, c.spokenCode), c.expected)
            << c.text;
    }
    // The member form reads the pipeline's settings: a coder stands for spoken code.
    EXPECT_EQ(pipeline(std::nullopt, coder(), {{"new york", "NYC"}}).cleanedForStreaming("um, open slash"), "");
    // Two things are held here: the comma, and "new" as the start of the correction.
    EXPECT_EQ(pipeline(std::nullopt, std::nullopt, {{"new york", "NYC"}}).cleanedForStreaming("I love new,"),
              "I love");
}

// ---- one chunk -----------------------------------------------------------------

TEST(DictationTextPipeline, ProcessWithoutStepsReturnsTheChunk) {
    // The spaces around the chunk survive, since chunks are later put together as they are. An
    // empty outcome means that the stage did not run, which differs from a stage that ran and
    // failed.
    EXPECT_EQ(Pipeline::process(" so we go ", true, std::nullopt, std::nullopt, {},
                                {.env = testsupport::testEnv(), .fix = {}}),
              (ChunkResult{" so we go ", " so we go ", 0, std::nullopt, std::nullopt}));
}

TEST(DictationTextPipeline, TheCodersTimeIsSpentFromTheFixersBudget) {
    FakeClock clock;
    const std::string text = "open dot slash run dash app now";

    // 1.2 s of 1.5 s spent on the coder leaves too little: the fixer's model is never asked.
    ScriptedModel slowCoder;
    ScriptedModel fixModel;
    // The coder's model moves the clock by 1200 ms, so 300 ms of the 1500 ms remain for the fixer.
    const ChunkResult late =
        Pipeline::process(text, false, coder(true, slowCoder.answering(text, clock.advancing(1200ms))),
                          fixer(1500ms, fixModel.answering("Text: nope")), {}, clock.steps());
    EXPECT_EQ(*slowCoder.calls, 1);
    EXPECT_EQ(*fixModel.calls, 0);
    // Reported without asking the model, as the count of 0 above shows; the chunk then keeps the
    // coder's text.
    EXPECT_EQ(late.fixOutcome, FixOutcome::timedOut);
    EXPECT_EQ(late.text, late.coded);

    // 1 s spent leaves 0.5 s: the fixer's copy gets exactly that.
    FixCalls fixes;
    // Joins the fake clock with the recorded fix call, so the timeout handed over can be compared
    // exactly.
    const Pipeline::ChunkSteps steps{.env = clock.env, .fix = fixes.call()};
    ScriptedModel coder1s;
    const ChunkResult timely = Pipeline::process(text, false, coder(true, coder1s.answering(text, clock.advancing(1s))),
                                                 fixer(1500ms), {}, steps);
    ASSERT_EQ(fixes.calls.size(), 1u);
    // Exact, not approximate, because the clock moves by nothing but the coder's 1 s: 1500 ms less
    // 1000 ms.
    EXPECT_EQ(fixes.calls[0].timeout, 500ms);
    // The coder's model repeated the spoken text, so the fixer receives it unformatted, and the
    // code outcome is still `model`.
    EXPECT_EQ(fixes.calls[0].text, text);
    EXPECT_EQ(timely.fixOutcome, FixOutcome::fixed);
    EXPECT_EQ(timely.codeOutcome, CodeOutcome::model);

    // Without a coder the whole budget goes to the fixer.
    Pipeline::process("plain words", true, std::nullopt, fixer(1500ms), {}, steps);
    ASSERT_EQ(fixes.calls.size(), 2u);
    EXPECT_EQ(fixes.calls[1].timeout, 1500ms);
    EXPECT_TRUE(fixes.calls[1].isFinal);
}

TEST(DictationTextPipeline, AFixerWithTooShortABudgetIsNeverAsked) {
    FakeClock clock;
    ScriptedModel fixModel;
    for (const bool isFinal : {false, true}) {
        // The clock stands still here, so the coder costs nothing and the 300 ms are too short by
        // themselves, for a final chunk as well as a streamed one.
        const ChunkResult result = Pipeline::process("open dot slash run dash app now", isFinal, coder(),
                                                     fixer(300ms, fixModel.answering("x")), {}, clock.steps());
        EXPECT_EQ(result, (ChunkResult{"open `./run-app` now", "open `./run-app` now", 1, CodeOutcome::noModel,
                                       FixOutcome::timedOut}));
    }
    // 399 ms is still refused, while the test above lets 500 ms through, so the smallest accepted
    // budget lies between them.
    EXPECT_EQ(Pipeline::process("I have a dog", true, std::nullopt, fixer(399ms, fixModel.answering("x")), {},
                                clock.steps()),
              (ChunkResult{"I have a dog", "I have a dog", 0, std::nullopt, FixOutcome::timedOut}));
    EXPECT_EQ(*fixModel.calls, 0);
}

TEST(DictationTextPipeline, TheFixersReplyIsWritten) {
    ScriptedModel fixModel;
    // No fix call is given, so the fixer asks its own model. The "Text: " label in the reply is
    // taken off before the text is used, and the coded text keeps its form without the period.
    const ChunkResult result =
        Pipeline::process("I have a dog", true, std::nullopt, fixer(10s, fixModel.answering("Text: I have a dog.")), {},
                          {.env = testsupport::testEnv(), .fix = {}});
    EXPECT_EQ(result, (ChunkResult{"I have a dog.", "I have a dog", 0, std::nullopt, FixOutcome::fixed}));
    EXPECT_EQ(*fixModel.calls, 1);
}

TEST(DictationTextPipeline, AFixThatBreaksACodeTokenIsUndone) {
    struct Case {
        std::string text;
        bool isFinal;
        std::string reply;
        std::string expectedText;
        FixOutcome expectedOutcome;
    };
    // What a rejected fix falls back to: the coder's result, not the spoken words.
    const std::string coded = "open `./run-app` now";
    const std::string spoken = "open dot slash run dash app now";
    const std::string finalSpoken = "open dot slash run dash app";
    // Words around the token may change, as "now" to "later" does. Altering the token, dropping
    // it, or changing the character beside it undoes the whole fix, including its good parts. At
    // the end of a final chunk a period after the closing backtick is accepted and a comma is not.
    for (const Case& c : std::vector<Case>{
             {spoken, false, "Open `./run-app` later", "Open `./run-app` later", FixOutcome::fixed},
             {spoken, false, "open `./run-ap` now", coded, FixOutcome::rejected},
             {spoken, false, "open now", coded, FixOutcome::rejected},
             {spoken, false, "open `./run-app`, now", coded, FixOutcome::rejected},
             {spoken, false, "open`./run-app` now", coded, FixOutcome::rejected},
             {finalSpoken, true, "open `./run-app`.", "open `./run-app`.", FixOutcome::fixed},
             {finalSpoken, true, "open `./run-app`,", "open `./run-app`", FixOutcome::rejected},
         }) {
        FixCalls fixes;
        // Safe to capture by reference, because the row and this closure are both used within one
        // turn of the loop.
        fixes.reply = [&](const std::string&) { return c.reply; };
        const ChunkResult result = Pipeline::process(c.text, c.isFinal, coder(), fixer(), {}, fixes.steps());
        EXPECT_EQ(result.text, c.expectedText) << c.reply;
        EXPECT_EQ(result.fixOutcome, c.expectedOutcome) << c.reply;
        // The count comes from the coder, so an undone fix does not lower it.
        EXPECT_EQ(result.codeSpans, 1) << c.reply;
    }
}

// Without backticks nothing separates a token from a period added after it, so "./run-app." would
// read as another name. The fixer is therefore told that such a chunk is not final, even when it
// is.
TEST(DictationTextPipeline, ABareTokenAtTheEndIsNeverFixedAsFinal) {
    struct Case {
        std::string text;
        bool isFinal;
        bool backticks;
        std::string reply;  // the coder model's; none: the rules
        std::string coded;
        bool expectedFinal;
    };
    // With backticks off, the coded text also loses the period that followed the token, and the
    // backticks in a model's answer are removed. A plain word after the token, as in "./run-app
    // now", lets the final flag through.
    for (const Case& c : std::vector<Case>{
             // The coder's own flag: the token reaches the end.
             {"open dot slash run dash app.", true, false, "", "open ./run-app", false},
             {"open main dot py.", true, false, "open `main.py`.", "open main.py", false},
             // The coder says no token ends the chunk, but its last word holds one.
             {"open dot slash run dash app.x", true, false, "open `./run-app`.x", "open ./run-app.x", false},
             {"open dot slash run dash app now", true, false, "", "open ./run-app now", true},
             {"open dot slash run dash app now", false, false, "", "open ./run-app now", false},
             // Backticks close the token: the chunk is fixed as it comes.
             {"open dot slash run dash app.", true, true, "", "open `./run-app`.", true},
         }) {
        FixCalls fixes;
        ModelFunction model;
        // Left empty otherwise, so that the coder falls back to its rules.
        if (!c.reply.empty()) model = ScriptedModel().answering(c.reply);
        const ChunkResult result =
            Pipeline::process(c.text, c.isFinal, coder(c.backticks, model), fixer(), {}, fixes.steps());
        EXPECT_EQ(result.coded, c.coded) << c.text;
        // Stops the row here if no fix was made, since the next line reads the first call.
        ASSERT_EQ(fixes.calls.size(), 1u) << c.text;
        EXPECT_EQ(fixes.calls[0].isFinal, c.expectedFinal) << c.text << " backticks " << c.backticks;
    }
}

// ---- the replay ------------------------------------------------------------------

TEST(DictationTextPipeline, ReplayTakesTheShortWayWithoutStepsOrText) {
    FixCalls fixes;
    EXPECT_EQ(pipeline(fixer(), coder(), {}, true, fixes.steps()).run({}), Output{});
    // The heard text is kept for the record, but nothing is left once the fillers are gone, so no
    // chunk reaches the coder or the fixer.
    EXPECT_EQ(pipeline(fixer(), coder(), {}, true, fixes.steps()).run({"um", " uh "}),
              (Output{"um uh", "", "", "", "", 0, false, 0, {}, false, 0, {}}));

    // The correction spans two segments: "new" and "York." match once joined, and the period stays
    // after "NYC". This only works because corrections run on the joined text.
    const Output plain = pipeline(std::nullopt, std::nullopt, {{"new york", "NYC"}}).run({"Um, I love new", "York."});
    EXPECT_EQ(plain.corrected, "I love NYC.");
    // With neither stage set, the later texts are copies of the corrected one.
    EXPECT_EQ(plain.coded, plain.corrected);
    EXPECT_EQ(plain.written, plain.corrected);
    EXPECT_EQ(plain.corrections, 1);
    EXPECT_FALSE(plain.spokenCode);
    EXPECT_FALSE(plain.aiFixed);
    EXPECT_TRUE(plain.fillersRemoved());
    // The recorder was given to the two pipelines at the top alone, so this shows that neither of
    // them asked for a fix.
    EXPECT_TRUE(fixes.calls.empty());

    const Output kept = pipeline(std::nullopt, std::nullopt, {}, false).run({"Um, hello."});
    EXPECT_EQ(kept.written, "Um, hello.");
    EXPECT_FALSE(kept.fillersRemoved());
}

TEST(DictationTextPipeline, ReplayStreamsChunkByChunkThenTheFinalRest) {
    FixCalls fixes;
    // The chunks are "Send it", then ", then wait", then ",". Each starts exactly where the last
    // one ended, with its leading comma or space, so adding them up gives the whole text again.
    const Output output = pipeline(fixer(), std::nullopt, {}, true, fixes.steps()).run({"Send it,", "then wait,"});
    // The comma is held back while streaming and released by the final rest.
    ASSERT_EQ(fixes.calls.size(), 3u);
    EXPECT_EQ(fixes.calls[0].text, "Send it");
    EXPECT_FALSE(fixes.calls[0].isFinal);
    EXPECT_EQ(fixes.calls[1].text, ", then wait");
    EXPECT_EQ(fixes.calls[2].text, ",");
    EXPECT_TRUE(fixes.calls[2].isFinal);
    EXPECT_EQ(output.written, "Send it, then wait,");
    // One outcome for each of the three chunks, the final rest included.
    EXPECT_EQ(output.aiOutcomes, (std::vector<FixOutcome>(3, FixOutcome::fixed)));
    EXPECT_TRUE(output.codeOutcomes.empty());
    // The fixer gave each chunk back unchanged, so the flag follows the outcome and not an actual
    // change of words.
    EXPECT_TRUE(output.aiFixed);
    EXPECT_FALSE(output.spokenCode);
}

TEST(DictationTextPipeline, ReplayCountsOneOutcomePerChunkAndOnlyTheFixesWords) {
    FixCalls fixes;
    fixes.reply = [](const std::string& text) {
        std::string replaced = text;
        // A chunk without "now" passes unchanged, so the result does not depend on which chunk
        // holds the word.
        if (const auto at = replaced.find("now"); at != std::string::npos) replaced.replace(at, 3, "later");
        return replaced;
    };
    const Output output =
        pipeline(fixer(), coder(), {}, true, fixes.steps()).run({"open dot slash run dash app", "now please"});
    EXPECT_EQ(output.written, "open `./run-app` later please");
    EXPECT_EQ(output.coded, "open `./run-app` now please");
    EXPECT_EQ(output.corrected, "open dot slash run dash app now please");
    // Counts from the coded text to the written one: "now" became "later". The words the coder
    // turned into `./run-app` are not counted as the fixer's.
    EXPECT_EQ(output.aiChangedWords, 1);
    EXPECT_EQ(output.codeSpans, 1);
    // Compared with the number of recorded fix calls and not with a fixed number, so the test
    // holds however the text is split into chunks.
    EXPECT_EQ(output.codeOutcomes.size(), fixes.calls.size());
    EXPECT_EQ(output.aiOutcomes.size(), fixes.calls.size());
    EXPECT_TRUE(output.spokenCode);
}

TEST(DictationTextPipeline, EveryReplayedChunkTimesOutOnAShortBudget) {
    FakeClock clock;
    ScriptedModel fixModel;
    // The clock stands still and 300 ms is under the accepted minimum, so each chunk times out no
    // matter how many there are.
    const Output output =
        pipeline(fixer(300ms, fixModel.answering("x")), coder(), {}, true, clock.steps())
            .run({"open dot slash run dash app", "now please."});
    EXPECT_EQ(*fixModel.calls, 0);
    // Without this check the comparison below would also pass for an empty list, as its expected
    // value takes its length from the output.
    ASSERT_FALSE(output.aiOutcomes.empty());
    EXPECT_EQ(output.aiOutcomes, (std::vector<FixOutcome>(output.aiOutcomes.size(), FixOutcome::timedOut)));
    // A timeout loses no text: the coder's result is written in place of the fix.
    EXPECT_EQ(output.written, output.coded);
    EXPECT_EQ(output.written, "open `./run-app` now please.");
    EXPECT_EQ(output.aiChangedWords, 0);
}

TEST(DictationTextPipeline, ABrokenStreamStopsProcessing) {
    // "city" is held back as the start of "city hall", so the first chunk
    // streams "new york"; the whole text then reads "NYC", which no longer
    // begins with what was streamed.
    FixCalls fixes;
    // The added mark would show in the written text if the fix of the streamed chunk were kept.
    fixes.reply = [](const std::string& text) { return text + " (fixed)"; };
    const Output output =
        pipeline(fixer(), std::nullopt, {{"new york city", "NYC"}, {"city hall", "City Hall"}}, true, fixes.steps())
            .run({"I love new york city", "today"});
    ASSERT_EQ(fixes.calls.size(), 1u);
    EXPECT_EQ(fixes.calls[0].text, "I love new york");
    EXPECT_FALSE(fixes.calls[0].isFinal);
    EXPECT_EQ(output.corrected, "I love NYC today");
    // The written text falls back to the corrected whole, so the fix already made is dropped and
    // no word counts as changed.
    EXPECT_EQ(output.written, "I love NYC today");
    EXPECT_EQ(output.coded, "I love NYC today");
    EXPECT_EQ(output.aiChangedWords, 0);
    // The outcome of the chunk streamed before the break stays in the list, although its text was
    // not used.
    EXPECT_EQ(output.aiOutcomes, (std::vector<FixOutcome>{FixOutcome::fixed}));
}

TEST(DictationTextPipeline, AnEmptyRestIsNotProcessedAndTheWrittenTextIsTrimmed) {
    FixCalls fixes;
    // The outer white space shows that the written text is trimmed at its ends after the chunks
    // are put together.
    fixes.reply = [](const std::string&) { return "  Hello there!\n"; };
    const Output output = pipeline(fixer(), std::nullopt, {}, true, fixes.steps()).run({"Hello there."});
    // Unlike a comma, the period is not held back, so the whole sentence is streamed at once. The
    // final rest is then empty and makes no second call, which is why the one call is not marked
    // final.
    ASSERT_EQ(fixes.calls.size(), 1u);
    EXPECT_FALSE(fixes.calls[0].isFinal);
    EXPECT_EQ(output.written, "Hello there!");
    EXPECT_EQ(output.coded, "Hello there.");
    // The fix turned the period into an exclamation mark, and a change of punctuation does not
    // count as a changed word.
    EXPECT_EQ(output.aiChangedWords, 0);
}

}  // namespace DictationTextPipelineTests
}  // namespace auren
