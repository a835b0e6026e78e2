/*
 * Checks that closing a review teaches the corrections list what its word edits show. Fixture
 * saves a transcript with two edits, opens the review on it and sets three hooks: one turns an
 * edit into corrections, one supplies the writer, one hears that the list was written. closed()
 * then closes the review and returns what was logged, which the tests compare with the stored list
 * and the hook counts. A close that cannot learn now still ends normally and says in the log that
 * a later one will.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/Log.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/SessionWordEdit.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/UserStores/CorrectionsFile.hpp"
#include "AurenMeetingTests/Workspace/Review/QueuedReview.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/WaitUntil.hpp"

namespace auren {
namespace ReviewSessionLearningTests {

using testsupport::QueuedReview;
using testsupport::SpokenTurn;

// Both turns have their edited word at index 2, "Tuesday" and "Friday", which is where the fixes
// of the fixture point.
const std::vector<SpokenTurn> meetingTurns = {
    {.id = "T1", .start = 0, .end = 4, .speakerID = "S1", .words = "we met Tuesday again"},
    {.id = "T2", .start = 10, .end = 13, .speakerID = "S2", .words = "see you Friday"},
};

TranscriptWordFix reviewEdit(std::int64_t first, std::int64_t end, std::string heard) {
    return TranscriptWordFix{.first = first, .end = end, .heard = std::move(heard),
                             .kind = TranscriptWordFixKind::reviewEdit};
}

// The meeting's transcript TR1 with the user's word edits "tuesdy" ->
// "Tuesday" and "fryday" -> "Friday", changed by `change` before it is saved.
struct Fixture : QueuedReview {
    // With `edited` false the transcript carries no fixes. `change` runs after the fixes are set,
    // so it can alter them too.
    explicit Fixture(bool edited = true, const std::function<void(Transcript&)>& change = {})
        : QueuedReview(meetingTurns) {
        Transcript transcript = testsupport::spokenTranscript(meetingTurns);
        if (edited) {
            transcript.segments[0].fixes = std::vector<TranscriptWordFix>{reviewEdit(2, 3, "tuesdy")};
            transcript.segments[1].fixes = std::vector<TranscriptWordFix>{reviewEdit(2, 3, "fryday")};
        }
        if (change) change(transcript);
        // Written over the revision the meeting was labelled on, so that the
        // labels stay on the transcript that holds the edits.
        AtomicFile::writeJSON(nlohmann::json(transcript),
                              SessionPaths::transcript(transcript.id, review.meeting().session()), 0600,
                              testsupport::testEnv());
        // Comes after the file is written, so that the review reads the transcript with the edits
        // in it.
        open();
        // Teaches each edit just as it stands, so the number of corrections equals the number of
        // edits.
        session->correctionLearning().setCorrectionsToLearn([](const ReviewWordEdit& edit) {
            return std::vector<Correction>{{edit.heard, edit.meant}};
        });
        // Learning takes two steps here: this hook is asked for a writer, and the writer is then
        // called with the change to make. beforeWriter runs in between, after the edits were read
        // and before the list is touched, which lets a test slip in a change at that moment.
        session->correctionLearning().setCorrectionsWriter([this]() -> ReviewSession::CorrectionsWriter {
            ++writersAsked;
            if (beforeWriter) beforeWriter();
            // The path is held by value, so the writer can be called after this hook has returned.
            return [url = corrections()](const std::function<void(CorrectionList&)>& change) {
                CorrectionsFile::update(url, change, testsupport::testEnv());
            };
        });
        session->correctionLearning().setCorrectionsWritten([this] { ++written; });
    }

    std::filesystem::path corrections() const { return support.path() / "corrections.json"; }
    std::vector<Correction> stored() const { return CorrectionsFile::load(corrections(), testsupport::testEnv()).entries(); }
    const std::string& id() { return state().snapshot.manifest.id; }

    // Closes the review; the lines it logged under "review" other than the
    // closing one.
    std::vector<std::string> closed() {
        // In place before the close is launched, so that no line is missed.
        const LogCapture capture;
        const auto running = launch(review.main, session->close());
        // The close needs the main loop, so it is pumped while waiting. EXPECT is used because the
        // ASSERT macros return without a value, which a function with a result does not allow.
        EXPECT_TRUE(testsupport::waitUntil([&] {
            pump();
            return running.isFinished();
        }));
        // Passes on an error of the close, so a close that failed cannot look like a quiet one.
        running.get();
        std::vector<std::string> lines = capture.messages("review");
        std::erase(lines, "Session " + id() + ": review closed");
        return lines;
    }

    // These members exist before the constructor's body runs. The hooks set there hold `this`, so
    // a Fixture has to stay where it was made.
    testsupport::TemporaryFolder support;
    std::function<void()> beforeWriter;
    int writersAsked = 0;
    int written = 0;
};

// In the order of the transcript, which is also the order in which the list stores them.
const std::vector<Correction> bothLearned = {{"tuesdy", "Tuesday"}, {"fryday", "Friday"}};

TEST(ReviewSessionLearning, CloseTeachesTheEditsAsThisMeetingsCorrections) {
    Fixture fixture;
    EXPECT_EQ(fixture.closed(),
              std::vector<std::string>{"Session " + fixture.id() + ": learned 2 of 2 corrections of review edits"});
    EXPECT_EQ(fixture.stored(), bothLearned);
    // Besides the plain entries, the file records under the meeting's id which corrections its
    // review taught.
    const auto taught = CorrectionsFile::load(fixture.corrections(), testsupport::testEnv()).reviewTaught();
    ASSERT_TRUE(taught);
    EXPECT_EQ(taught->at(fixture.id()), bothLearned);
    EXPECT_EQ(fixture.written, 1);
}

// Each block takes away one thing that learning needs: the teach hook, the writer hook, the edits,
// the corrections taught. None of them is an error, so the log stays empty.
TEST(ReviewSessionLearning, WithoutHooksOrEditsNothingIsLearnedOrLogged) {
    {
        Fixture fixture;
        fixture.session->correctionLearning().setCorrectionsToLearn(nullptr);
        EXPECT_TRUE(fixture.closed().empty());
        // Without a teach hook the close does not even ask for a writer.
        EXPECT_EQ(fixture.writersAsked, 0);
    }
    {
        Fixture fixture;
        fixture.session->correctionLearning().setCorrectionsWriter(nullptr);
        EXPECT_TRUE(fixture.closed().empty());
        // The list file is created by the first write, so its absence shows that nothing was
        // written.
        EXPECT_FALSE(std::filesystem::exists(fixture.corrections()));
    }
    {
        Fixture fixture(false);
        EXPECT_TRUE(fixture.closed().empty());
        EXPECT_EQ(fixture.writersAsked, 0) << "no edit, nothing to write";
    }
    {
        Fixture fixture;
        fixture.session->correctionLearning().setCorrectionsToLearn([](const ReviewWordEdit&) { return std::vector<Correction>{}; });
        EXPECT_TRUE(fixture.closed().empty());
        EXPECT_EQ(fixture.writersAsked, 0) << "nothing taught, nothing to write";
    }
}

TEST(ReviewSessionLearning, AListThatCannotBeWrittenNowIsLeftForTheNextClose) {
    Fixture fixture;
    // The hook is set but returns an empty writer. Unlike a missing hook, this means that the list
    // cannot be written at present, and the log says so.
    fixture.session->correctionLearning().setCorrectionsWriter([&]() -> ReviewSession::CorrectionsWriter {
        ++fixture.writersAsked;
        return {};
    });
    EXPECT_EQ(fixture.closed(), std::vector<std::string>{"Session " + fixture.id() +
                                                         ": the corrections list cannot be written now; the next "
                                                         "review's close learns from the edits"});
    EXPECT_EQ(fixture.writersAsked, 1);
    EXPECT_EQ(fixture.written, 0);
}

TEST(ReviewSessionLearning, ABusySpeakerLockLearnsNothing) {
    Fixture fixture;
    // Another process holds the session's speaker lock until this object is destroyed at the end
    // of the test, so the whole close runs against a busy lock.
    const testsupport::LockHolderProcess speakers(fixture.state().session / ".speakers.lock");
    EXPECT_EQ(fixture.closed(), std::vector<std::string>{"Session " + fixture.id() +
                                                         ": nothing learned from the edits (unavailable); a later "
                                                         "close learns them"});
    EXPECT_FALSE(std::filesystem::exists(fixture.corrections()));
    EXPECT_EQ(fixture.written, 0);
}

TEST(ReviewSessionLearning, AWordEditPublishedMeanwhileLearnsNothing) {
    Fixture fixture;
    // An entry that is already there shows below that the list was left as it was.
    CorrectionsFile::save(CorrectionList({{"um", "uhm"}}), fixture.corrections(), testsupport::testEnv());
    // Publishes "We" for word 0 of the first segment after the close has read the edits. What it
    // read is then out of date, and nothing of it may be written.
    fixture.beforeWriter = [&] {
        SessionWordEdit::run({fixture.state().session, TranscriptWordEdit::Request{"seg-T1", 0, 1, "We"}, "TR1", "R1",
                              testsupport::labelledSessionMade, {.env = testsupport::testEnv()}});
    };
    EXPECT_EQ(fixture.closed(), std::vector<std::string>{"Session " + fixture.id() +
                                                         ": the transcript or its speaker labels changed while "
                                                         "learning from its edits; a later close learns them"});
    EXPECT_EQ(fixture.stored(), (std::vector<Correction>{{"um", "uhm"}}));
    EXPECT_EQ(fixture.written, 0);
}

TEST(ReviewSessionLearning, ATranscriptNewerThanTheReviewsLabelsIsLearnedOnLabelsReadAgain) {
    Fixture fixture;
    // Another window capitalised "we" after the review read the meeting.
    SessionWordEdit::run({fixture.state().session, TranscriptWordEdit::Request{"seg-T1", 0, 1, "We"}, "TR1", "R1",
                          testsupport::labelledSessionMade, {.env = testsupport::testEnv()}});
    // The edit was published before the close, so unlike the test above there is one consistent
    // state to learn from. "we" to "We" is word 0 of the first segment and leads the list, which
    // makes three.
    EXPECT_EQ(fixture.closed(),
              std::vector<std::string>{"Session " + fixture.id() + ": learned 3 of 3 corrections of review edits"});
    EXPECT_EQ(fixture.stored(), (std::vector<Correction>{{"we", "We"}, {"tuesdy", "Tuesday"}, {"fryday", "Friday"}}));
    EXPECT_EQ(fixture.state().snapshot.transcript.id, "TR1") << "the labels read again are not adopted";
}

TEST(ReviewSessionLearning, AnUnreadableRevisionFixedFromStillLearns) {
    // The transcript now names an earlier revision that cannot be read. Learning goes on without
    // it, and the two edits still give their heard and meant texts.
    Fixture fixture(true, [](Transcript& transcript) { transcript.fixedFrom = "TR-gone"; });
    EXPECT_EQ(fixture.closed(),
              std::vector<std::string>{"Session " + fixture.id() + ": learned 2 of 2 corrections of review edits"});
    EXPECT_EQ(fixture.stored(), bothLearned);
}

TEST(ReviewSessionLearning, OnlyCorrectionsTakenInAreCountedAndNoneIsSilent) {
    {
        Fixture fixture;
        // An entry already stored for a heard text wins over what the review teaches. "fryday"
        // keeps "Fri day", so one of the two corrections is taken in and added at the end.
        CorrectionsFile::save(CorrectionList({{"fryday", "Fri day"}}), fixture.corrections(), testsupport::testEnv());
        EXPECT_EQ(fixture.closed(), std::vector<std::string>{"Session " + fixture.id() +
                                                             ": learned 1 of 2 corrections of review edits"});
        EXPECT_EQ(fixture.stored(), (std::vector<Correction>{{"fryday", "Fri day"}, {"tuesdy", "Tuesday"}}));
        EXPECT_EQ(fixture.written, 1);
    }
    {
        Fixture fixture;
        CorrectionsFile::save(CorrectionList({{"fryday", "Fri day"}, {"tuesdy", "Tues day"}}), fixture.corrections(),
                              testsupport::testEnv());
        // Both heard texts are already in the list, so none is taken in: no line is logged and the
        // written hook is not called.
        EXPECT_TRUE(fixture.closed().empty());
        EXPECT_EQ(fixture.stored(), (std::vector<Correction>{{"fryday", "Fri day"}, {"tuesdy", "Tues day"}}));
        EXPECT_EQ(fixture.written, 0);
    }
}

}  // namespace ReviewSessionLearningTests
}  // namespace auren
