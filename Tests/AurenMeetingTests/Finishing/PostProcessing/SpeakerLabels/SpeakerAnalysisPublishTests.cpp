/*
 * Checks how a new speaker run becomes the session's head: when an edited head is kept instead,
 * which names move to the new run, when voice data is written, and how the results are worded.
 * PublishSession starts a session with transcript R1; label() sets up run-1 as the earlier head,
 * and result() makes run-2 for SpeakerAnalysis::publish to store or turn away. The tests read the
 * session back from disk, because a kept head or an error must leave the earlier labels in force.
 * The tests of carryEdits and of the messages call those functions directly, without publishing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Finishing/PostProcessing/SpeakerLabels/SpeakerAnalysis.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "LiveSessionTestSupport.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Finishing/PostProcessing/LabelledRevisionFixtures.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SpeakerAnalysisPublishTests {

namespace fs = std::filesystem;
using testsupport::errorOf;

// The date of everything the setup writes. Tests of the passed clock use dates near 1'600'000'000,
// so the two can't be mixed up.
const Date made = dateFromUnixSeconds(1'700'000'000);

Transcript revision(const std::string& id) { return testsupport::threeWordRevision(id); }

// The default end fits the revision's words. An end of 4 reaches past them, which the tests use to
// make a run that can't be projected onto its transcript.
DiarizationRun runOf(const std::string& id, const std::string& sessionID, const std::string& transcriptID,
                     std::int64_t end = 3) {
    return testsupport::twoTurnRun(id, sessionID, transcriptID, end);
}

class PublishSession {
public:
    // R1 is the transcript that run-2 is made over, so it has to be there before anything is
    // published.
    PublishSession() { fixture_.archive()->saveTranscript(revision("R1"), false); }

    const fs::path& session() const { return fixture_.session(); }
    const std::string& id() const { return fixture_.id(); }

    // R0 is saved after R1 here. An "older" transcript in the tests means only that it isn't the
    // one handed to publish.
    void publishTranscript(const std::string& transcriptID) {
        fixture_.archive()->saveTranscript(revision(transcriptID), false);
    }
    // The head "run-1" on `transcriptID`, optionally with S1 named "Ada".
    void label(const std::string& transcriptID, bool named, std::int64_t end = 3) {
        // The run goes first and the head second, since a head can't be written for a run whose
        // file is absent; the test of the failed head write relies on that.
        SessionSpeakerStore::writeRun(runOf("run-1", id(), transcriptID, end), session(), testsupport::testEnv());
        SessionSpeakerStore::writeHead(SpeakerHead{1, "run-1", made}, session(), testsupport::testEnv());
        if (!named) return;
        // One rename in the journal is what makes the head an edited one. Without it the head may
        // be replaced freely and there is nothing to carry.
        SpeakerEdit edit;
        edit.id = "E1";
        edit.baseRunID = "run-1";
        edit.at = made;
        edit.source = "cli";
        edit.action = SpeakerEditAction{SpeakerEditAction::Rename{"S1", "Ada"}};
        SessionSpeakerStore::appendEdits({edit}, session(), testsupport::testEnv());
    }

    SpeakerRunBuilder::Result result(bool withVoice = true) const {
        // Named with an underscore so that it doesn't hide the date made, which is used further
        // down.
        SpeakerRunBuilder::Result made_;
        made_.run = runOf("run-2", id(), "R1");
        if (withVoice) {
            SessionVoiceData voice;
            // Run and session ids match those of the run above, so the voice data belongs to
            // run-2.
            voice.runID = "run-2";
            voice.sessionID = id();
            voice.createdAt = made;
            voice.embeddingModel = {"mfcc", "1"};
            made_.voiceData = voice;
        }
        return made_;
    }

    // Needs a head to be there. A test that expects none reads the head itself.
    std::string headRunID() const { return SessionSpeakerStore::readHead(session(), testsupport::testEnv())->runID; }
    bool hasRun(const std::string& runID) const { return fs::exists(SessionPaths::run(runID, session())); }
    bool hasVoice(const std::string& runID) const { return fs::exists(SessionPaths::voiceData(runID, session())); }
    // Returns the journal's edits for all runs together, so after a carry the user's edit on run-1
    // and the carried one on run-2 both count.
    std::vector<SpeakerEdit> edits() const {
        return SessionSpeakerStore::readEdits(session(), testsupport::testEnv()).edits;
    }

private:
    testsupport::LiveSessionFixture fixture_;
};

// Unmatched speakers and dropped turn edits stay at their defaults, so comparing with this also
// demands that nothing was lost on the way.
SpeakerCarryOver::Result carriedAda() {
    SpeakerCarryOver::Result carry;
    carry.actions = {SpeakerEditAction{SpeakerEditAction::Rename{"S1", "Ada"}}};
    return carry;
}

TEST(SpeakerAnalysisPublish, KeepsOrReplacesTheHeadAndCarriesWhatProjects) {
    struct Case {
        std::string name;
        std::function<void(PublishSession&)> prepare;
        bool force;
        // Two levels: an empty outer value means the new run is published, and a set outer value
        // means the old head is kept. An empty inner value then means that the head is kept
        // without naming its run, as in the unprojectable row.
        std::optional<std::optional<std::string>> kept;  // keptEditedHead with this run id
        // Empty means no carry was worked out, because there was no earlier head or it couldn't be
        // read. An empty Result means the earlier head was read and had nothing to carry.
        std::optional<SpeakerCarryOver::Result> carry;
        bool previousUnreadable;
        std::size_t carriedEdits;  // journal lines added
    };
    const std::vector<Case> cases{
        {"no head", [](PublishSession&) {}, false, std::nullopt, std::nullopt, false, 0},
        {"edited head, same transcript", [](PublishSession& s) { s.label("R1", true); }, false, "run-1",
         std::nullopt, false, 0},
        {"edited head, same transcript, unprojectable", [](PublishSession& s) { s.label("R1", true, 4); }, false,
         std::optional<std::string>{}, std::nullopt, false, 0},
        {"edited head, same transcript, forced", [](PublishSession& s) { s.label("R1", true); }, true, std::nullopt,
         carriedAda(), false, 1},
        {"edited head of an older transcript",
         [](PublishSession& s) {
             // Saving R0 is what separates this row from the next. With R0 there the old names can
             // be read and carried; without it the previous head counts as unreadable and nothing
             // is carried.
             s.publishTranscript("R0");
             s.label("R0", true);
         },
         false, std::nullopt, carriedAda(), false, 1},
        {"edited head of an older transcript that is gone", [](PublishSession& s) { s.label("R0", true); }, false,
         std::nullopt, std::nullopt, true, 0},
        {"edited head, same transcript, unprojectable, forced", [](PublishSession& s) { s.label("R1", true, 4); },
         true, std::nullopt, std::nullopt, true, 0},
        {"unedited head: nothing to carry", [](PublishSession& s) { s.label("R1", false); }, false, std::nullopt,
         SpeakerCarryOver::Result{}, false, 0},
    };
    for (const auto& c : cases) {
        PublishSession s;
        c.prepare(s);
        // Taken after the setup, since label() may already have written an edit of its own.
        const std::size_t before = s.edits().size();
        const fs::path journal = SessionPaths::edits(s.session());
        // The journal need not exist yet, as in the rows without a rename, and then counts as 0
        // bytes.
        const auto journalSize = fs::exists(journal) ? fs::file_size(journal) : 0;
        const auto result = s.result();
        const auto outcome = SpeakerAnalysis::publish({.result = result,
                                                       .session = s.session(),
                                                       .transcript = revision("R1"),
                                                       .force = c.force,
                                                       .writeVoiceData = true,
                                                       .voiceDataStillWanted = [] { return true; },
                                                       .env = testsupport::testEnv()});
        if (c.kept) {
            ASSERT_TRUE(outcome.keptEditedHead()) << c.name;
            EXPECT_EQ(outcome.keptEditedHead()->runID, *c.kept) << c.name;
            // Keeping the head must leave no trace of run-2: no run file, no voice data and no new
            // journal line.
            EXPECT_FALSE(s.hasRun("run-2")) << c.name;
            EXPECT_FALSE(s.hasVoice("run-2")) << c.name;
            EXPECT_EQ(s.headRunID(), "run-1") << c.name;
            EXPECT_EQ(s.edits().size(), before) << c.name;
            continue;
        }
        ASSERT_TRUE(outcome.published()) << c.name;
        // A second call of result() builds the same run again, since its ids and dates are fixed.
        EXPECT_EQ(outcome.published()->run, s.result().run) << c.name;
        EXPECT_EQ(outcome.published()->carry, c.carry) << c.name;
        EXPECT_EQ(outcome.published()->previousUnreadable, c.previousUnreadable) << c.name;
        EXPECT_TRUE(s.hasRun("run-2")) << c.name;
        EXPECT_EQ(SessionSpeakerStore::readVoiceData("run-2", s.session(), testsupport::testEnv()),
                  s.result().voiceData) << c.name;
        EXPECT_EQ(s.headRunID(), "run-2") << c.name;
        const auto edits = s.edits();
        // A named head starts with 1 edit, so a carried rename makes 2.
        ASSERT_EQ(edits.size(), before + c.carriedEdits) << c.name;
        if (c.carriedEdits == 0) {
            // The byte size also catches something appended that isn't read back as an edit.
            EXPECT_EQ(fs::exists(journal) ? fs::file_size(journal) : 0, journalSize) << c.name;
            continue;
        }
        // Carried edits are appended, so the new one stands behind the user's own.
        const SpeakerEdit& carried = edits.back();
        EXPECT_EQ(carried.source, "carry") << c.name;
        EXPECT_EQ(carried.baseRunID, "run-2") << c.name;
        EXPECT_EQ(carried.action, carriedAda().actions[0]) << c.name;
        // The new head shows the carried name.
        const auto state = SpeakerAnalysis::headState(s.session(), revision("R1"), testsupport::testEnv());
        ASSERT_TRUE(state && state->projection) << c.name;
        EXPECT_EQ(state->projection->speakers.at(0).name, "Ada") << c.name;
    }
}

TEST(SpeakerAnalysisPublish, AsksForVoiceDataOnlyWhenItIsToBeWritten) {
    struct Case {
        bool writeVoiceData;
        bool withVoice;
        bool wanted;
        int expectedAsks;
        bool expectedFile;
    };
    // The question is skipped only when writing is switched off. In the second row it is asked
    // although the result holds no voice data, and no file follows. Only the last row has all
    // three conditions met.
    const std::vector<Case> cases{
        {false, true, true, 0, false},
        {true, false, true, 1, false},
        {true, true, false, 1, false},
        {true, true, true, 1, true},
    };
    for (const auto& c : cases) {
        PublishSession s;
        int asks = 0;
        const auto result = s.result(c.withVoice);
        // This session has no earlier head, so force can be left at its default.
        const auto outcome = SpeakerAnalysis::publish({.result = result,
                                                       .session = s.session(),
                                                       .transcript = revision("R1"),
                                                       .writeVoiceData = c.writeVoiceData,
                                                       .voiceDataStillWanted = [&] {
                                                           ++asks;
                                                           return c.wanted;
                                                       },
                                                       .env = testsupport::testEnv()});
        ASSERT_TRUE(outcome.published());
        // The three flags print as digits, so a failure showing 101 points to writing on, no voice
        // data, wanted.
        EXPECT_EQ(asks, c.expectedAsks) << c.writeVoiceData << c.withVoice << c.wanted;
        EXPECT_EQ(s.hasVoice("run-2"), c.expectedFile) << c.writeVoiceData << c.withVoice << c.wanted;
        // The head moves to run-2 whatever becomes of the voice data.
        EXPECT_EQ(s.headRunID(), "run-2");
    }
}

TEST(SpeakerAnalysisPublish, AFailedHeadWriteLeavesThePreviousHeadInForce) {
    PublishSession s;
    s.label("R1", true);
    // The run file is taken away under the lock, before the head is written.
    const auto error = errorOf([&] {
        const auto result = s.result();
        // Force is needed to get this far: an edited head on the same transcript would otherwise
        // be kept, and the callback would not get the chance to remove the file.
        SpeakerAnalysis::publish({.result = result,
                                  .session = s.session(),
                                  .transcript = revision("R1"),
                                  .force = true,
                                  .writeVoiceData = true,
                                  .voiceDataStillWanted = [&] {
                                      // The voice question comes after the run file is written and
                                      // before the head is, which makes it the right moment to
                                      // take the file away.
                                      fs::remove(SessionPaths::run("run-2", s.session()));
                                      return true;
                                  },
                                  .env = testsupport::testEnv()});
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(s.headRunID(), "run-1");
    // The id alone would not show enough. Run-1 must also still project onto the transcript and
    // show its journalled name.
    const auto state = SpeakerAnalysis::headState(s.session(), revision("R1"), testsupport::testEnv());
    ASSERT_TRUE(state && state->projection);
    EXPECT_EQ(state->projection->speakers.at(0).name, "Ada");
}

TEST(SpeakerAnalysisPublish, WritesNothingWhileAnotherProcessHoldsTheSpeakerLock) {
    PublishSession s;
    // No head is set up before this, so finding none at the end shows that publish wrote none.
    testsupport::LockHolderProcess holder(s.session() / ".speakers.lock");
    bool asked = false;
    const auto error = errorOf([&] {
        const auto result = s.result();
        SpeakerAnalysis::publish({.result = result,
                                  .session = s.session(),
                                  .transcript = revision("R1"),
                                  .writeVoiceData = true,
                                  .voiceDataStillWanted = [&] {
                                      asked = true;
                                      return true;
                                  },
                                  .env = testsupport::testEnv()});
    });
    EXPECT_EQ(error,
              AurenError::unavailable("Speaker labels are being saved by another Murmel window or command; try again."));
    // The lock comes before the voice question, so a busy lock means that nobody is asked.
    EXPECT_FALSE(asked);
    EXPECT_FALSE(s.hasRun("run-2"));
    EXPECT_FALSE(SessionSpeakerStore::readHead(s.session(), testsupport::testEnv()));
}

TEST(SpeakerAnalysisPublish, TheHeadAndTheCarriedEditsAreDatedOnThePassedClock) {
    // Voice data: asked or not, written or not; none of it changes the dates.
    struct Case {
        std::string name;
        bool writeVoiceData;
        // May be empty, which publish takes as consent: the second row still writes its voice
        // data.
        std::function<bool()> wanted;
    };
    const std::vector<Case> cases{
        {"voice data wanted", true, [] { return true; }},
        {"voice data wanted, unasked", true, {}},
        {"voice data no longer wanted", true, [] { return false; }},
        {"no voice data", false, {}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        PublishSession s;
        s.publishTranscript("R0");
        // The head is on R0 and named, so each row has a rename to carry without force. On R1 the
        // edited head would be kept and there would be no new dates to check.
        s.label("R0", true);
        // Each row gets its own second, for example 1'600'000'002 for the third, so a date can't
        // come from another row or from the setup.
        const Date date = dateFromUnixSeconds(1'600'000'000 + static_cast<std::int64_t>(i));
        SystemEnv env;
        env.wallNow = [date] { return date; };
        const auto result = s.result();
        const auto outcome = SpeakerAnalysis::publish({.result = result,
                                                       .session = s.session(),
                                                       .transcript = revision("R1"),
                                                       .writeVoiceData = c.writeVoiceData,
                                                       .voiceDataStillWanted = c.wanted,
                                                       .env = env});
        ASSERT_TRUE(outcome.published()) << c.name;
        EXPECT_EQ(SessionSpeakerStore::readHead(s.session(), testsupport::testEnv())->updatedAt, date) << c.name;
        // Repeats the rule for the file: writing must be on, and the question either absent or
        // answered with yes. The third row answers no and gets no file.
        EXPECT_EQ(s.hasVoice("run-2"), c.writeVoiceData && (!c.wanted || c.wanted())) << c.name;
        const auto edits = s.edits();
        ASSERT_EQ(edits.size(), 2U) << c.name;
        EXPECT_EQ(edits[0].at, made) << c.name;  // the user's own edit keeps its date
        EXPECT_EQ(edits[1].source, "carry") << c.name;
        EXPECT_EQ(edits[1].at, date) << c.name;
    }
}

TEST(SpeakerAnalysisCarryEdits, MakesOneCarryBatchFingerprintedStepByStep) {
    PublishSession s;
    const DiarizationRun run = runOf("run-2", s.id(), "R1");
    // Both rename the same speaker, so the state the second one starts from depends on the first.
    const std::vector<SpeakerEditAction> actions{
        SpeakerEditAction{SpeakerEditAction::Rename{"S1", "Ada"}},
        SpeakerEditAction{SpeakerEditAction::Rename{"S1", "Bea"}},
    };
    SystemEnv env;
    env.wallNow = [] { return made; };
    const auto edits = SpeakerAnalysis::carryEdits(actions, run, revision("R1"), env);
    ASSERT_EQ(edits.size(), 2U);
    // Replays the actions beside the result, starting from the run with no edits at all.
    SpeakerProjection projection = SpeakerProjection::make(run, revision("R1"), {}, std::nullopt, {}, std::nullopt, true);
    for (std::size_t i = 0; i < edits.size(); ++i) {
        const SpeakerEdit& edit = edits[i];
        EXPECT_EQ(edit.schemaVersion, 1);
        EXPECT_EQ(edit.source, "carry");
        EXPECT_EQ(edit.baseRunID, "run-2");
        EXPECT_EQ(edit.at, made);
        EXPECT_EQ(edit.action, actions[i]);
        ASSERT_TRUE(UUID::parse(edit.id)) << edit.id;
        EXPECT_EQ(UUID::parse(edit.id)->uuidString(), edit.id);  // upper case
        // The batch id is a UUID of its own, and the check after it shows that all edits of one
        // call share it.
        ASSERT_TRUE(edit.batchID && UUID::parse(*edit.batchID));
        EXPECT_EQ(*edit.batchID, *edits[0].batchID);
        // Each fingerprint is taken with the earlier actions applied.
        EXPECT_EQ(edit.expected, projection.fingerprint(actions[i])) << i;
        // Has to come after the fingerprint check. Applied earlier, the first action would be
        // compared with a state that already shows "Ada".
        projection = projection.applying(actions[i], edit.id);
    }
    EXPECT_NE(edits[0].id, edits[1].id);
    EXPECT_NE(edits[0].expected, edits[1].expected);  // the second sees "Ada"
    EXPECT_TRUE(SpeakerAnalysis::carryEdits({}, run, revision("R1"), env).empty());
}

TEST(SpeakerAnalysisNotes, WordTheCarry) {
    const auto rename = [](const std::string& speaker) {
        return SpeakerEditAction{SpeakerEditAction::Rename{speaker, "Ada"}};
    };
    struct Case {
        std::vector<SpeakerEditAction> actions;
        std::int64_t unmatched;
        std::int64_t dropped;
        std::optional<std::string> expected;
    };
    // Kept names are counted by speaker, not by action: three actions on S1, S1 and S2 give "Kept
    // 2 names". A rejected profile counts as a kept name too, as the second row shows. With
    // nothing kept, lost or dropped there is no message.
    const std::vector<Case> cases{
        {{rename("S1"), SpeakerEditAction{SpeakerEditAction::LinkProfile{"S1", "P1"}}, rename("S2")},
         1,
         0,
         "Kept 2 names; 1 name could not be matched."},
        {{SpeakerEditAction{SpeakerEditAction::RejectProfile{"S3", "P1"}}},
         2,
         1,
         "Kept 1 name; 2 names could not be matched and 1 turn-level change was not carried."},
        {{}, 0, 3, "3 turn-level changes were not carried."},
        {{}, 1, 0, "1 name could not be matched."},
        {{}, 0, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SpeakerCarryOver::Result carry;
        carry.actions = c.actions;
        // Only the number of unmatched speakers reaches the text, so the ids just need to fill the
        // list.
        for (std::int64_t i = 0; i < c.unmatched; ++i) carry.unmatchedSpeakers.push_back("old-" + std::to_string(i));
        carry.droppedTurnEdits = c.dropped;
        EXPECT_EQ(SpeakerAnalysis::carryMessage(carry), c.expected);
    }
}

TEST(SpeakerAnalysisNotes, WordTheLabelledRun) {
    DiarizationRun three = runOf("1A2B3C4D-0000-4000-8000-000000000000", "s", "R1");
    // One turn is left, to reach the singular "1 turn"; the run made further down keeps its two
    // turns for the plural.
    three.turns.resize(1);
    // Fills up with copies of the first speaker, so the message counts entries, not different ids.
    three.speakers.resize(3, three.speakers[0]);
    // Still has three speakers, which shows that missing turns decide the text on their own.
    DiarizationRun noTurns = three;
    noTurns.turns.clear();
    DiarizationRun noSpeakers = runOf("run-2", "s", "R1");
    noSpeakers.speakers.clear();
    DiarizationRun one = runOf("run-2", "s", "R1");
    struct Case {
        DiarizationRun run;
        bool shown;
        std::string expected;
    };
    // A shown run id is cut to its first eight characters and an ellipsis, also when there was
    // nothing to label. Without speakers the text speaks of the audio, even though that run still
    // has turns.
    const std::vector<Case> cases{
        {three, false, "Labelled 3 speakers in 1 turn."},
        {three, true, "Labelled 3 speakers in 1 turn (run 1A2B3C4D\u2026)."},
        {one, false, "Labelled 1 speaker in 2 turns."},
        {noTurns, false, "The transcript has no words to label."},
        {noTurns, true, "The transcript has no words to label (run 1A2B3C4D\u2026)."},
        {noSpeakers, false, "No speakers were found in the audio."},
    };
    for (const auto& c : cases) EXPECT_EQ(SpeakerAnalysis::labelledMessage(c.run, c.shown), c.expected);
}

}  // namespace SpeakerAnalysisPublishTests
}  // namespace auren
