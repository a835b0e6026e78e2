/*
 * Runs the deep transcription stage on session folders built in a temporary directory, with a
 * scripted engine in place of the speech model. A DeepSession makes the folder; a test then
 * changes its public fields, its files or the request before the stage runs. The request copies
 * the fields when it is built, while the dependency callbacks read them when called, so a late
 * change reaches the stage through the callbacks. Tests compare the returned outcome, the recorded
 * stage outcomes, the engine's requests and the folder's current transcript. The last two tests
 * call the stage's base lookup and edit check directly.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Session/AudioSource.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenCore/Session/MeetingInfo.hpp"
#include "AurenCore/Speakers/SpeakerHead.hpp"
#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"
#include "AurenCore/Transcript/TranscriptWordFixKind.hpp"
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptionStage.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Common/ProcessingJournal.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Common/StageRecorder.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptPublisher.hpp"
#include "AurenStorage/Session/AudioDeletedRecord.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "ReplayTestSupport.hpp"
#include "Finishing/PostProcessing/WordFixes/WordFixFixtures.hpp"

namespace auren {
namespace DeepTranscriptionStageRunTests {

namespace fs = std::filesystem;
namespace Stage = DeepTranscriptionStage;
using WordFixFixtures::timedSegment;
using WordFixFixtures::transcriptOf;

// One fixed instant for the records written here and for the journal's wall clock, so whole values
// can be compared for equality.
const Date made = dateFromUnixSeconds(1'700'000'000);
const std::string engine(DeepTranscriptionModel::engine);
const std::string missingModel(DeepTranscriptionModel::missingModelMessage);
// The long messages are written out in full instead of being read from the stage, so a change in
// the wording the user sees fails these tests.
const std::string severalLanguages =
    "This meeting is in several languages; deep transcription handles meetings in one language for now, so the "
    "transcript was kept.";
const std::string notEnglish = "Deep transcription is tuned for English meetings; this meeting keeps the live transcript.";
const std::string reviewEdits =
    "Words were edited in Review, so the meeting was not transcribed again. To transcribe it again (the edited "
    "words are replaced), run murmel session deep-transcribe with --force.";
const std::string editedLabels =
    "Speaker labels were edited, so the meeting was not transcribed again. To transcribe it again and label "
    "speakers again (names carry over), run murmel session deep-transcribe with --force.";
// Opening sentence of a failure when the session had a transcript; `noneMade` takes its place when
// there was none. The cause follows after a space.
const std::string kept = "Kept the transcript as it was.";
const std::string noneMade = "No transcript was made.";

// The recorded transcript "T-1": three words on the microphone from 0 s.
Transcript recorded() {
    // The id "seg-1" and the three words matter elsewhere: the speaker turn made by `label` points
    // at this segment and covers all its words.
    TranscriptSegment segment = timedSegment("seg-1", "hello there everyone", 0);
    segment.track = "mic";
    Transcript transcript = transcriptOf({segment}, "T-1");
    transcript.createdAt = made;
    return transcript;
}

// One engine segment of three timed words from 0.5 s.
DeepTranscribedSegment spoken() {
    // Each word carries its own leading space and the word times join up without gaps from 0.5 to
    // 2.0. Answered once for the microphone and once for the system track, this gives 2 segments
    // and 6 words.
    return DeepTranscribedSegment{" Hello there everyone.",
                                  0.5,
                                  2.0,
                                  {{" Hello", 0.5, 0.9, 0.9}, {" there", 0.9, 1.4, 0.9}, {" everyone.", 1.4, 2.0, 0.9}},
                                  false};
}

// What the engine is asked and answers: `answer` gives the segments of the
// n-th request (one request a track here: every track is one piece).
struct EngineScript {
    std::string engine = DeepTranscriptionModel::engine.data();
    std::function<std::vector<DeepTranscribedSegment>(std::size_t)> answer = [](std::size_t) {
        return std::vector<DeepTranscribedSegment>{spoken()};
    };
    // Copies of the requests in the order they came. An empty list shows that the stage ended
    // before it asked the engine for anything.
    std::vector<DeepTranscriptionRequest> requests;
};

// Holds a reference to the script because the stage owns the transcriber and may destroy it, while
// the script stays in the DeepSession and can be read after the run.
class ScriptedDeepTranscriber final : public DeepTranscriber {
public:
    explicit ScriptedDeepTranscriber(EngineScript& script) : script_(script) {}
    std::string engine() const override { return script_.engine; }
    // Counts one token for each byte, so the expected count can be worked out from the prompt:
    // "Standup. Kubernetes." gives 20.
    std::int64_t promptTokenCount(const std::string& text) override { return static_cast<std::int64_t>(text.size()); }
    std::vector<DeepTranscribedSegment> transcribe(const DeepTranscriptionRequest& request, const Progress&,
                                                   std::stop_token) override {
        // The request is stored before the answer is made, so size() - 1 is its number counted
        // from zero: the first request asks for answer 0. An answer that throws still leaves its
        // request on record.
        script_.requests.push_back(request);
        return script_.answer(script_.requests.size() - 1);
    }

private:
    EngineScript& script_;
};

// Answers a fixed number of free bytes.
class FixedFreeSpace final : public FreeSpaceProvider {
public:
    explicit FixedFreeSpace(std::int64_t bytes) : bytes_(bytes) {}
    // The path is ignored, so the result does not depend on the disk the tests run on.
    std::int64_t availableBytes(const fs::path&) const override { return bytes_; }

private:
    std::int64_t bytes_;
};

// Filled by position in the tests, so the order of the members matters: {"de-DE", std::nullopt}
// sets the locale and leaves out the transcript, and keeps both tracks and the name. An empty
// third member makes a session without audio chunks.
struct DeepSetup {
    std::string locale = "en-US";
    std::optional<Transcript> transcript = recorded();
    std::vector<std::string> tracks{"mic", "system"};
    std::string name = "Standup";
};

// A finished session folder with 3 s of tone on each of its tracks and its
// transcript saved, its processing lease held, and the stage's request,
// dependencies and recorder.
class DeepSession {
public:
    // Follows the life of a real session: create, add audio, save the transcript, finish, and only
    // then take the processing lease. The manifest is read last, so it describes the finished
    // session with its chunks.
    explicit DeepSession(const DeepSetup& setup = {}) {
        auto archive = SessionArchive::create(root_.path(), {.name = setup.name,
                                                             .source = AudioSource::microphoneAndSystem,
                                                             .locale = setup.locale,
                                                             .backend = SpeechBackend::speech,
                                                             .env = testsupport::testEnv()});
        session_ = archive->directory();
        int chunk = 1;
        // Chunk ids count up across the tracks: with the default setup the microphone gets
        // "000001" and the system track "000002".
        for (const std::string& track : setup.tracks) addTone(*archive, track, "00000" + std::to_string(chunk++));
        if (setup.transcript) archive->saveTranscript(*setup.transcript, false);
        archive->finish("complete", false);
        // The archive object is let go before the lease is asked for, so the recording side and
        // the processing side of the session do not overlap.
        archive.reset();
        lease_ = SessionArchive::acquireProcessingLease(session_, std::chrono::seconds(1), testsupport::testEnv());
        manifest_ = SessionArchive::readManifest(session_, testsupport::testEnv());
        transcript = setup.transcript;
        // The callbacks capture `this` and look at the fields only when the stage calls them, so a
        // test can set `status`, `loading` or `wordListFailure` after construction. For the same
        // reason a DeepSession must stay where it was built: a copy or a moved object would hold
        // callbacks into the old one.
        dependencies = DeepTranscriptionDependencies{
            engine, [this] { return status; },
            [this](std::stop_token stop) -> std::unique_ptr<DeepTranscriber> {
                // The hook runs before the transcriber exists. If it throws, the stage gets no
                // transcriber and sees the error as a failure to load the model.
                if (loading) loading(stop);
                return std::make_unique<ScriptedDeepTranscriber>(script);
            },
            [this] {
                // The failure is thrown in place of the list, as a file that cannot be read would
                // do. Otherwise the single word is what appears after the meeting's name in the
                // prompt and counts as 1 prompt term.
                if (wordListFailure) throw AurenError::io("words.json cannot be read.");
                return std::vector<std::string>{"Kubernetes"};
            },
            [] { return std::vector<std::string>{}; }};
        // The journal's write effect does nothing and both clocks stand still, so the tests depend
        // neither on a journal file nor on elapsed time.
        ProcessingJournal::Effects effects{[](const PostProcessingRecord&, const fs::path&, std::uint16_t) {},
                                           [] { return BootClock::time_point{}; },
                                           [] { return made; }};
        // Progress reports are collected in the order they are made. The journal lives as long as
        // the session, so a second run would add to the same list.
        journal_ = std::make_shared<ProcessingJournal>(
            session_, PostProcessingRecord{}, [this](const PostProcessingProgress& report) { progress.push_back(report); },
            effects);
    }

    const fs::path& session() const { return session_; }
    const SessionManifest& manifest() const { return manifest_; }

    // A snapshot by value: setting `force`, `anyLanguage`, `freeSpace` or `transcript` afterwards
    // does not change a request already built. A test that needs another clock, a publishing hook
    // or an unrequested run edits the returned copy and passes it to `run`.
    Stage::Request request() const {
        Stage::Request made{.env = testsupport::testEnv()};
        made.session = session_;
        made.manifest = manifest_;
        made.transcript = transcript;
        made.lease = lease_;
        made.requested = true;
        made.force = force;
        made.anyLanguage = anyLanguage;
        made.freeSpace = freeSpace;
        return made;
    }

    Stage::Outcome run(std::stop_token stop = {}) { return run(request(), std::move(stop)); }
    Stage::Outcome run(const Stage::Request& made, std::stop_token stop = {}) {
        // A new recorder for each run, so `outcomes` holds the results of the latest run alone.
        // Its clock stands still, which is why the expected outcomes carry a 0 as their last
        // member.
        StageRecorder recorder(journal_, [] { return BootClock::time_point{}; });
        try {
            auto outcome = Stage::run(made, dependencies, recorder, std::move(stop));
            outcomes = recorder.outcomes();
            return outcome;
        } catch (...) {
            // Outcomes are copied on the way out of a failed run too. Without this the list would
            // stay empty after any exception, and the cancellation test could not show that
            // nothing was recorded.
            outcomes = recorder.outcomes();
            throw;
        }
    }

    // A revision published as current with a journal event, as a stage does.
    void publishRevision(const Transcript& revision, const std::string& kind,
                         const std::map<std::string, std::string>& details) {
        // Publishes under the session's own lease, so the folder gets both the revision and the
        // event that later lookups of a base rely on. The `transcript` field is left alone: a test
        // that wants the stage to start from this revision must assign it as well.
        TranscriptPublisher::publish(
            session_, *lease_,
            [&] {
                return TranscriptPublisher::publish(TranscriptPublisher::Change{revision, {kind, details}}, 0);
            },
            {}, {.env = testsupport::testEnv()});
    }

    void writeMeetingInfo(const std::optional<std::vector<std::string>>& languages) const {
        MeetingInfo info = MeetingInfo::inferred(manifest_.id, AudioSource::microphoneAndSystem, made);
        info.languages = languages;
        nlohmann::json json = info;
        // Sets the key by hand for an empty list, so the file holds an empty array whatever the
        // conversion does with an empty vector.
        if (languages && languages->empty()) json["languages"] = nlohmann::json::array();
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before the stage reads it.
        std::ofstream(SessionPaths::meetingInfo(session_)) << json.dump();
    }

    void markAudioDeleted() const {
        // Only the record of the deletion is written; the chunks stay in the folder and in the
        // manifest. A refusal after this therefore rests on the record and not on missing files.
        AudioDeletedRecord record{1, manifest_.id, made, static_cast<std::int64_t>(manifest_.chunks.size()), 6};
        nlohmann::json json = record;
        std::ofstream(SessionPaths::audioDeleted(session_)) << json.dump();
    }

    // A speaker run on `transcriptID` with the head on it; with `edited` the
    // user renamed its speaker.
    void label(const std::string& transcriptID, bool edited) const {
        // Builds the smallest run that can be edited: one speaker, one cluster and one turn over
        // the three words of "seg-1". The transcript id decides whether the labels belong to the
        // transcript the stage is about to replace.
        DiarizationRun run;
        run.id = "run-1";
        run.sessionID = manifest_.id;
        run.createdAt = made;
        run.transcriptID = transcriptID;
        SessionSpeaker speaker;
        speaker.id = "S1";
        speaker.ordinal = 1;
        speaker.clusterIDs = {"c-S1"};
        run.speakers.push_back(speaker);
        run.turns = {testsupport::speakerTurn("T1", "mic", 0, 0.9, "S1", "c-S1", {{"seg-1", 0, 3}})};
        // The run is stored first, then the head that names it, then the edit that is based on it,
        // so each record refers to something already there.
        SessionSpeakerStore::writeRun(run, session_, testsupport::testEnv());
        SessionSpeakerStore::writeHead(SpeakerHead{1, run.id, made}, session_, testsupport::testEnv());
        if (!edited) return;
        SpeakerEdit edit;
        edit.id = "E1";
        edit.baseRunID = "run-1";
        edit.at = made;
        edit.source = "cli";
        edit.action = SpeakerEditAction{SpeakerEditAction::Rename{"S1", "Ada"}};
        SessionSpeakerStore::appendEdits({edit}, session_, testsupport::testEnv());
    }

    // Reads the folder and not the `transcript` field, so it shows what was really published.
    // Gives nothing when the session has no transcript.
    std::optional<std::string> current() const {
        const auto read = SessionFiles::currentTranscript(session_, testsupport::testEnv());
        return read ? std::optional(read->id) : std::nullopt;
    }
    // Keeps the order of the event log, so a test can tell an event it published itself from the
    // one the stage added after it.
    std::vector<ArchiveEvent> deepEvents() const {
        std::vector<ArchiveEvent> found;
        for (const auto& event : SessionArchive::readEvents(session_, testsupport::testEnv()).events) {
            if (event.kind == MeetingEventKind::deepTranscribed) found.push_back(event);
        }
        return found;
    }

    // The transcript handed to the stage. It starts as the saved one, but a test may replace it
    // without touching the folder.
    std::optional<Transcript> transcript;
    bool force = false;
    bool anyLanguage = false;
    // Null unless a test sets it; the request passes it on as it is.
    std::shared_ptr<const FreeSpaceProvider> freeSpace;
    DeepModelStatus status = DeepModelStatus::installed;
    bool wordListFailure = false;
    // Runs inside the model loader, which the stage reaches after its first checks. Tests use this
    // point to request a stop, to fail, or to change the session halfway through.
    std::function<void(std::stop_token)> loading;
    EngineScript script;
    DeepTranscriptionDependencies dependencies;
    std::vector<PostProcessingProgress> progress;
    std::vector<StageOutcome> outcomes;

private:
    static void addTone(SessionArchive& archive, const std::string& track, const std::string& id) {
        // A tone and not silence, so audio that comes back without words can count as audible
        // audio the model missed.
        testsupport::writeToneChunk(archive, track, id, 0, 3);
    }

    // Declared before the lease and the journal, and members are destroyed in reverse order, so
    // the folder object outlives both.
    testsupport::TemporaryFolder root_;
    fs::path session_;
    std::shared_ptr<ProcessingLease> lease_;
    SessionManifest manifest_;
    std::shared_ptr<ProcessingJournal> journal_;
};

StageOutcome stageOutcome(const StageResult& result, const std::string& message) {
    return StageOutcome{PostProcessingStage::deepTranscription, result, message, 0};
}

// The outcome of a stage that refused or failed: the transcript it was given, no note, and the
// reason.
Stage::Outcome problem(const std::optional<Transcript>& transcript, const std::string& text) {
    return Stage::Outcome{transcript, std::nullopt, text};
}

// --- Not requested, refused, failed ---

TEST(DeepTranscriptionStageRun, NotRequestedGivesTheTranscriptBackWithoutAWord) {
    DeepSession s;
    Stage::Request request = s.request();
    // Changed on the copy, because `request()` always asks for the stage. The empty progress list
    // below shows that the stage returns before its first report.
    request.requested = false;
    EXPECT_EQ(s.run(request), (Stage::Outcome{s.transcript, std::nullopt, std::nullopt}));
    EXPECT_TRUE(s.progress.empty());
    EXPECT_TRUE(s.outcomes.empty());
    EXPECT_TRUE(s.script.requests.empty());
}

// Each case must leave the session as it was: one recorded outcome, no engine request, no event
// and the same current transcript. The last three cases set up two or three reasons at once and
// expect the one checked first: several languages, then edited labels, then deleted audio, then a
// missing model.
TEST(DeepTranscriptionStageRun, RefusesInOrderAndKeepsTheTranscript) {
    struct Case {
        const char* why;
        DeepSetup setup;
        std::function<void(DeepSession&)> arrange;
        StageResult result;
        std::string message;
    };
    // Word 0 carries a fix of the kind Review leaves when a word is reverted there. That is enough
    // for the stage to treat the transcript as edited by hand.
    Transcript revertedInReview = recorded();
    revertedInReview.segments[0] = WordFixFixtures::withFix(revertedInReview.segments[0], 0, 1, "helo",
                                                            TranscriptWordFixKind::reviewRevert);
    // Has no transcript, so the language can come only from the meeting's own data. The expected
    // outcome then carries no transcript either.
    const DeepSetup german{"de-DE", std::nullopt};
    const Case cases[] = {
        {"two languages in meeting.json", {},
         [](DeepSession& s) { s.writeMeetingInfo(std::vector<std::string>{"en-US", "fr-FR"}); }, StageResult::skipped,
         severalLanguages},
        {"two languages, any language allowed", {},
         [](DeepSession& s) {
             s.writeMeetingInfo(std::vector<std::string>{"en-US", "fr-FR"});
             // Allowing any language lifts the limit to English but not the limit to one language,
             // so the message stays the same as in the case before.
             s.anyLanguage = true;
         },
         StageResult::skipped, severalLanguages},
        {"a German manifest locale", german, [](DeepSession&) {}, StageResult::skipped, notEnglish},
        {"an empty language list leaves it to the manifest locale", german,
         [](DeepSession& s) { s.writeMeetingInfo(std::vector<std::string>{}); }, StageResult::skipped, notEnglish},
        {"words edited in Review", {revertedInReview.locale, revertedInReview}, [](DeepSession&) {},
         StageResult::skipped, reviewEdits},
        {"labels edited on this transcript", {}, [](DeepSession& s) { s.label("T-1", true); }, StageResult::skipped,
         editedLabels},
        {"audio deleted", {}, [](DeepSession& s) { s.markAudioDeleted(); }, StageResult::skipped,
         "The meeting's audio was deleted, so it cannot be transcribed again."},
        {"no saved chunks", {"en-US", recorded(), {}}, [](DeepSession&) {}, StageResult::skipped,
         kept + " This meeting has no saved audio."},
        {"a model still downloading", {}, [](DeepSession& s) { s.status = DeepModelStatus::downloading; },
         StageResult::failed, missingModel},
        {"a model file that is not accepted", {},
         [](DeepSession& s) {
             s.status = DeepModelStatus::notInstalled;
             // The reason is added after the general message. The downloading case sets no such
             // callback and expects the general message alone.
             s.dependencies.modelProblem = [] { return std::optional<std::string>("The model file m.bin is missing."); };
         },
         StageResult::failed, missingModel + " The model file m.bin is missing."},
        {"a word list that cannot be read", {}, [](DeepSession& s) { s.wordListFailure = true; }, StageResult::failed,
         kept + " words.json cannot be read."},
        {"several languages come before deleted audio and a missing model", {},
         [](DeepSession& s) {
             // Three reasons to refuse at once. Only the languages are reported, and the result is
             // skipped, not the failed that a missing model gives by itself.
             s.writeMeetingInfo(std::vector<std::string>{"en-US", "fr-FR"});
             s.markAudioDeleted();
             s.status = DeepModelStatus::notInstalled;
         },
         StageResult::skipped, severalLanguages},
        {"edited labels come before deleted audio", {},
         [](DeepSession& s) {
             s.label("T-1", true);
             s.markAudioDeleted();
         },
         StageResult::skipped, editedLabels},
        {"deleted audio comes before a missing model", {},
         [](DeepSession& s) {
             s.markAudioDeleted();
             s.status = DeepModelStatus::notInstalled;
         },
         StageResult::skipped, "The meeting's audio was deleted, so it cannot be transcribed again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A new session for each case, since the arranging step leaves records and labels in the
        // folder.
        DeepSession s(c.setup);
        c.arrange(s);
        EXPECT_EQ(s.run(), problem(s.transcript, c.message));
        EXPECT_EQ(s.outcomes, (std::vector<StageOutcome>{stageOutcome(c.result, c.message)}));
        EXPECT_TRUE(s.script.requests.empty());
        EXPECT_EQ(s.current(), c.setup.transcript ? std::optional<std::string>(c.setup.transcript->id) : std::nullopt);
        EXPECT_TRUE(s.deepEvents().empty());
        ASSERT_FALSE(s.progress.empty());
        // The first report is made before the checks, so even a refused run shows that it was
        // preparing.
        EXPECT_EQ(s.progress.front(),
                  (PostProcessingProgress{PostProcessingStage::deepTranscription, std::nullopt, 0.0,
                                          "Preparing to transcribe the meeting again\u2026"}));
    }
}

// These cases pass the first checks and end later, at the disk space check, the model or its
// answers. Too little space counts as skipped and gives its message unchanged; the others count as
// failed and start with `kept` or `noneMade`.
TEST(DeepTranscriptionStageRun, TrackWorkThatEndsTheStageIsRecordedAsItSays) {
    struct Case {
        const char* why;
        DeepSetup setup;
        std::function<void(DeepSession&)> arrange;
        StageResult result;
        std::string message;
    };
    // A transcript that exists but holds no words: its one segment has a blank text and an empty
    // word list.
    Transcript wordless = recorded();
    wordless.segments[0].words.clear();
    wordless.segments[0].text = " ";
    const Case cases[] = {
        {"too little disk space: the failure's own message", {},
         [](DeepSession& s) { s.freeSpace = std::make_shared<FixedFreeSpace>(1000); }, StageResult::skipped,
         std::string(Stage::noDiskSpace)},
        {"no transcript and nothing heard", {"en-US", std::nullopt},
         [](DeepSession& s) { s.script.answer = [](std::size_t) { return std::vector<DeepTranscribedSegment>{}; }; },
         StageResult::failed, noneMade + " No words were recognized when the meeting was transcribed again."},
        {"nothing heard where the transcript has words", {},
         [](DeepSession& s) { s.script.answer = [](std::size_t) { return std::vector<DeepTranscribedSegment>{}; }; },
         StageResult::failed, kept + " No words were recognized when the meeting was transcribed again."},
        {"the microphone's words came back unheard", {},
         [](DeepSession& s) {
             s.script.answer = [](std::size_t request) {
                 // Request 0 is the microphone and request 1 the system track. The microphone gets
                 // an empty segment over 0 to 2 s, just where the recorded words are, so one
                 // stretch from 0 s is reported. The words heard on the system track do not save
                 // the result.
                 if (request > 0) return std::vector<DeepTranscribedSegment>{spoken()};
                 return std::vector<DeepTranscribedSegment>{DeepTranscribedSegment{"", 0, 2, {}, true}};
             };
         },
         StageResult::failed,
         kept + " 1 stretch of audible audio where the recorded transcript has words came back without words from "
                "the model (from 0 s)."},
        {"the model cannot be loaded", {},
         [](DeepSession& s) { s.loading = [](std::stop_token) { throw AurenError::unavailable("No memory left."); }; },
         StageResult::failed, kept + " No memory left."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        DeepSession s(c.setup);
        c.arrange(s);
        EXPECT_EQ(s.run(), problem(s.transcript, c.message));
        EXPECT_EQ(s.outcomes, (std::vector<StageOutcome>{stageOutcome(c.result, c.message)}));
        EXPECT_TRUE(s.deepEvents().empty());
        EXPECT_EQ(s.current(), c.setup.transcript ? std::optional<std::string>(c.setup.transcript->id) : std::nullopt);
    }
    // A wordless transcript gives way to a wordless result.
    DeepSession s({"en-US", wordless});
    // The same empty answer that fails for a transcript with words is accepted here, because there
    // are no words to lose. A new transcript with no segments is published and becomes the current
    // one.
    s.script.answer = [](std::size_t) { return std::vector<DeepTranscribedSegment>{}; };
    const auto outcome = s.run();
    ASSERT_TRUE(outcome.transcript);
    EXPECT_NE(outcome.transcript->id, "T-1");
    EXPECT_TRUE(outcome.transcript->segments.empty());
    EXPECT_EQ(s.current(), outcome.transcript->id);
    EXPECT_EQ(outcome.problem, std::nullopt);
}

// Once a stop was requested, an error of another type from the loader also leaves the stage as a
// cancellation. No outcome is recorded, whereas a loader that fails without a stop gives a failed
// outcome.
TEST(DeepTranscriptionStageRun, AStopWhileTheModelLoadsLeavesNoOutcome) {
    struct Case {
        const char* why;
        bool cancellation;  // the loader itself ends with a cancellation
    };
    for (const Case c : {Case{"a cancellation from the loader", true}, Case{"another error after the stop", false}}) {
        SCOPED_TRACE(c.why);
        DeepSession s;
        std::stop_source source;
        s.loading = [&source, c](std::stop_token) {
            // The stop comes from inside the loader, so the stage has already passed its first
            // checks and is waiting for the model.
            source.request_stop();
            if (c.cancellation) throw CancellationError();
            throw AurenError::io("The model file was cut short.");
        };
        EXPECT_THROW(s.run(source.get_token()), CancellationError);
        EXPECT_TRUE(s.outcomes.empty());
        EXPECT_EQ(s.current(), "T-1");
        EXPECT_TRUE(s.deepEvents().empty());
    }
}

// The prompt is the meeting's name and then the vocabulary, each ended by a full stop. The last
// name starts with "Meeting" and is still kept, so a default name is not recognized by its first
// word alone.
TEST(DeepTranscriptionStageRun, ANameTheSystemGaveIsNoPartOfThePrompt) {
    for (const auto& [name, prompt] : std::vector<std::pair<std::string, std::string>>{
             {"Meeting 2026-12-28 14:03", "Kubernetes."},
             {"Meeting", "Kubernetes."},
             {"Imported meeting", "Kubernetes."},
             {"Meeting about the budget", "Meeting about the budget. Kubernetes."}}) {
        DeepSetup setup;
        setup.name = name;
        DeepSession s(setup);
        s.run();
        ASSERT_FALSE(s.script.requests.empty()) << name;
        EXPECT_EQ(s.script.requests[0].prompt, prompt) << name;
    }
}

// --- Publishing ---

TEST(DeepTranscriptionStageRun, PublishesTheNewTranscriptWithItsDetailsAndSummary) {
    DeepSession s;
    // Created before the run, so that it catches the line the stage logs.
    LogCapture log;
    const auto outcome = s.run();
    ASSERT_TRUE(outcome.transcript);
    const Transcript& made = *outcome.transcript;
    EXPECT_EQ(outcome.note, "Transcribed again with Whisper large-v3 turbo.");
    EXPECT_EQ(outcome.problem, std::nullopt);
    EXPECT_EQ(s.current(), made.id);
    // Read back from the folder, so the check covers what was saved and not just the object the
    // stage returned.
    const Transcript saved = SessionFiles::transcript(made.id, s.session(), testsupport::testEnv());
    EXPECT_EQ(saved.engine, engine);
    EXPECT_EQ(saved.segments, made.segments);
    EXPECT_NE(made.id, "T-1");
    EXPECT_EQ(made.engine, engine);
    EXPECT_EQ(made.locale, "en-US");
    EXPECT_EQ(made.source, s.session().string());
    EXPECT_EQ(made.fixedFrom, std::nullopt);
    // One segment from each track. Both have the same times, and the microphone's comes first.
    ASSERT_EQ(made.segments.size(), 2U);
    EXPECT_EQ(made.segments[0].track, "mic");
    EXPECT_EQ(made.segments[1].track, "system");

    ASSERT_EQ(s.script.requests.size(), 2U);
    // The engine gets the bare language, while the transcript and the event keep the full locale
    // "en-US".
    EXPECT_EQ(s.script.requests[0].language, "en");
    EXPECT_EQ(s.script.requests[0].prompt, "Standup. Kubernetes.");
    const auto events = s.deepEvents();
    ASSERT_EQ(events.size(), 1U);
    // Two tracks of 3 s give 6.0 seconds, and two segments of three words give 6 words. The prompt
    // tokens are the length of the prompt, 20, because the scripted engine counts bytes.
    const std::map<std::string, std::string> details{
        {"transcriptID", made.id},  {"base", "T-1"},        {"engine", engine},      {"language", "en-US"},
        {"tracks", "mic,system"},   {"seconds", "6.0"},     {"segments", "2"},       {"words", "6"},
        {"droppedSilent", "0"},     {"droppedRepeats", "0"}, {"droppedLabels", "0"}, {"promptTerms", "1"},
        {"promptTokens", std::to_string(std::string("Standup. Kubernetes.").size())}};
    EXPECT_EQ(events[0].details, details);

    // The recorded outcome says more than the note returned to the caller: it adds the number of
    // passages and of vocabulary terms.
    EXPECT_EQ(s.outcomes, (std::vector<StageOutcome>{stageOutcome(
                              StageResult::succeeded,
                              "Transcribed again with Whisper large-v3 turbo: 2 passages, with 1 vocabulary term in "
                              "its prompt.")}));
    EXPECT_TRUE(log.contains("Session " + s.manifest().id +
                             ": deep transcription made 2 segments; dropped 0 silent and 0 repeated, removed 0 "
                             "invented labels"));
    // Searched for anywhere in the list, so other reports may come before or after it. It gives no
    // value where the first report gives 0.0.
    EXPECT_NE(std::find(s.progress.begin(), s.progress.end(),
                        PostProcessingProgress{PostProcessingStage::deepTranscription, std::nullopt, std::nullopt,
                                               "Loading the deep transcription model\u2026"}),
              s.progress.end());
}

TEST(DeepTranscriptionStageRun, AnyLanguageHandsTheEngineTheMeetingsLanguage) {
    // Without `anyLanguage` this setup is refused as not English. There is no earlier transcript,
    // so the new event names an empty base.
    DeepSession s({"de-DE", std::nullopt});
    s.anyLanguage = true;
    const auto outcome = s.run();
    ASSERT_TRUE(outcome.transcript);
    EXPECT_EQ(s.current(), outcome.transcript->id);
    ASSERT_FALSE(s.script.requests.empty());
    EXPECT_EQ(s.script.requests[0].language, "de");
    EXPECT_EQ(outcome.transcript->locale, "de-DE");
    const auto events = s.deepEvents();
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].details.at("language"), "de-DE");
    EXPECT_EQ(events[0].details.at("base"), "");
}

// T-1 recorded, D-1 its deep transcript by this engine (event base `base`),
// F-1 D-1 with its words fixed: the current transcript.
Transcript fixedDeepTranscript(DeepSession& s, const std::string& base) {
    // D-1 is published before F-1, so F-1 ends up current and its `fixedFrom` points at a revision
    // that exists. F-1 keeps D-1's engine. The caller still has to assign the result to the
    // session's `transcript`.
    Transcript deep = recorded();
    deep.id = "D-1";
    deep.engine = engine;
    s.publishRevision(deep, MeetingEventKind::deepTranscribed, {{"transcriptID", "D-1"}, {"base", base}});
    Transcript fixed = deep;
    fixed.id = "F-1";
    fixed.fixedFrom = "D-1";
    s.publishRevision(fixed, MeetingEventKind::wordsFixed, {{"transcriptID", "F-1"}, {"base", "D-1"}});
    return fixed;
}

// Fixing words keeps the engine's name, so F-1 counts as already transcribed and the run ends in
// success without asking the engine. When forced, the new event's base is traced from F-1 to D-1
// and on to D-1's own base: T-1 when it can be read, and empty when it cannot.
TEST(DeepTranscriptionStageRun, AWordFixedDeepTranscriptIsDoneUnlessForced) {
    {
        DeepSession s;
        s.transcript = fixedDeepTranscript(s, "T-1");
        const std::string already = "The meeting was already transcribed with Whisper large-v3 turbo.";
        EXPECT_EQ(s.run(), (Stage::Outcome{s.transcript, already, std::nullopt}));
        EXPECT_EQ(s.outcomes, (std::vector<StageOutcome>{stageOutcome(StageResult::succeeded, already)}));
        EXPECT_TRUE(s.script.requests.empty());
    }
    struct Case {
        std::string base;      // of D-1's event
        std::string newBase;   // of the new transcript's event
        const char* why;
    };
    for (const Case& c : {Case{"T-1", "T-1", "the recorded transcript is still readable"},
                          Case{"gone", "", "the recorded transcript is gone"}}) {
        SCOPED_TRACE(c.why);
        DeepSession s;
        s.transcript = fixedDeepTranscript(s, c.base);
        s.force = true;
        const auto outcome = s.run();
        ASSERT_TRUE(outcome.transcript);
        EXPECT_EQ(s.current(), outcome.transcript->id);
        const auto events = s.deepEvents();
        // The first event comes from the setup and the second from the stage, so the new base is
        // looked up at index 1.
        ASSERT_EQ(events.size(), 2U);
        EXPECT_EQ(events[1].details.at("base"), c.newBase);
    }
}

// The edit check is made twice, once at the start and again when publishing. An edit made in
// between gives the same message and the same skipped outcome as one found at the start.
TEST(DeepTranscriptionStageRun, LabelsEditedBeforePublicationKeepTheTranscript) {
    DeepSession s;
    int hookCalls = 0;
    auto request = s.request();
    request.whilePublishing = [&hookCalls] { ++hookCalls; };
    // The labels are edited after the stage's own check, while the model loads.
    s.loading = [&s](std::stop_token) { s.label("T-1", true); };
    EXPECT_EQ(s.run(request), problem(s.transcript, editedLabels));
    EXPECT_EQ(s.outcomes, (std::vector<StageOutcome>{stageOutcome(StageResult::skipped, editedLabels)}));
    EXPECT_EQ(s.current(), "T-1");
    EXPECT_TRUE(s.deepEvents().empty());
    EXPECT_EQ(hookCalls, 0) << "the hook runs only once the check at publication time passed";
}

TEST(DeepTranscriptionStageRun, TheHookRunsOnceUnderThePublicationBeforeAnythingIsWritten) {
    DeepSession s;
    std::vector<std::optional<std::string>> seen;
    auto request = s.request();
    request.whilePublishing = [&s, &seen] {
        // Reads the folder while the publication is under way. A single "T-1" in the list shows
        // both that the hook ran once and that the old transcript was still current then.
        seen.push_back(s.current());
        EXPECT_TRUE(s.deepEvents().empty());
    };
    const auto outcome = s.run(request);
    ASSERT_TRUE(outcome.transcript);
    EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{"T-1"}));
    EXPECT_EQ(s.current(), outcome.transcript->id);
}

TEST(DeepTranscriptionStageRun, TheNewTranscriptIsDatedByTheRequestsClock) {
    DeepSession s;
    // Differs from the date used by the journal and the saved records, so a match can come only
    // from the clock in the request.
    const Date at = dateFromUnixSeconds(1'600'000'000);
    SystemEnv env;
    env.wallNow = [at] { return at; };
    auto request = s.request();
    request.env = env;
    const auto outcome = s.run(request);
    ASSERT_TRUE(outcome.transcript);
    EXPECT_EQ(outcome.transcript->createdAt, at);
    EXPECT_EQ(SessionFiles::transcript(outcome.transcript->id, s.session(), testsupport::testEnv()).createdAt, at);
}

// --- The recorded base and the edit check ---

TEST(DeepTranscriptionStageRun, RecordedBaseFollowsWordFixesBackAndDeepTranscriptsToTheirBase) {
    DeepSession s;
    // F-1 is the recorded transcript with its words fixed. The lookup gives back T-1 as the
    // unfixed text and F-1 itself as the reference.
    Transcript fixed = recorded();
    fixed.id = "F-1";
    fixed.fixedFrom = "T-1";
    s.publishRevision(fixed, MeetingEventKind::wordsFixed, {{"transcriptID", "F-1"}, {"base", "T-1"}});
    const auto events = SessionArchive::readEvents(s.session(), testsupport::testEnv()).events;
    EXPECT_EQ(Stage::recordedBase(fixed, events, s.session(), testsupport::testEnv()), (Stage::RecordedBase{recorded(), fixed}))
        << "a word-fixed recorded transcript: the revision before the fixes, compared with the current one";

    struct Case {
        std::string base;  // of the deep transcript's event
        std::optional<std::string> reference;
        const char* why;
    };
    // For a deep transcript the unfixed text is the transcript itself and the reference is the
    // base its event names. An empty base and one that cannot be read both give no reference and
    // no error.
    for (const Case& c : {Case{"T-1", "T-1", "a readable base"}, Case{"", std::nullopt, "an empty base"},
                          Case{"gone", std::nullopt, "a base that cannot be read"}}) {
        SCOPED_TRACE(c.why);
        DeepSession d;
        Transcript deep = recorded();
        deep.id = "D-1";
        deep.engine = engine;
        d.publishRevision(deep, MeetingEventKind::deepTranscribed, {{"transcriptID", "D-1"}, {"base", c.base}});
        const auto base = Stage::recordedBase(deep, SessionArchive::readEvents(d.session(), testsupport::testEnv()).events, d.session(), testsupport::testEnv());
        EXPECT_EQ(base.unfixed, deep);
        EXPECT_EQ(base.reference ? std::optional(base.reference->id) : std::nullopt, c.reference);
    }
}

// Force lifts the refusal for Review edits and for edited labels, but not for a head that cannot
// be read, since it is then unknown what would be replaced. Labels edited on T-0 do not protect
// T-1.
TEST(DeepTranscriptionStageRun, EditedHeadProblemWeighsForceAgainstEachKindOfEdit) {
    Transcript revertedInReview = recorded();
    revertedInReview.segments[0] = WordFixFixtures::withFix(revertedInReview.segments[0], 0, 1, "helo",
                                                            TranscriptWordFixKind::reviewRevert);
    // Only the start of the message is fixed; what follows depends on the error met while reading
    // the head.
    const std::string unreadable = "Cannot read the current speaker labels, so the transcript was kept: ";
    struct Case {
        const char* why;
        Transcript transcript;
        std::function<void(DeepSession&)> arrange;
        bool force;
        std::optional<std::string> problem;  // compared as a prefix
    };
    const auto none = [](DeepSession&) {};
    const auto labelled = [](DeepSession& s) { s.label("T-1", true); };
    const auto otherTranscript = [](DeepSession& s) { s.label("T-0", true); };
    const auto newerHead = [](DeepSession& s) {
        // No speaker run was written in these cases, so the directory for the head may not exist
        // yet. The head carries schema version 2, while the heads written by `label` carry 1.
        fs::create_directories(SessionPaths::head(s.session()).parent_path());
        std::ofstream(SessionPaths::head(s.session()))
            << R"({"schemaVersion":2,"runID":"run-1","updatedAt":"2024-03-05T14:07:09Z"})";
    };
    const Case cases[] = {
        {"nothing edited", recorded(), none, false, std::nullopt},
        {"Review edits", revertedInReview, none, false, reviewEdits},
        {"Review edits, forced", revertedInReview, none, true, std::nullopt},
        {"labels edited", recorded(), labelled, false, editedLabels},
        {"labels edited, forced", recorded(), labelled, true, std::nullopt},
        {"labels edited on another transcript", recorded(), otherTranscript, false, std::nullopt},
        {"a head that cannot be read", recorded(), newerHead, false, unreadable},
        {"a head that cannot be read, forced past Review edits", revertedInReview, newerHead, true, unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        DeepSession s;
        c.arrange(s);
        // Assigned after the folder was built, so the saved transcript stays the plain recorded
        // one. The check sees the edits through the request.
        s.transcript = c.transcript;
        s.force = c.force;
        const auto problem = Stage::editedHeadProblem(s.request());
        ASSERT_EQ(problem.has_value(), c.problem.has_value()) << problem.value_or("");
        if (problem) {
            // Finding the expected text at position 0 means the message starts with it, so full
            // messages and the shortened one go through the same comparison.
            EXPECT_EQ(problem->rfind(*c.problem, 0), 0U) << *problem;
        }
    }
    DeepSession s;
    // The labels on T-1 are edited, but the request has no transcript that a new one could
    // replace, so there is nothing to refuse.
    s.transcript.reset();
    s.label("T-1", true);
    EXPECT_EQ(Stage::editedHeadProblem(s.request()), std::nullopt) << "no transcript";
}

}  // namespace DeepTranscriptionStageRunTests
}  // namespace auren
