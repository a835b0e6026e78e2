/*
 * Checks the recovery functions that read a session's folder: whether saved speaker labels still
 * hold, the sentence about speakers, pending language work and the vocabulary. Each test builds a
 * LanguageSession on disk, writes or damages files in it, then calls one Recovery function with
 * the session and compares the answer. The tables pair a name, and mostly a callback that prepares
 * the folder, with the expected result. Preparation has to be finished before the call, since its
 * outcome depends on what the files hold at that moment.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageDetectionDependencies.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionRecoveryCommand.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "Finishing/PostProcessing/Languages/LanguageSessionFixtures.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SessionRecoveryCommandStateTests {

namespace Recovery = SessionRecoveryCommand;
using testsupport::LanguageSession;
using testsupport::labelledMade;
using testsupport::languageRevision;
using testsupport::writeFile;

// postprocess.json of the session as a run that ended in `state`.
PostProcessingRecord record(const LanguageSession& s, const PostProcessingState& state,
                            std::optional<std::string> transcriptID, std::optional<std::string> runID,
                            std::vector<StageOutcome> stages = {}, std::optional<std::string> message = {}) {
    // Both times get the same fixed value, so a record read back from disk can be compared with
    // the one written as a whole.
    PostProcessingRecord r;
    r.sessionID = s.id();
    r.state = state;
    r.transcriptID = std::move(transcriptID);
    r.runID = std::move(runID);
    r.stages = std::move(stages);
    r.message = std::move(message);
    r.startedAt = labelledMade;
    r.updatedAt = labelledMade;
    return r;
}

// Replaces whatever postprocess.json the session had. The test keeps the record it passed in and
// later expects an equal one from currentLabels.
void save(const LanguageSession& s, const PostProcessingRecord& r) {
    writeFile(SessionPaths::postprocess(s.session()), AurenJSON::encode(r, true));
}

// Run `runID` of `transcriptID` with `speakers` speakers, one turn each.
void storeRun(const LanguageSession& s, const std::string& runID, const std::string& transcriptID, int speakers) {
    // The fixture supplies the run's other fields. Its own speakers and turns are dropped first,
    // so the number of speakers is exactly the one asked for.
    DiarizationRun run = testsupport::twoTurnRun(runID, s.id(), transcriptID);
    run.speakers.clear();
    run.turns.clear();
    // Speaker n speaks from second n - 1 to n on the mic track. With 2 speakers, S1 with cluster
    // c1 gets 0 to 1 and S2 with cluster c2 gets 1 to 2, both inside segment seg-1.
    for (int n = 1; n <= speakers; ++n) {
        SessionSpeaker speaker;
        speaker.id = "S" + std::to_string(n);
        speaker.ordinal = n;
        speaker.clusterIDs = {"c" + std::to_string(n)};
        run.speakers.push_back(speaker);
        run.turns.push_back(testsupport::speakerTurn("T" + std::to_string(n), "mic", n - 1, n, speaker.id,
                                                     speaker.clusterIDs.front(), {{"seg-1", n - 1, n}}));
    }
    // This stores the run but does not make it the head run. The case of a named run without a
    // head depends on that.
    SessionSpeakerStore::writeRun(run, s.session(), testsupport::testEnv());
}

// A partial record with this outcome alone counts as settled. Adding diarizeFailed next to it
// makes the record unsettled, because another attempt could still give labels.
const StageOutcome exported{PostProcessingStage::exportFiles, StageResult::succeeded, std::nullopt, 0.5};
const StageOutcome diarizeFailed{PostProcessingStage::diarize, StageResult::failed, "Diarizer crashed.", 0.5};

// One saved state of the session and the answer expected for it. `current` means that the whole
// saved record comes back; false means that nothing does.
struct CurrentLabelsCase {
    std::string name;
    // Runs when transcript R1 is already in the session, so it can label R1 or save a later
    // transcript over it. Returning nullopt leaves the session without postprocess.json.
    std::function<std::optional<PostProcessingRecord>(LanguageSession&)> prepare;  // the record saved
    std::string transcriptID;
    // Handed to currentLabels as it is. It matters for a record without a run: if labels could be
    // made now, the record is not good enough to keep.
    bool canLabel;
    bool current;
    // False by default, so the cases that leave it out also check that the error is not logged.
    bool logsUnusableFiles = false;
};

std::vector<CurrentLabelsCase> currentLabelsCases() {
    using State = PostProcessingState;
    // The record has to be for the asked transcript and be succeeded, or partial and settled.
    // After that, a record naming a run needs that run to be the head run of the same transcript,
    // and a record without a run holds only while labels cannot be made. For example, succeeded
    // for R1 without a run gives nothing when canLabel is true and the record when it is false.
    return {
        {"no record", [](LanguageSession&) { return std::nullopt; }, "R1", false, false},
        {"succeeded for another transcript",
         [](LanguageSession& s) { return record(s, State::succeeded, "R0", std::nullopt); },
         "R1", false, false},
        {"succeeded for no transcript",
         [](LanguageSession& s) { return record(s, State::succeeded, std::nullopt, std::nullopt); },
         "R1", false, false},
        {"succeeded without run, labels can be made",
         [](LanguageSession& s) { return record(s, State::succeeded, "R1", std::nullopt); },
         "R1", true, false},
        {"succeeded without run, labels cannot be made",
         [](LanguageSession& s) { return record(s, State::succeeded, "R1", std::nullopt); },
         "R1", false, true},
        {"running", [](LanguageSession& s) { return record(s, State::running, "R1", std::nullopt); }, "R1", false,
         false},
        {"failed", [](LanguageSession& s) { return record(s, State::failed, "R1", std::nullopt); }, "R1", false,
         false},
        {"partial and settled",
         [](LanguageSession& s) { return record(s, State::partial, "R1", std::nullopt, {exported}); },
         "R1", false, true},
        {"partial, diarization failed",
         [](LanguageSession& s) { return record(s, State::partial, "R1", std::nullopt, {diarizeFailed, exported}); },
         "R1", false, false},
        {"names the head run of the transcript",
         [](LanguageSession& s) {
             // Labelling makes run-1 the head run of R1. The record names that run, so it holds
             // although canLabel is true.
             s.label("R1", false);
             return record(s, State::succeeded, "R1", "run-1");
         },
         "R1", true, true},
        {"partial, settled, names the head run",
         [](LanguageSession& s) {
             s.label("R1", false);
             return record(s, State::partial, "R1", "run-1", {exported});
         },
         "R1", true, true},
        {"names a run, but the head run labels another transcript",
         [](LanguageSession& s) {
             // The order matters: the head run is made for R1 and then R2 is saved. The record
             // names R2 and run-1, but run-1 still labels R1. The files are readable, so no error
             // is expected in the log.
             s.label("R1", false);
             s.save(languageRevision("R2"));
             return record(s, State::succeeded, "R2", "run-1");
         },
         "R2", false, false},
        {"names a run, but there is no head",
         [](LanguageSession& s) {
             // The run file exists, but no head points at it. That counts as unusable speaker
             // files and is logged, unlike a head that labels another transcript.
             storeRun(s, "run-1", "R1", 1);
             return record(s, State::succeeded, "R1", "run-1");
         },
         "R1", false, false, true},
        {"names a run, but the head's run is missing",
         [](LanguageSession& s) {
             // Nothing has labelled this session, so the folder for the head file may not exist
             // yet and writing the file would fail.
             std::filesystem::create_directories(SessionPaths::head(s.session()).parent_path());
             writeFile(SessionPaths::head(s.session()),
                       R"({"schemaVersion": 1, "runID": "run-9", "updatedAt": "2024-03-05T14:07:09Z"})");
             return record(s, State::succeeded, "R1", "run-1");
         },
         "R1", false, false, true},
    };
}

TEST(SessionRecoveryCommandState, CurrentLabelsOnlyForTheTranscriptAndWhenLabelsCannotBeBetter) {
    for (const auto& c : currentLabelsCases()) {
        SCOPED_TRACE(c.name);
        LanguageSession s;
        // Saved before prepare runs, because the callbacks that label R1 need the transcript to be
        // there.
        s.save(languageRevision("R1"));
        const auto saved = c.prepare(s);
        if (saved) save(s, *saved);
        // Started after the preparation, so that log lines written while building the session do
        // not count.
        LogCapture logs;
        const auto labels = Recovery::currentLabels(s.session(), c.transcriptID, c.canLabel, testsupport::testEnv());
        EXPECT_EQ(labels, c.current ? saved : std::nullopt);
        bool logged = false;
        for (const auto& line : logs.lines()) {
            // Compares the format with its placeholder, not the filled-in text, so the private
            // path does not matter. Rewording the message in the command breaks this check.
            logged = logged || (line.category == "recorder" && line.level == LogLevel::error &&
                                line.format == "Speaker files are unusable and will be replaced: %{private}s");
        }
        EXPECT_EQ(logged, c.logsUnusableFiles);
    }
}

// A postprocess.json with a higher schemaVersion makes currentLabels throw. The error has to
// arrive with its own kind and message, without the sentence about the recovered archive that
// afterRecovery puts in front.
TEST(SessionRecoveryCommandState, CurrentLabelsPassesTheRefusalOnUnchanged) {
    LanguageSession s;
    s.save(languageRevision("R1"));
    writeFile(SessionPaths::postprocess(s.session()),
              R"({"schemaVersion": 2, "sessionID": ")" + s.id() + R"(", "state": "succeeded"})");
    try {
        Recovery::currentLabels(s.session(), "R1", false, testsupport::testEnv());
        // Reached when the call returns normally. Without it the test would pass although nothing
        // was refused.
        ADD_FAILURE() << "no refusal";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.kind(), AurenError::Kind::unavailable);
        EXPECT_EQ(error.message().find("The archive was recovered"), std::string::npos) << error.message();
        EXPECT_NE(error.message().find("newer version"), std::string::npos) << error.message();
    }
}

// A readable run decides the sentence and the record's message is ignored. Without one the message
// is told for succeeded and skipped, while partial and failed give no sentence, since their
// message is about a problem and not about the labels.
TEST(SessionRecoveryCommandState, SpeakerSentenceCountsTheRunsSpeakersOrTellsTheMessage) {
    using State = PostProcessingState;
    struct Case {
        std::string name;
        State state;
        std::optional<std::string> runID;
        std::optional<std::string> message;
        std::optional<std::string> sentence;
    };
    const std::vector<Case> cases{
        {"one speaker", State::succeeded, "run-1", "Labelled.", "Speaker labels: 1 speaker."},
        {"two speakers", State::succeeded, "run-2", std::nullopt, "Speaker labels: 2 speakers."},
        {"a partial run with a readable run", State::partial, "run-2", "Echo failed.", "Speaker labels: 2 speakers."},
        {"the run is missing", State::succeeded, "run-9", "Labelled.", "Labelled."},
        {"the run is missing, partial", State::partial, "run-9", "Echo failed.", std::nullopt},
        {"no run, skipped", State::skipped, std::nullopt, "No track needs speaker labels.",
         "No track needs speaker labels."},
        {"no run, failed", State::failed, std::nullopt, "Diarizer crashed.", std::nullopt},
        {"no run, no message", State::succeeded, std::nullopt, std::nullopt, std::nullopt},
    };
    // One session serves all cases: the record is passed in directly and is not saved, so the
    // cases cannot affect each other.
    LanguageSession s;
    s.save(languageRevision("R1"));
    // Run run-9 is left out on purpose; the cases that name it test a missing run.
    storeRun(s, "run-1", "R1", 1);
    storeRun(s, "run-2", "R1", 2);
    for (const auto& c : cases) {
        const auto r = record(s, c.state, "R1", c.runID, {}, c.message);
        EXPECT_EQ(Recovery::speakerSentence(r, s.session(), testsupport::testEnv()), c.sentence) << c.name;
    }
}

// Model status answers: every language installed.
LanguageDetectionDependencies everyModelInstalled() {
    LanguageDetectionDependencies made;
    // Answers the same for any language and backend, so a false result in the test below cannot
    // come from a missing model.
    made.modelStatus = [](const std::string&, SpeechBackend, std::stop_token) { return std::string("installed"); };
    return made;
}

TEST(SessionRecoveryCommandState, LanguageWorkPendingOnlyWhenManifestAndTranscriptRead) {
    struct Case {
        std::string name;
        // Runs after the session is finished, so it damages a complete session. The undamaged case
        // shows that the work is pending until then.
        std::function<void(LanguageSession&)> damage;
        std::string transcriptID;
        bool pending;
    };
    const std::vector<Case> cases{
        {"a second language to transcribe", [](LanguageSession&) {}, "R", true},
        {"the transcript is missing", [](LanguageSession&) {}, "R9", false},
        {"the manifest is damaged",
         [](LanguageSession& s) { writeFile(SessionPaths::manifest(s.session()), "{"); }, "R", false},
    };
    for (const auto& c : cases) {
        LanguageSession s;
        // The meeting has two languages and one saved transcript, which leaves the second language
        // to transcribe.
        s.meeting({"en-US", "de-DE"});
        s.save(languageRevision("R"));
        s.finish();
        c.damage(s);
        EXPECT_EQ(Recovery::languageWorkPending(s.session(), c.transcriptID, everyModelInstalled(),
                                                 testsupport::testEnv()), c.pending)
            << c.name;
    }
}

TEST(SessionRecoveryCommandState, CurrentVocabularyUsesTheMeetingsLanguages) {
    // "really" is a stop word in English only, "très" in French only.
    const CorrectionList corrections(std::vector<Correction>{{"cube nettis", "really tr\u00E8s Kubernetes"}});
    const std::vector<std::string> english{"Murmel", "Ada", "tr\u00E8s", "Kubernetes"};
    const std::vector<std::string> englishAndFrench{"Murmel", "Ada", "really", "tr\u00E8s", "Kubernetes"};
    struct Case {
        std::string name;
        std::function<void(LanguageSession&)> prepare;
        std::vector<std::string> vocabulary;
    };
    // A damaged meeting.json, or one that names another session, is ignored in favour of the
    // manifest's locale, which is English here.
    const std::vector<Case> cases{
        {"no meeting.json: the manifest's locale", [](LanguageSession&) {}, english},
        {"meeting.json's languages", [](LanguageSession& s) { s.meeting({"fr-FR", "en-US"}); },
         englishAndFrench},
        {"meeting.json damaged: the manifest's locale",
         [](LanguageSession& s) { writeFile(SessionPaths::meetingInfo(s.session()), "{"); }, english},
        {"meeting.json of another session: the manifest's locale",
         [](LanguageSession& s) { s.meeting({"fr-FR", "en-US"}, MeetingMode::inPerson, "other"); }, english},
        {"manifest unreadable: no language",
         [](LanguageSession& s) {
             // meeting.json is intact and names French, yet it does not help once the manifest is
             // unreadable. With no language known, both "really" and "très" are dropped.
             s.meeting({"fr-FR"});
             writeFile(SessionPaths::manifest(s.session()), "{");
         },
         {"Murmel", "Ada", "Kubernetes"}},
    };
    for (const auto& c : cases) {
        LanguageSession s;
        c.prepare(s);
        EXPECT_EQ(Recovery::currentVocabulary(s.session(), {"Murmel"}, {"Ada"}, corrections, testsupport::testEnv()),
                  c.vocabulary)
            << c.name;
    }
}

}  // namespace SessionRecoveryCommandStateTests
}  // namespace auren
