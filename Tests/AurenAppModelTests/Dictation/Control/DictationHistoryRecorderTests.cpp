/*
 * Checks the path from dictation status updates to a stored history record, and the status line
 * shown when saving fails. `Recording` gives the recorder stub callbacks and collects the records,
 * for tests of a record's contents; `RealHistory` gives it a real service, store and audio writer,
 * for tests that look at files on disk. Both keep the draft, outcome and audio in a shared session
 * state, which a test fills first and `record()` then consumes. Tests over the real history call
 * `settle()` before they look at records or files. Draft and record times are offsets from one
 * fixed key press.
 */
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenAppModel/Dictation/Control/DictationHistoryRecorder.hpp"
#include "AurenAppModel/Dictation/Control/DictationStatusFlow.hpp"
#include "AurenAppModel/Dictation/Control/HistoryProblemStatus.hpp"
#include "AurenAudio/Dictation/DictationAudioWriter.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenStorage/UserStores/DictationHistoryService.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace DictationHistoryRecorderTests {

namespace fs = std::filesystem;

const Date keyDown{std::chrono::seconds{1'800'000'000}};

// Offsets are given as fractional seconds, such as 1.5 or 5.5, and cast to the clock's own tick,
// because a floating-point duration does not convert implicitly to an integer one.
Date at(double seconds) {
    return keyDown + std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
}

DictationStatus status(DictationPhase phase, std::optional<UUID> id) {
    DictationStatus made;
    made.phase = phase;
    made.utteranceID = id;
    return made;
}

// The id starts empty so that `notePhase` can fill it from the first status; tests that skip
// `notePhase` set it themselves where the id matters. Both listening times start empty too, which
// stands for a dictation that never listened.
DictationHistoryDraft draft() {
    return DictationHistoryDraft{.id = std::nullopt,
                                 .date = keyDown,
                                 .app = std::string("Editor"),
                                 .language = "en-US",
                                 .terminal = false,
                                 .listeningStarted = std::nullopt,
                                 .listeningEnded = std::nullopt};
}

// A recorder over a session whose records are collected, at a clock the
// test sets.
struct Recording {
    std::shared_ptr<DictationSessionState> session = std::make_shared<DictationSessionState>();
    // A dictation without a listening end is measured up to this time: started at 12, it counts 20
    // - 12 = 8 seconds.
    Date now = at(20);
    bool off = false;
    bool secure = false;
    bool fillers = true;
    CorrectionList corrections;
    std::vector<DictationRecord> added;
    std::vector<bool> addedAudio;
    int after = 0;

    // The callbacks hold `this`, so the `Recording` must stay in place and outlive the recorder.
    // Tests change `fillers` or `corrections` on the struct and then ask for a new recorder, which
    // reads the same fields.
    DictationHistoryRecorder recorder() {
        return DictationHistoryRecorder(DictationHistoryContext{
            .session = session,
            .now = [this] { return now; },
            .removeFillers = [this] { return fillers; },
            .corrections = [this] { return corrections; },
            .historyOff = [this] { return off; },
            .secureInput = [this] { return secure; },
            .add =
                [this](const DictationRecord& record, std::shared_ptr<DictationAudioWriter> audio) {
                    added.push_back(record);
                    // Records whether a writer was handed over, then discards it, since nothing
                    // behind this stub would store the audio.
                    addedAudio.push_back(audio != nullptr);
                    if (audio) audio->discard();
                },
            .afterRecord = [this] { ++after; },
        });
    }
};

// `notePhase` takes the id from the first status and then ignores statuses of other utterances.
// The first `listening` sets the start and the first `finalizing` after it sets the end, so the
// repeats at 3 and 6 seconds move neither: the draft ends with 2 and 5.
TEST(DictationHistoryRecorderTests, DraftTimesFollowTheirOwnUtterance) {
    const UUID id = UUID::random();
    std::optional<DictationHistoryDraft> noted = draft();
    DictationHistoryRecorder::notePhase(noted, status(DictationPhase::preparing, id), at(1));
    DictationHistoryRecorder::notePhase(noted, status(DictationPhase::finalizing, id), at(1.5));
    DictationHistoryRecorder::notePhase(noted, status(DictationPhase::listening, id), at(2));
    DictationHistoryRecorder::notePhase(noted, status(DictationPhase::listening, id), at(3));
    // A late update of an earlier dictation changes nothing.
    DictationHistoryRecorder::notePhase(noted, status(DictationPhase::result, UUID::random()), at(4));
    EXPECT_EQ(noted->id, id);
    EXPECT_EQ(noted->listeningStarted, at(2));
    // Still empty for two reasons: the `finalizing` at 1.5 came before any listening, and the
    // `result` at 4 belonged to another utterance.
    EXPECT_FALSE(noted->listeningEnded);
    DictationHistoryRecorder::notePhase(noted, status(DictationPhase::finalizing, id), at(5));
    DictationHistoryRecorder::notePhase(noted, status(DictationPhase::result, id), at(6));
    EXPECT_EQ(noted->listeningEnded, at(5));

    // Without a draft there is no dictation to time, and a status must not create one.
    std::optional<DictationHistoryDraft> none;
    DictationHistoryRecorder::notePhase(none, status(DictationPhase::listening, id), at(1));
    EXPECT_FALSE(none);
}

TEST(DictationHistoryRecorderTests, ScriptedDictationsMakeTheirRecords) {
    using Outcome = DictationRecord::Outcome;
    // The two outcomes decide what happens to `resultText`: with `partial`, "it now" is kept as
    // the unwritten rest, while with `whole` the text "leftover" is dropped although the session
    // still holds it.
    const Outcome partial{DictationRecord::OutcomeKind::needsCopy, "Stopped.", true};
    const Outcome whole{DictationRecord::OutcomeKind::inserted, std::nullopt, false};
    struct Case {
        const char* name;
        // Seconds after the key press; an empty value leaves that time unset in the draft.
        std::optional<double> started, ended;
        std::string recognized, heard, latestCommitted, resultText;
        Outcome outcome;
        // Expected listening time, end minus start: 5.5 - 2 = 3.5. Without an end the clock's 20
        // takes its place, and without a start the length is 0.
        double seconds;
        // The heard text falls back in steps: the given `heard`, else the session's
        // `latestCommitted`, else the recognized text. "one two" in lower case shows that the
        // committed text goes before the recognized "One two".
        std::string wantHeard;
        std::optional<std::string> wantUnwritten;
        std::int64_t words;
    };
    const std::vector<Case> cases = {
        {"spoken and ended", 2, 5.5, "Hello there world", "hello there world", "", "", whole, 3.5,
         "hello there world", std::nullopt, 3},
        {"never listened", std::nullopt, std::nullopt, "Hi.", "", "", "", whole, 0, "Hi.", std::nullopt, 1},
        {"still listening counts to now", 12, std::nullopt, "One two", "", "one two", "", whole, 8, "one two",
         std::nullopt, 2},
        {"partly written keeps the rest", 2, 3, "Send it now", "send it now", "", "it now", partial, 1,
         "send it now", "it now", 3},
        {"fully written has no rest", 2, 3, "Send it", "send it", "", "leftover", whole, 1, "send it",
         std::nullopt, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recording recording;
        DictationHistoryDraft made = draft();
        made.id = UUID::random();
        if (c.started) made.listeningStarted = at(*c.started);
        if (c.ended) made.listeningEnded = at(*c.ended);
        recording.session->historyDraft = made;
        recording.session->historyOutcome = c.outcome;
        recording.session->latestCommitted = c.latestCommitted;
        recording.session->resultText = c.resultText;
        recording.recorder().record(DictationHistoryTexts{.recognized = c.recognized, .heard = c.heard});
        ASSERT_EQ(recording.added.size(), 1u);
        const DictationRecord& record = recording.added[0];
        EXPECT_EQ(record.id, *made.id);
        EXPECT_EQ(record.date, keyDown);
        EXPECT_EQ(record.app, std::optional<std::string>("Editor"));
        EXPECT_EQ(record.language, "en-US");
        EXPECT_EQ(record.text, c.recognized);
        EXPECT_EQ(record.heard, c.wantHeard);
        EXPECT_EQ(record.unwritten, c.wantUnwritten);
        EXPECT_DOUBLE_EQ(record.seconds, c.seconds);
        EXPECT_EQ(record.words, c.words);
        EXPECT_EQ(record.outcome, c.outcome);
        // Recording consumes the draft and the outcome, so neither can leak into the next
        // dictation's record.
        EXPECT_FALSE(recording.session->historyDraft);
        EXPECT_FALSE(recording.session->historyOutcome);
        EXPECT_EQ(recording.after, 1);
    }
}

// Compares what was heard, "um run cube control", with what was recognized, "run kubectl". The one
// correction turns "cube control" into "kubectl" and counts 1; the dropped "um" counts only while
// filler removal is switched on.
TEST(DictationHistoryRecorderTests, FixesCountFillersCorrectionsAndCodeSpans) {
    Recording recording;
    recording.corrections.add(Correction{.heard = "cube control", .meant = "kubectl"});
    // Each run needs a fresh draft and outcome because `record()` clears both. `added` is emptied
    // so that index 0 is this run's record, and `at(0)` throws if the recorder made none.
    const auto run = [&](bool fillers, const std::string& original) {
        recording.fillers = fillers;
        recording.added.clear();
        recording.session->historyDraft = draft();
        recording.session->historyOutcome = DictationRecord::Outcome{};
        // The original decides whether code spans count: left empty it gives 0, and with a text
        // that differs from the written one the 2 spans are reported.
        recording.session->resultOriginal = original;
        recording.recorder().record(
            DictationHistoryTexts{.recognized = "run kubectl", .heard = "um run cube control", .codeSpans = 2});
        return recording.added.at(0).fixes;
    };
    const DictationRecord::Fixes on = run(true, "");
    EXPECT_TRUE(on.fillersRemoved);
    EXPECT_EQ(on.corrections, 1);
    EXPECT_EQ(on.codeSpans, 0) << "code spans count only when the written text changed";
    const DictationRecord::Fixes off = run(false, "um run cube control");
    EXPECT_FALSE(off.fillersRemoved);
    EXPECT_EQ(off.codeSpans, 2);
}

// A real history over a temporary support folder with the real audio writer.
struct RealHistory {
    // Members are destroyed in reverse order, so the recording with any audio writers left in its
    // session goes first, then the service, then the executor and its workers, and the folder
    // last. Keep the folder and the workers above whatever uses them.
    testsupport::TemporaryFolder home;
    WorkerPool workers{2, "history-recorder-tests"};
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>(workers);
    UserDefaults defaults{home / "config", testsupport::testEnv()};
    std::shared_ptr<DictationHistoryService> service;
    Recording recording;

    // The service is made in the body because it needs the folder, the defaults and the main
    // executor, which are ready by then.
    RealHistory() {
        DictationHistoryStore store(home / "History", testsupport::testEnv());
        service = DictationHistoryService::make(std::move(store), defaults, main);
    }

    // Shares the session and the `secure` flag with `recording`, but has its own fixed clock and
    // sends records to the real service, so `recording.added` stays empty here. Whether history is
    // off is read from the service's retention. `afterRecord` is left empty, so recording has to
    // work without it.
    DictationHistoryRecorder recorder() {
        return DictationHistoryRecorder(DictationHistoryContext{
            .session = recording.session,
            .now = [] { return at(9); },
            .removeFillers = [] { return true; },
            .corrections = [] { return CorrectionList(); },
            .historyOff = [this] { return service->retention() == HistoryRetention::off; },
            .secureInput = [this] { return recording.secure; },
            .add = [this](const DictationRecord& record,
                          std::shared_ptr<DictationAudioWriter> audio) { service->add(record, std::move(audio)); },
            .afterRecord = {},
        });
    }

    std::shared_ptr<DictationAudioWriter> writer(const UUID& id) {
        auto made = std::make_shared<DictationAudioWriter>(service->store(), id, testsupport::testEnv());
        // Twenty frames of 1600 samples at 16000 per second last 0.1 seconds each, which matches
        // the step of their start times: 2 seconds of steady signal without gaps.
        for (int i = 0; i < 20; ++i) {
            made->append(PCMFrame(std::vector<float>(1600, 0.1f), 16000, 1, i * 0.1));
        }
        return made;
    }

    void settle() {
        // The order matters: the flush first gets pending work written, and then the main executor
        // runs what was queued on it. A failed assertion here leaves only this helper; the calling
        // test goes on.
        ASSERT_EQ(service->flush(60), DictationHistoryService::FlushResult::written);
        main->runUntilIdle();
    }

    // Starts one dictation with audio for `audioID`, ended with an outcome.
    UUID begin(std::optional<UUID> audioID) {
        const UUID id = UUID::random();
        DictationHistoryDraft made = draft();
        made.id = id;
        recording.session->historyDraft = made;
        recording.session->historyOutcome = DictationRecord::Outcome{};
        // Without an `audioID` the audio carries the dictation's own id, the normal case. A
        // different id builds the mismatch in which the audio must not be attached to the record.
        const UUID audio = audioID.value_or(id);
        recording.session->historyAudio.emplace(audio, writer(audio));
        return id;
    }

    // Looks in the folder itself and not at the records, so a file that no record points to is
    // found as well.
    std::vector<fs::path> audioFiles() const { return testsupport::filesUnder(service->store().audioDirectory()); }
};

TEST(DictationHistoryRecorderTests, TheDictationsOwnAudioIsKeptPrivately) {
    RealHistory history;
    const UUID id = history.begin(std::nullopt);
    history.recorder().record(DictationHistoryTexts{.recognized = "Keep this", .heard = "keep this"});
    history.settle();
    ASSERT_EQ(history.service->records().size(), 1u);
    const DictationRecord& kept = history.service->records()[0];
    EXPECT_EQ(kept.id, id);
    ASSERT_TRUE(kept.audio);
    const fs::path file = history.service->store().audioURL(id);
    ASSERT_TRUE(fs::exists(file)) << file;
    EXPECT_EQ(file.extension(), ".m4a");
    // The `struct` keyword is needed because the type and the function share the name `stat`.
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions; 0600 means the owner may read
    // and write and nobody else has access.
    EXPECT_EQ(info.st_mode & 0777, 0600);
    // One file in total: nothing temporary is left beside the finished one.
    EXPECT_EQ(history.audioFiles().size(), 1u);
}

TEST(DictationHistoryRecorderTests, AudioOfAnotherUtteranceIsDroppedAndTheRecordKept) {
    RealHistory history;
    // The audio gets a random id that differs from the draft's, so the recorder has to drop the
    // audio and still save the text.
    history.begin(UUID::random());
    history.recorder().record(DictationHistoryTexts{.recognized = "Keep this", .heard = "keep this"});
    history.settle();
    ASSERT_EQ(history.service->records().size(), 1u);
    EXPECT_FALSE(history.service->records()[0].audio);
    EXPECT_TRUE(history.audioFiles().empty());
}

TEST(DictationHistoryRecorderTests, RefusedDictationsLeaveNothingOnDisk) {
    struct Case {
        const char* name;
        bool draft;
        bool outcome;
        // Text made of white space alone counts as empty.
        std::string text;
        bool off;
        bool secure;
    };
    const std::vector<Case> cases = {
        {"no draft", false, true, "Text", false, false},     {"no outcome", true, false, "Text", false, false},
        {"empty text", true, true, "  \n", false, false},    {"history off", true, true, "Text", true, false},
        {"secure input on", true, true, "Text", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RealHistory history;
        history.begin(std::nullopt);
        // Every case starts from a complete dictation with audio and then changes one thing, so
        // each refusal has a single cause.
        if (!c.draft) history.recording.session->historyDraft.reset();
        if (!c.outcome) history.recording.session->historyOutcome.reset();
        if (c.off) history.service->setRetention(HistoryRetention::off);
        history.recording.secure = c.secure;
        history.recorder().record(DictationHistoryTexts{.recognized = c.text, .heard = c.text});
        history.settle();
        EXPECT_TRUE(history.service->records().empty());
        EXPECT_TRUE(history.audioFiles().empty());
        // A refused dictation must also leave the session, or its audio and draft could be taken
        // for the next one's.
        EXPECT_FALSE(history.recording.session->historyAudio);
        EXPECT_FALSE(history.recording.session->historyDraft);
    }
}

TEST(DictationHistoryRecorderTests, ACancelledDictationLeavesNoAudioFile) {
    RealHistory history;
    history.begin(std::nullopt);
    // The path is read now because the writer may be gone from the session once the flow has
    // handled the status.
    const fs::path partial = history.recording.session->historyAudio->second->url();
    DictationStatusFlow flow(DictationStatusContext{.session = history.recording.session});
    // No recorder takes part here: the default status alone has to make the flow drop the audio.
    flow.receive(DictationStatus{});
    history.settle();
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_TRUE(history.audioFiles().empty());
}

// `show` changes the line passed by reference and returns whether it did. It remembers the text
// from before the first problem, so "Ready" comes back even after a second problem has replaced
// the first.
TEST(DictationHistoryRecorderTests, HistoryProblemsReplaceAndRestoreTheStatusLine) {
    HistoryProblemStatus problem;
    std::string message = "Ready";
    EXPECT_FALSE(problem.show(std::nullopt, message));
    EXPECT_EQ(message, "Ready");

    EXPECT_TRUE(problem.show(std::string(HistoryProblemStatus::saveProblem), message));
    EXPECT_EQ(message, "This dictation could not be saved in History.");
    EXPECT_TRUE(problem.show(std::string("The dictation could not be updated in History."), message));
    EXPECT_TRUE(problem.show(std::nullopt, message));
    EXPECT_EQ(message, "Ready") << "two problems in a row restore the status before the first";
    EXPECT_FALSE(problem.showing());

    // Something else changed the line meanwhile: it stays.
    problem.show(std::string(HistoryProblemStatus::saveProblem), message);
    // The line no longer holds the problem text, so clearing the problem must not bring the
    // remembered "Ready" back over "Listening".
    message = "Listening";
    problem.show(std::nullopt, message);
    EXPECT_EQ(message, "Listening");
}

}  // namespace DictationHistoryRecorderTests
}  // namespace auren
