/*
 * Checks how SavedSpeakerState::read combines a session's post-processing record, its speaker head
 * and the run that the head names, and what it reports when these are damaged or disagree. The
 * tests build a real session folder, then call read with the file readers, some of them replaced
 * to cause failures or changes between two reads. Problems are gathered as exceptions instead of
 * being thrown, so what could be read stays available beside them. From them follow labelsReady,
 * which tolerates no problem, and refusal, which reports just those that a new labelling cannot
 * put right.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenMeeting/Workspace/Speakers/SavedSpeakerState.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "LiveSessionTestSupport.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/TestEnv.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace SavedSpeakerStateTests {

using testsupport::writeFile;

const Date made = dateFromUnixSeconds(1'700'000'000);
const std::string noTranscriptYet =
    "This meeting has no transcript yet. Transcribe it before labelling speakers.";

// Exceptions cannot be compared directly, so they are turned into text of the form "kind:
// message"; an absent one reads "none".
std::string describe(const std::exception_ptr& error) { return testsupport::describedError(error); }
std::vector<std::string> describe(const std::vector<std::exception_ptr>& errors) {
    return testsupport::describedErrors(errors);
}

// A real session folder with a transcript revision R1 and ways to write its
// post-processing record and speaker files.
class SavedSession {
public:
    const std::filesystem::path& session() const { return fixture_.session(); }

    // The segment's id is the one that the turn in storeRun refers to, so a run needs this
    // transcript to be shown. Cases that skip this call test a session without a transcript.
    void publish() {
        Transcript t;
        t.id = "R1";
        t.createdAt = made;
        t.locale = "en-US";
        t.segments.push_back(testsupport::segment("seg-1", 0, 3, "one two three"));
        fixture_.archive()->saveTranscript(t, false);
    }
    // postprocess.json of this session (or of `sessionID`), naming `runID`.
    void record(std::optional<std::string> runID, std::optional<std::string> sessionID = std::nullopt) {
        PostProcessingRecord r;
        // Passing another id produces a record that lies in this folder but claims a different
        // session.
        r.sessionID = sessionID.value_or(fixture_.id());
        r.state = PostProcessingState::running;
        r.runID = std::move(runID);
        r.startedAt = made;
        r.updatedAt = made;
        writeFile(SessionPaths::postprocess(session()), AurenJSON::encode(r, true));
    }
    // Run `runID` on R1 with one turn over all of seg-1.
    void storeRun(const std::string& runID) {
        // Leaves the head alone: after label("run-1"), storing run-2 still has the head naming
        // run-1.
        SessionSpeakerStore::writeRun(
            testsupport::oneSpeakerRun(runID, fixture_.id(), made,
                                       {testsupport::speakerTurn("T1", "mic", 0, 3, "S1", "c1", {{"seg-1", 0, 3}})}),
            session(), testsupport::testEnv());
    }
    void pointHead(const std::string& runID) {
        // Needed because a case may point the head before any run is stored. It does nothing if
        // the folder exists.
        std::filesystem::create_directories(SessionPaths::head(session()).parent_path());
        // Nothing checks that the run exists, which lets a case name one that was not stored.
        writeFile(SessionPaths::head(session()),
                  AurenJSON::encode(nlohmann::json{{"schemaVersion", 1}, {"runID", runID},
                                                   {"updatedAt", "2024-03-05T14:07:09Z"}},
                                    true));
    }
    void label(const std::string& runID) {
        storeRun(runID);
        pointHead(runID);
    }

private:
    testsupport::LiveSessionFixture fixture_;
};

// One exception shared by the cases with an unreadable record; each rethrows it from its reader.
const std::exception_ptr ioFailure =
    std::make_exception_ptr(AurenError::io("Cannot read postprocess.json: Input/output error."));

TEST(SavedSpeakerState, ReadsTheRecordTheHeadAndItsRun) {
    struct Case {
        std::string name;
        std::function<void(SavedSession&)> prepare;
        // Changes the readers; the session's own readers when empty.
        std::function<void(SavedSession&, SavedSpeakerState::Readers&)> bind;
        // These fields state whether head and headRun are expected to be set. The first can be
        // true alone: the head was readable but its run was not accepted.
        bool head;
        bool headRun;
        // Compared in order: a problem with the record comes before one with the head or its run.
        std::vector<std::string> problems;
        std::string refusal;
    };
    // A record without a run is no problem, but one that names a run makes a head necessary.
    // Damaged or missing labels are reported yet leave refusal at "none", whereas input/output,
    // unavailable and unrecognised errors refuse.
    const std::vector<Case> cases{
        {"neither file", [](SavedSession&) {}, {}, false, false, {}, "none"},
        {"record without a run, no head",
         [](SavedSession& s) { s.record(std::nullopt); },
         {},
         false,
         false,
         {},
         "none"},
        {"record names a run, no head",
         [](SavedSession& s) { s.record("run-7"); },
         {},
         false,
         false,
         {"incomplete: postprocess.json names speaker run run-7, but speakers/head.json is missing."},
         "none"},
        {"labelled",
         [](SavedSession& s) {
             s.publish();
             s.record("run-1");
             s.label("run-1");
         },
         {},
         true,
         true,
         {},
         "none"},
        {"head names a missing run",
         [](SavedSession& s) {
             // The transcript exists, so the absent run is the only fault. The last case omits the
             // transcript as well and gets a different error.
             s.publish();
             s.pointHead("run-9");
         },
         {},
         true,
         false,
         {"invalidInput: The speaker labels are missing or damaged."},
         "none"},
        {"head replaced between the two reads",
         [](SavedSession& s) {
             s.publish();
             s.label("run-1");
             // Both runs are stored and loadable, so the only thing that can go wrong is the
             // switch of the head between the reads.
             s.storeRun("run-2");
         },
         [](SavedSession& s, SavedSpeakerState::Readers& readers) {
             // Returns the head naming run-1 and then points the file to run-2. The snapshot read
             // afterwards finds run-2, and the mismatch must be reported without keeping a run.
             // Capturing s by reference works because s is declared before the readers in the loop
             // and outlives them.
             readers.head = [&s](const std::filesystem::path& session) {
                 auto head = SessionSpeakerStore::readHead(session, testsupport::testEnv());
                 s.pointHead("run-2");
                 return head;
             };
         },
         true,
         false,
         {"invalidInput: speakers/head.json changed while it was read."},
         "none"},
        {"record of another session beside good labels",
         [](SavedSession& s) {
             s.publish();
             // The run is the right one, so the session id alone makes the record wrong. The
             // labels are still loaded.
             s.record("run-1", "another");
             s.label("run-1");
         },
         {},
         true,
         true,
         {"invalidInput: postprocess.json belongs to another session."},
         "none"},
        {"record unreadable beside good labels",
         [](SavedSession& s) {
             s.publish();
             s.label("run-1");
         },
         [](SavedSession&, SavedSpeakerState::Readers& readers) {
             // The return type must be spelled out: the body only rethrows, so the lambda would
             // otherwise be deduced to return void and would not fit the reader.
             readers.record = [](const std::filesystem::path&) -> std::optional<PostProcessingRecord> {
                 std::rethrow_exception(ioFailure);
             };
         },
         true,
         true,
         {"io: Cannot read postprocess.json: Input/output error."},
         "io: Cannot read postprocess.json: Input/output error."},
        {"read model unavailable after an unreadable record",
         [](SavedSession& s) { s.label("run-1"); },  // no transcript: the model needs the head's run
         [](SavedSession& s, SavedSpeakerState::Readers& readers) {
             readers.record = [](const std::filesystem::path&) -> std::optional<PostProcessingRecord> {
                 std::rethrow_exception(ioFailure);
             };
             // Hands back the head that it read and then deletes the file. The snapshot therefore
             // finds neither head nor transcript and reports itself unavailable, which outranks
             // the earlier input/output error in refusal.
             readers.head = [&s](const std::filesystem::path& session) {
                 auto head = SessionSpeakerStore::readHead(session, testsupport::testEnv());
                 std::filesystem::remove(SessionPaths::head(s.session()));
                 return head;
             };
         },
         true,
         false,
         {"io: Cannot read postprocess.json: Input/output error.",
          "unavailable: The speaker labels cannot be loaded: " + noTranscriptYet},
         "unavailable: The speaker labels cannot be loaded: " + noTranscriptYet},
        {"read model fails with another error",
         [](SavedSession& s) {
             s.publish();
             s.label("run-1");
         },
         [](SavedSession&, SavedSpeakerState::Readers& readers) {
             readers.snapshot = [](const std::filesystem::path&) -> SpeakerSessionSnapshot {
                 // Not an AurenError, so it must be kept under "other" and still refuse, instead
                 // of escaping from read.
                 throw std::runtime_error("out of descriptors");
             };
         },
         true,
         false,
         {"other: out of descriptors"},
         "other: out of descriptors"},
        {"head's run without a transcript",
         [](SavedSession& s) { s.pointHead("run-9"); },
         {},
         true,
         false,
         {"incomplete: The speaker labels cannot be loaded: The speaker labels are missing or damaged. This meeting "
          "has no other transcript to show."},
         "none"},
    };
    for (const auto& c : cases) {
        SavedSession s;
        c.prepare(s);
        // Fresh readers for each case, so a replaced one does not carry over.
        auto readers = SavedSpeakerState::Readers::files(testsupport::testEnv());
        // An empty std::function tests false, which leaves the file readers in place.
        if (c.bind) c.bind(s, readers);
        const SavedSpeakerState state = SavedSpeakerState::read(s.session(), readers);
        EXPECT_EQ(state.head.has_value(), c.head) << c.name;
        EXPECT_EQ(state.headRun.has_value(), c.headRun) << c.name;
        if (state.headRun) {
            // Whenever a run is kept it must be the one the head named, not merely one that
            // loaded.
            EXPECT_EQ(state.headRun->id, state.head->runID) << c.name;
        }
        EXPECT_EQ(describe(state.problems), c.problems) << c.name;
        // Derived from the other fields: a loaded run is not enough. With a record of another
        // session, head and run are both set, yet one problem makes the labels not ready.
        EXPECT_EQ(state.labelsReady(), c.headRun && c.problems.empty()) << c.name;
        EXPECT_EQ(describe(state.refusal()), c.refusal) << c.name;
    }
}

TEST(SavedSpeakerState, AnUndecodableHeadIsItsOnlyProblemAndNothingIsLoaded) {
    SavedSession s;
    s.publish();
    s.record(std::nullopt);
    s.storeRun("run-1");
    s.pointHead("run-1");
    // Overwrites a valid head whose run is stored, so the broken JSON is the only fault.
    writeFile(SessionPaths::head(s.session()), "{");
    // Takes the expected error from the head reader itself, so the test does not depend on the
    // wording of the JSON failure.
    const auto headError = testsupport::errorOf(
        [&] { SessionSpeakerStore::readHead(s.session(), testsupport::testEnv()); });
    ASSERT_TRUE(headError);

    auto readers = SavedSpeakerState::Readers::files(testsupport::testEnv());
    int loads = 0;
    // Counts the loads but still performs them, so an unwanted load would show up in the count
    // rather than as a different failure.
    readers.snapshot = [&loads](const std::filesystem::path& session) {
        ++loads;
        return SpeakerSessionSnapshot::load(session, {}, true, testsupport::testEnv());
    };
    const SavedSpeakerState state = SavedSpeakerState::read(s.session(), readers);
    EXPECT_EQ(describe(state.problems),
              std::vector<std::string>{std::string(AurenError::caseName(headError->kind())) + ": " +
                                       headError->message()});
    EXPECT_FALSE(state.head);
    EXPECT_FALSE(state.headRun);
    // The record is kept although the head failed.
    EXPECT_TRUE(state.record);
    // Without a decoded head there is no run to compare with, so the snapshot must not even be
    // tried.
    EXPECT_EQ(loads, 0);
    EXPECT_FALSE(state.labelsReady());
}

TEST(SavedSpeakerState, RefusesOnlyForProblemsANewLabellingCannotReplace) {
    // Takes the error by value, so make_exception_ptr stores an AurenError whose kind can be read
    // back later.
    const auto error = [](AurenError e) { return std::make_exception_ptr(e); };
    const auto invalid = error(AurenError::invalidInput("damaged"));
    const auto missing = error(AurenError::incomplete("missing"));
    const auto io = error(AurenError::io("unreadable"));
    const auto denied = error(AurenError::permissionDenied("denied"));
    const auto busy = error(AurenError::unavailable("busy"));
    const auto other = std::make_exception_ptr(std::runtime_error("strange"));
    struct Case {
        std::vector<std::exception_ptr> problems;
        std::string refusal;
    };
    // Invalid and incomplete data are passed over, since labelling anew replaces them. Among the
    // rest, unavailable wins even when listed later, as in {io, busy}; otherwise the first one
    // counts, so {io, denied} gives the io error.
    const std::vector<Case> cases{
        {{}, "none"},
        {{invalid, missing}, "none"},
        {{io, busy}, "unavailable: busy"},
        {{missing, denied}, "permissionDenied: denied"},
        {{invalid, other}, "other: strange"},
        {{io, denied}, "io: unreadable"},
    };
    for (const auto& c : cases) {
        // Only the problems are filled in; refusal has to work from them without a head, run or
        // record.
        SavedSpeakerState state;
        state.problems = c.problems;
        EXPECT_EQ(describe(state.refusal()), c.refusal) << testing::PrintToString(describe(c.problems));
    }
}

}  // namespace SavedSpeakerStateTests
}  // namespace auren
