/*
 * Drives the model fix of a dictation from key press to recorded history, with the writer, session
 * and key handling joined as callbacks. A test commits growing text, the pipeline hands chunks to
 * a step on the worker pool, and the results are written when the test pumps the main executor.
 * The step is mostly a held one, so a test can place the final text, a failed write or a
 * cancellation exactly while a chunk is in work. The order is begin, then commits, then
 * finishFixing, then pumping until the ending is finished.
 */
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenAppModel/Dictation/Control/DictationKeyHandling.hpp"
#include "AurenAppModel/Dictation/Fixing/DictationFixing.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenDictation/OnDevice/OnDeviceModel.hpp"
#include "Dictation/Fixing/FixingFixture.hpp"
#include "Dictation/Streaming/StreamingFixture.hpp"

namespace auren {
namespace DictationFixingTests {

using apptests::BlockingFix;
using apptests::pumpUntil;
using apptests::StreamWriting;

// The message after a complete write. The tests append the sentence about the fix or the code to
// it.
const std::string typedMessage = "Typed into Editor \u2014 hold Right Alt for another dictation";

// A local model that is installed but cannot be loaded.
std::shared_ptr<OnDeviceModel> unloadableModel(DeepModelStatus status = DeepModelStatus::installed) {
    // The status is a parameter because it alone decides whether a fixer is made; a load would
    // throw.
    return std::make_shared<OnDeviceModel>(OnDeviceModel::Source{
        .status = [status] { return status; },
        .load = [](std::uint32_t) -> std::shared_ptr<LlamaModel> { throw std::runtime_error("No model here."); },
    });
}

// The delegate's model fix over the streamed writer into a typed-into
// editor, the session's end of fixing, and a chunk step the test holds
// (`fix`) or the real one (`realStep`); the history's texts and the
// presentations of the result are recorded.
struct FixingRun {
    // Declared first because the main executor is built on it.
    WorkerPool workers{2, "dictation-fixing-tests"};
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>(workers);
    StreamWriting writing;
    // Its step keeps a pointer to this object, so no chunk may still be in work when the object
    // goes away. The destructor sees to that.
    BlockingFix fix;
    // The real chunk step; its spoken-code pass asks `codeModel` when set.
    bool realStep = false;
    ModelFunction codeModel;
    // With the fix off and spoken code on, a pipeline is made even though the model below is null.
    // The held step can still report any fix outcome.
    DictationPreferences preferences{.aiFix = false, .spokenCode = true, .spokenCodeBackticks = true};
    std::shared_ptr<OnDeviceModel> model;
    std::vector<DictationHistoryTexts> recorded;
    int presented = 0;
    // Filled in the constructor's body, since it shares the state and session that the writing
    // member owns.
    std::unique_ptr<DictationKeyHandling> keys;
    std::shared_ptr<DictationFixing> fixing;

    FixingRun() {
        keys = std::make_unique<DictationKeyHandling>(
            DictationKeyContext{.state = writing.state, .session = writing.session}, testsupport::testEnv());
        writing.intoKeys();
    }
    // The order matters. A held chunk occupies a pool thread, so all are released first; then the
    // pipeline is cancelled so that nothing more is written. The pump before the shutdown runs
    // what is already queued, and the one after it runs what a worker handed over in the meantime.
    ~FixingRun() {
        fix.releaseAll();
        if (writing.session->fixPipeline) writing.session->fixPipeline->cancel();
        main->runUntilIdle();
        workers.shutdown();
        main->runUntilIdle();
    }
    // Called on the first begin, not in the constructor, so that a test can first set the model,
    // the step and the preferences. The model and the step are fixed from here on, while the
    // preferences are read anew at each call.
    void make() {
        fixing = DictationFixing::make(DictationFixingContext{
            .main = main,
            .env = testsupport::testEnv(),
            .preferences = [this] { return preferences; },
            .environment = Environment{{"LANG", "en_US.UTF-8"}},
            .model = model,
            .state = writing.state,
            .session = writing.session,
            .writer = writing.writer,
            .locale = [] { return std::string("en-US"); },
            .corrections = [] { return CorrectionList(); },
            .wordList = [] { return WordList(); },
            .endFixing =
                [this](const std::string& heard, const std::optional<std::string>& offered,
                       const std::optional<std::string>& recognized) { keys->endFixing(heard, offered, recognized); },
            .recordHistory = [this](const DictationHistoryTexts& texts) { recorded.push_back(texts); },
            .presentResult = [this] { ++presented; },
            .rebuildMenu = [] {},
            .step = realStep ? realChunkStep() : fix.step(),
        });
    }
    // Without a code model this returns an empty step, the same as leaving the context's field
    // out. Otherwise the step captures a copy of the model function, so later changes to the field
    // don't reach it.
    DictationChunkStep realChunkStep() const {
        if (!codeModel) return {};
        return [model = codeModel](const std::string& chunk, bool isFinal, std::optional<SpokenCodeFormatter> coder,
                                   const std::optional<TranscriptFixer>& fixer, std::stop_token token) {
            // The coder arrives by value, so the model is set on this chunk's copy only. It is
            // absent when the spoken-code pass is off.
            if (coder) coder->model = model;
            return DictationTextPipeline::process(chunk, isFinal, coder, fixer, std::move(token),
                                                  DictationTextPipeline::ChunkSteps{.env = testsupport::testEnv()});
        };
    }
    // A key press: the pipeline of this dictation.
    std::shared_ptr<DictationFixPipeline> begin() {
        // One fixing serves the whole run; only the pipeline is made anew for each key press.
        if (!fixing) make();
        std::shared_ptr<DictationFixPipeline> pipeline = fixing->makePipeline();
        writing.session->fixPipeline = pipeline;
        return pipeline;
    }
    // The ending may be null before finishFixing has set it, so it is tested first. The result is
    // false when the wait runs out, which the tests assert on.
    bool ended() {
        return pumpUntil(*main, [&] { return fixing->ending() && fixing->ending()->isFinished(); });
    }
};

// One chunk outcome and its traces. An empty fix outcome means that no fix ran and is logged as
// "off"; `fixes` says whether the answer changes the text, and `logged` is the part of the log
// line between "Chunk: " and " in ".
struct OutcomeCase {
    const char* name;
    std::optional<SpokenCodeFormatter::Outcome> code;
    std::optional<TranscriptFixer::Outcome> fix;
    bool fixes;
    std::string logged;
};

TEST(DictationFixing, EachChunksOutcomeReachesTheHistoryTextsAndOnlyAFixChangesWhatIsWritten) {
    using Code = SpokenCodeFormatter::Outcome;
    using Fix = TranscriptFixer::Outcome;
    // Only "fixed" changes the chunk. The other four return it as it came, so they must all end
    // with the same text, message and empty original.
    const std::vector<OutcomeCase> cases{
        {"fixed", Code::skipped, Fix::fixed, true, "code skipped (0 spans), fix fixed"},
        {"unchanged", Code::skipped, Fix::unchanged, false, "code skipped (0 spans), fix unchanged"},
        {"rejected", Code::skipped, Fix::rejected, false, "code skipped (0 spans), fix rejected"},
        {"timedOut", Code::skipped, Fix::timedOut, false, "code skipped (0 spans), fix timedOut"},
        {"noModel", Code::noModel, std::nullopt, false, "code noModel (0 spans), fix off"},
    };
    for (const OutcomeCase& item : cases) {
        SCOPED_TRACE(item.name);
        FixingRun run;
        // The outcome is given by the case and not derived from the text. The coded text stays the
        // chunk itself, so any difference in the written text comes from the fix alone.
        run.fix.answer = [item](const std::string& chunk, bool) {
            std::string text = chunk;
            if (item.fixes && text.find("wurld") != std::string::npos) text.replace(text.find("wurld"), 5, "world");
            return DictationTextPipeline::ChunkResult{
                .text = text, .coded = chunk, .codeSpans = 0, .codeOutcome = item.code, .fixOutcome = item.fix};
        };
        const std::shared_ptr<DictationFixPipeline> pipeline = run.begin();
        ASSERT_TRUE(pipeline);
        LogCapture log;
        // Spoken code holds the last word back until a full stop ends it;
        // both updates arrive before the worker takes them: one chunk.
        run.writing.commit("hello wurld");
        EXPECT_EQ(pipeline->submitted(), "hello");
        run.writing.commit("hello wurld.");
        // The chunk counts as asked once the step has it, and nothing has been released yet, so
        // from here on a worker is known to be waiting inside it.
        ASSERT_TRUE(pumpUntil(*run.main, [&] { return run.fix.asked().size() == 1; }));

        // The final result arrives while the chunk is still being fixed: the
        // dictation stays busy, and the chunk is written first.
        run.fixing->finishFixing("hello wurld. And more.", "hello wurld. And more.");
        EXPECT_TRUE(pipeline->finishing());
        run.main->runUntilIdle();
        // Pumping must not write anything: the first chunk is still held, and the rest may not
        // overtake it.
        EXPECT_TRUE(run.writing.typed.empty());
        run.fix.releaseAll();
        ASSERT_TRUE(run.ended());

        const std::string written = item.fixes ? "hello world." : "hello wurld.";
        // Two pieces in order show that the rest was typed after the chunk and not merged with it.
        EXPECT_EQ(run.writing.typed, (std::vector<std::string>{written, " And more."}));
        // The last rest is the final text without what was already submitted: "hello wurld. And
        // more." less "hello wurld." leaves " And more.".
        EXPECT_EQ(run.fix.asked(), (std::vector<std::string>{"hello wurld.", " And more."}));
        // The end detaches the pipeline from the session, which is what makes the dictation no
        // longer busy.
        EXPECT_EQ(run.writing.session->fixPipeline, nullptr);
        EXPECT_EQ(run.presented, 1);
        ASSERT_EQ(run.recorded.size(), 1u);
        const DictationHistoryTexts& texts = run.recorded[0];
        EXPECT_EQ(texts.recognized, "hello wurld. And more.");
        EXPECT_EQ(texts.heard, "hello wurld. And more.");
        // The history gets the written chunk and the rest separately, here "hello world." and "
        // And more.". The coded texts below hold the same split before the fix.
        EXPECT_EQ(texts.fixedWritten, written);
        EXPECT_EQ(texts.rest, " And more.");
        ASSERT_TRUE(texts.coded.has_value());
        EXPECT_EQ(texts.coded->written, "hello wurld.");
        EXPECT_EQ(texts.coded->rest, " And more.");
        EXPECT_EQ(run.writing.session->historyOutcome,
                  (DictationRecord::Outcome{.kind = DictationRecord::OutcomeKind::typed}));
        // The record's text and the words the fix changed.
        const DictationRecord::EndText end =
            DictationRecord::endText(texts.recognized, !run.writing.session->resultOriginal.empty(), texts.fixedWritten,
                                     texts.rest, run.writing.session->insertedText, texts.coded);
        EXPECT_EQ(end.text, item.fixes ? "hello world. And more." : "hello wurld. And more.");
        EXPECT_EQ(end.aiChangedWords, item.fixes ? 1 : 0);
        // Copy Original is offered only when the written text differs from what was heard;
        // otherwise both the original and the added sentence stay away.
        if (item.fixes) {
            EXPECT_EQ(run.writing.session->resultOriginal, "hello wurld. And more.");
            EXPECT_EQ(run.writing.state->message,
                      typedMessage + " The local model fixed misheard words; Copy Original has what was heard.");
            EXPECT_EQ(run.writing.session->resultText, "hello world. And more.");
            EXPECT_EQ(run.writing.session->lastTranscript, "hello world. And more.");
        } else {
            EXPECT_TRUE(run.writing.session->resultOriginal.empty());
            EXPECT_EQ(run.writing.state->message, typedMessage);
            EXPECT_EQ(run.writing.session->resultText, "hello wurld. And more.");
        }
        const std::vector<std::string> lines = log.messages("ai-fix");
        // One line for each chunk: the streamed one with its two words, then the last rest, which
        // is marked as final.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].rfind("Chunk: " + item.logged + " in ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(" ms, 2 words"), std::string::npos) << lines[0];
        EXPECT_NE(lines[1].find(", final"), std::string::npos) << lines[1];
    }
}

// The same spoken path is dictated into a terminal and into an ordinary field. Both find one code
// span and keep the original; only the backticks around /etc/hosts differ.
TEST(DictationFixing, SpokenCodeIsWrittenAsCodeWithoutBackticksForATerminal) {
    struct CodeCase {
        bool terminal;
        std::string typed;
    };
    for (const CodeCase& item : {CodeCase{true, "open /etc/hosts"}, CodeCase{false, "open `/etc/hosts`"}}) {
        FixingRun run;
        run.realStep = true;
        // The local model's answer; the rules alone leave "open slash etc"
        // to it.
        run.codeModel = [](const std::string&, const std::string& prompt, std::stop_token) {
            // Only the prompt with the complete path gets an answer. For any other prompt the
            // empty string stands for a model without a usable reply.
            return prompt == "Text: open slash etc slash hosts" ? std::string("open `/etc/hosts`") : std::string();
        };
        // The session's flag and the target are set alike, and both before the pipeline is made.
        run.writing.session->dictationForTerminal = item.terminal;
        run.writing.intoKeys("Editor", item.terminal);
        ASSERT_TRUE(run.begin());
        for (const std::string& committed : {"open", "open slash etc", "open slash etc slash hosts"})
            run.writing.commit(committed);
        // Waits until no chunk is in work before the final text is handed in. The session may have
        // no pipeline by then, so that is tested first, and the cast is needed because the session
        // holds it under a more general type.
        ASSERT_TRUE(pumpUntil(*run.main, [&] { return !run.writing.session->fixPipeline ||
                                                      !std::static_pointer_cast<DictationFixPipeline>(
                                                           run.writing.session->fixPipeline)->worker(); }));
        run.fixing->finishFixing("open slash etc slash hosts", "open slash etc slash hosts");
        ASSERT_TRUE(run.ended());
        // Compares the joined text, not the pieces, since the split into chunks is not the point
        // here.
        EXPECT_EQ(run.writing.written(), item.typed) << item.terminal;
        ASSERT_EQ(run.recorded.size(), 1u);
        EXPECT_EQ(run.recorded[0].codeSpans, 1) << item.terminal;
        EXPECT_EQ(run.writing.session->resultOriginal, "open slash etc slash hosts") << item.terminal;
        EXPECT_EQ(run.writing.state->message,
                  typedMessage + " Spoken paths and commands were written as code; Copy Original has what was heard.")
            << item.terminal;
    }
}

// A pass exists only when its setting is on, and the fix also needs an installed model. With
// neither pass there is no pipeline at all, and spoken code alone is enough to make one.
TEST(DictationFixing, TheSettingsAndTheLocalModelMakeOrLeaveOutEachPass) {
    struct SettingsCase {
        const char* name;
        bool aiFix;
        bool spokenCode;
        std::optional<DeepModelStatus> model;
        bool pipeline;
        bool formatsCode;
        bool fixes;
    };
    // The last case shows that the passes are decided separately: while the model downloads, the
    // fixer is left out but the code pass stays.
    const std::vector<SettingsCase> cases{
        {"both off", false, false, DeepModelStatus::installed, false, false, false},
        {"spoken code only", false, true, DeepModelStatus::installed, true, true, false},
        {"the fix only", true, false, DeepModelStatus::installed, true, false, true},
        {"both", true, true, DeepModelStatus::installed, true, true, true},
        {"the fix without a model", true, false, std::nullopt, false, false, false},
        {"the fix with the model not installed", true, false, DeepModelStatus::notInstalled, false, false, false},
        {"the fix while the model downloads", true, true, DeepModelStatus::downloading, true, true, false},
    };
    for (const SettingsCase& item : cases) {
        SCOPED_TRACE(item.name);
        FixingRun run;
        run.preferences.aiFix = item.aiFix;
        run.preferences.spokenCode = item.spokenCode;
        // No status means no model object at all, which differs from a model that reports it isn't
        // installed.
        if (item.model) run.model = unloadableModel(*item.model);
        const std::shared_ptr<DictationFixPipeline> pipeline = run.begin();
        // An assertion, because the lines below would otherwise call through a null pointer when a
        // pipeline was expected.
        ASSERT_EQ(pipeline != nullptr, item.pipeline);
        if (!pipeline) continue;
        EXPECT_EQ(pipeline->formatsCode(), item.formatsCode);
        EXPECT_EQ(pipeline->hasFixer(), item.fixes);
    }
}

// A failed write stops the pipeline for the rest of the dictation. What couldn't be written is
// offered in its fixed form, followed by the later words as they were recognized.
TEST(DictationFixing, AChunkThatCannotBeWrittenLeavesItsFixedTextAndTheRestToCopyResult) {
    FixingRun run;
    // Nothing needs to be held here, so every chunk passes the step at once.
    run.fix.releaseAll();
    const std::shared_ptr<DictationFixPipeline> pipeline = run.begin();
    run.writing.commit("hello.");
    // Waits for the first write to be complete, so that the failing answer set next can only meet
    // the second chunk.
    ASSERT_TRUE(pumpUntil(*run.main, [&] { return !pipeline->worker() && !run.writing.typed.empty(); }));
    run.writing.typingAnswer = InsertionOutcome::needsCopy("The keyboard cannot type this text into Editor.");
    run.writing.commit("hello. wurld.");
    ASSERT_TRUE(pumpUntil(*run.main, [&] { return pipeline->stopped(); }));
    // Typing would succeed again from here, so the silence that follows comes from the stopped
    // pipeline and not from another failure.
    run.writing.typingAnswer.reset();
    run.writing.commit("hello. wurld. again.");
    run.main->runUntilIdle();
    // The text committed after the stop is not submitted, so " again." is missing here.
    EXPECT_EQ(pipeline->submitted(), "hello. wurld.");

    run.fixing->finishFixing("hello. wurld. again.", "hello. wurld. again.");
    ASSERT_TRUE(run.ended());
    EXPECT_EQ(run.writing.typed, (std::vector<std::string>{"hello."}));
    // Made of the failed chunk after its fix, " world.", and the unsubmitted rest " again.". The
    // first chunk is left out because it is already in the field.
    EXPECT_EQ(run.writing.session->resultText, " world. again.");
    EXPECT_EQ(run.writing.session->resultOriginal, "hello. wurld. again.");
    EXPECT_EQ(run.writing.state->message,
              "Inserted the first part; couldn't write the rest. Use Copy Result. Copy Result has the text after the "
              "local model's fix; Copy Original has what was heard.");
    ASSERT_EQ(run.recorded.size(), 1u);
    EXPECT_EQ(run.recorded[0].rest, " world. again.");
    ASSERT_TRUE(run.writing.session->historyOutcome.has_value());
    EXPECT_EQ(run.writing.session->historyOutcome->reason, "The keyboard cannot type this text into Editor.");
    // Only the rest as recognized was fixed again: never the last rest.
    EXPECT_EQ(run.fix.asked(), (std::vector<std::string>{"hello.", " wurld."}));
}

// Here the dictation fails instead of finishing, so the end comes through the status flow. It must
// offer the same fixed remainder that a normal end would.
TEST(DictationFixing, AFailedDictationOffersTheFixedTextOfTheChunkThatCouldNotBeWritten) {
    FixingRun run;
    run.fix.releaseAll();
    DictationKeyHandling& keys = *run.keys;
    // Replaces the fixture's flow with one whose end of fixing goes through the key handling;
    // finishFixing is not used in this test.
    run.writing.flow = std::make_unique<DictationStatusFlow>(DictationStatusContext{
        .state = run.writing.state,
        .session = run.writing.session,
        .endFixing = [&keys](const std::string& heard, const std::optional<std::string>& offered,
                             const std::optional<std::string>& recognized) {
            keys.endFixing(heard, offered, recognized);
        },
    });
    const std::shared_ptr<DictationFixPipeline> pipeline = run.begin();
    run.writing.commit("hello.");
    ASSERT_TRUE(pumpUntil(*run.main, [&] { return !pipeline->worker() && !run.writing.typed.empty(); }));
    run.writing.typingAnswer = InsertionOutcome::needsCopy("The keyboard cannot type this text into Editor.");
    run.writing.commit("hello. wurld.");
    ASSERT_TRUE(pumpUntil(*run.main, [&] { return pipeline->stopped(); }));

    // Set by hand and not through a commit, because the pipeline has already stopped.
    run.writing.session->latestCommitted = "hello. wurld. again.";
    run.writing.flow->receive(DictationStatus{.phase = DictationPhase::failed,
                                              .utteranceID = std::nullopt,
                                              .text = "hello. wurld. again.",
                                              .committedText = "hello. wurld. again.",
                                              .message = std::string("The microphone stopped.")});

    // Nothing is pumped after the failure arrives, so the pipeline must be detached and the result
    // set within the call itself.
    EXPECT_EQ(run.writing.session->fixPipeline, nullptr);
    EXPECT_TRUE(pipeline->stopped());
    EXPECT_EQ(run.writing.session->resultText, " world. again.");
    EXPECT_EQ(run.writing.session->resultOriginal, "hello. wurld. again.");
    EXPECT_EQ(run.writing.state->message,
              "The microphone stopped. Text inserted before the failure stays in the field. Copy Original has what was "
              "heard, before the local model's fix. Copy Result has the words that were not inserted.");
}

// A cancellation while the last rest is held must win over the answer that arrives later: the
// first chunk stays written, but nothing is typed, recorded or presented after it.
TEST(DictationFixing, ADictationCancelledWhileItsLastRestIsFixedWritesAndRecordsNothing) {
    FixingRun run;
    const std::shared_ptr<DictationFixPipeline> pipeline = run.begin();
    // Releases are counted, so this one may come before any chunk is asked. It lets the first
    // through, and the second waits until two have been released.
    run.fix.release();
    run.writing.commit("hello.");
    ASSERT_TRUE(pumpUntil(*run.main, [&] { return !pipeline->worker() && run.writing.typed.size() == 1; }));

    run.fixing->finishFixing("hello. wurld.", "hello. wurld.");
    // Makes sure that the rest " wurld." is inside the step before the cancellation, not still
    // queued.
    ASSERT_TRUE(pumpUntil(*run.main, [&] { return run.fix.asked().size() == 2; }));
    run.keys->cancelDictation();
    run.fix.releaseAll();
    // The ending must still finish after a cancellation, or this wait would run out.
    ASSERT_TRUE(run.ended());

    EXPECT_EQ(run.writing.typed, (std::vector<std::string>{"hello."}));
    EXPECT_TRUE(run.recorded.empty());
    EXPECT_EQ(run.presented, 0);
    EXPECT_EQ(run.writing.session->insertionBlockReason, DictationKeyHandling::cancelledReason);
}

}  // namespace DictationFixingTests
}  // namespace auren
