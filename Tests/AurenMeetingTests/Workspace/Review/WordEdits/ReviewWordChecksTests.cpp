/*
 * Checks what ReviewWordChecks works out from a snapshot and its session folder: a key, the base
 * revision a fixed transcript came from, the reason a revert would be refused, and whether segment
 * ids repeat. Each test builds a LabelledSession on disk, closes it and then loads a snapshot
 * through ReviewReading. Some change that snapshot in memory afterwards, which shows that the key
 * and the id check follow the snapshot and not the files.
 */
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordChecks.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Support/LabelledSession.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace ReviewWordChecksTests {

using testsupport::LabelledSession;
using testsupport::labelledSessionMade;
using testsupport::threeSegmentTranscript;

SpeakerEditAction rename(std::string speakerID, std::string name) {
    return SpeakerEditAction{SpeakerEditAction::Rename{std::move(speakerID), std::move(name)}};
}

// TR1 fixed from the revision TR0 (the same words).
Transcript fixedTranscript() {
    Transcript transcript = threeSegmentTranscript(labelledSessionMade);
    // Naming TR0 is what makes the checks look for a base revision; the tests decide whether a
    // readable one is stored under that id.
    transcript.fixedFrom = "TR0";
    return transcript;
}
Transcript unfixedTranscript() {
    Transcript transcript = threeSegmentTranscript(labelledSessionMade);
    transcript.id = "TR0";
    return transcript;
}

SpeakerSessionSnapshot snapshotOf(const LabelledSession& meeting) {
    // Loads what is on disk at the time of the call, so labels and journal entries have to be
    // written before it.
    return ReviewReading::load(meeting.session(), std::nullopt, testsupport::testEnv()).snapshot;
}

ReviewWordChecks checksOf(const LabelledSession& meeting) {
    return ReviewWordChecks::read(snapshotOf(meeting), meeting.session(), labelledSessionMade, testsupport::testEnv());
}

TEST(ReviewWordChecks, KeyIsTranscriptRunAndJournalLength) {
    LabelledSession unlabelled;
    unlabelled.close();
    // The key joins its parts with the unit separator, and a session without a run leaves the
    // middle part empty. The count is a separate literal because a hex escape takes in every hex
    // digit that follows: "\x1F0" would be read as one escape.
    EXPECT_EQ(ReviewWordChecks::keyOf(snapshotOf(unlabelled)), std::string("TR1\x1F\x1F") + "0");

    LabelledSession labelled;
    labelled.label({"S1", "S2", "S1"});
    labelled.journal({rename("S1", "Ada"), rename("S2", "Bo")});
    labelled.close();
    auto snapshot = snapshotOf(labelled);
    EXPECT_EQ(ReviewWordChecks::keyOf(snapshot), std::string("TR1\x1FR1\x1F") + "2");
    // Repeats an entry already there, in memory only. The key counts journal entries and not
    // distinct ones, so 2 becomes 3.
    snapshot.journal.edits.push_back(snapshot.journal.edits.front());
    EXPECT_EQ(ReviewWordChecks::keyOf(snapshot), std::string("TR1\x1FR1\x1F") + "3") << "one more journaled edit";
}

TEST(ReviewWordChecks, ReadsTheBaseRevisionAndRecordsOneThatDoesNotReadWithoutFailing) {
    struct Case {
        const char* name;
        std::function<void(LabelledSession&)> base;
        bool read;
    };
    // All but the first case must end the same way, with no base and baseUnreadable set: no file,
    // JSON cut off after a key, and a file in TR0's place whose content says TR9. The last one
    // shows that a transcript is not accepted by its file name alone.
    const std::vector<Case> cases{
        {"stored", [](LabelledSession& meeting) { meeting.archive()->saveTranscriptRevision(unfixedTranscript()); },
         true},
        {"missing", [](LabelledSession&) {}, false},
        {"damaged",
         [](LabelledSession& meeting) {
             std::ofstream(SessionPaths::transcript("TR0", meeting.session())) << "{\"schemaVersion\": 1, \"id\": ";
         },
         false},
        {"of another id",
         [](LabelledSession& meeting) {
             Transcript other = unfixedTranscript();
             other.id = "TR9";
             meeting.archive()->saveTranscriptRevision(other);
             std::filesystem::rename(SessionPaths::transcript("TR9", meeting.session()),
                                     SessionPaths::transcript("TR0", meeting.session()));
         },
         false},
    };
    for (const Case& c : cases) {
        LabelledSession meeting(fixedTranscript());
        c.base(meeting);
        meeting.label({"S1", "S2", "S1"});
        meeting.close();
        const auto snapshot = snapshotOf(meeting);
        // Makes sure the loaded snapshot still names TR0. Otherwise the failing cases could find
        // no base simply because none was asked for.
        ASSERT_EQ(snapshot.transcript.fixedFrom, "TR0") << c.name;

        // Declared outside the assertion, since a variable declared inside the macro's statement
        // would not be visible to the checks below.
        ReviewWordChecks checks;
        ASSERT_NO_THROW(checks = ReviewWordChecks::read(snapshot, meeting.session(), labelledSessionMade, testsupport::testEnv())) << c.name;
        // The key is filled in even when the base does not read, so the result can still be
        // matched to its snapshot.
        EXPECT_EQ(checks.key, ReviewWordChecks::keyOf(snapshot)) << c.name;
        EXPECT_EQ(checks.base.has_value(), c.read) << c.name;
        if (checks.base) EXPECT_EQ(checks.base->id, "TR0") << c.name;
        EXPECT_EQ(checks.baseUnreadable, !c.read) << c.name;
        EXPECT_FALSE(checks.repeatedIDs) << c.name;
    }
}

// A transcript that names no base is different from one whose base cannot be read: base is empty,
// but baseUnreadable stays false. The refusal then depends only on the labels and the journal.
TEST(ReviewWordChecks, WithoutABaseRevisionThePlanStillDecidesTheRevertRefusal) {
    struct Case {
        const char* name;
        std::function<void(LabelledSession&)> prepare;
        std::optional<std::string> refusal;
    };
    const std::vector<Case> cases{
        {"labelled", [](LabelledSession& meeting) { meeting.label({"S1", "S2", "S1"}); }, std::nullopt},
        {"a torn journal",
         [](LabelledSession& meeting) {
             // Labelled before the journal is torn, so the refusal comes from the journal and not
             // from missing labels.
             meeting.label({"S1", "S2", "S1"});
             meeting.tearJournal();
         },
         "The speaker edits cannot all be read, so the labels cannot be kept."},
        {"not labelled", [](LabelledSession&) {}, "The speaker labels cannot be kept on the reverted words."},
    };
    for (const Case& c : cases) {
        LabelledSession meeting;
        c.prepare(meeting);
        meeting.close();
        const ReviewWordChecks checks = checksOf(meeting);
        EXPECT_FALSE(checks.base) << c.name;
        EXPECT_FALSE(checks.baseUnreadable) << c.name;
        EXPECT_EQ(checks.revertRefusal, c.refusal) << c.name;
    }
}

TEST(ReviewWordChecks, FindsSegmentsSharingAnID) {
    Transcript transcript = threeSegmentTranscript(labelledSessionMade);
    LabelledSession meeting(transcript);
    meeting.close();
    auto snapshot = snapshotOf(meeting);
    EXPECT_FALSE(ReviewWordChecks::read(snapshot, meeting.session(), labelledSessionMade, testsupport::testEnv()).repeatedIDs);
    // The files stay as they were and only the snapshot changes, so the second result can come
    // only from the ids in the snapshot.
    snapshot.transcript.segments[2].id = "seg-1";
    EXPECT_TRUE(ReviewWordChecks::read(snapshot, meeting.session(), labelledSessionMade, testsupport::testEnv()).repeatedIDs);
}

TEST(ReviewWordChecks, AStopRequestedEndsTheReadWithCancellationNotARefusal) {
    // With a base named, TR0 is not stored here, and a read that ran on would record it as
    // unreadable. The cancellation must not be swallowed as that kind of failure, nor turned into
    // a refusal when there is no base.
    for (const bool fixed : {true, false}) {
        LabelledSession meeting(fixed ? fixedTranscript() : threeSegmentTranscript(labelledSessionMade));
        meeting.label({"S1", "S2", "S1"});
        meeting.close();
        std::stop_source stop;
        stop.request_stop();
        // Loaded outside the expectation and without the stop token, so only the checks can raise
        // the cancellation.
        const auto snapshot = snapshotOf(meeting);
        EXPECT_THROW(ReviewWordChecks::read(snapshot, meeting.session(), labelledSessionMade, testsupport::testEnv(), stop.get_token()),
                     CancellationError)
            << (fixed ? "with a base revision" : "without one");
    }
}

}  // namespace ReviewWordChecksTests
}  // namespace auren
