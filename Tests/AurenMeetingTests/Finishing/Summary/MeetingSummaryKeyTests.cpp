/*
 * Checks how a summary key is built from a session's transcript and the names its prompt shows,
 * and when a stored summary record still matches that key. The tests build sessions on disk, label
 * them, link speakers to people, then load the key again after one change and compare it with the
 * first. Two more tests cover the revision string taken from a session's speaker files and the
 * table of session states that count as finished.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingSummaryKey.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummarySchedule.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummarizeCommand.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Support/LabelledSession.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace MeetingSummaryKeyTests {

namespace fs = std::filesystem;

// The smallest document a key can be built from: a transcript with an id but no segments, and no
// run or projection, so no speaker name can reach the digest.
ExportDocument emptyDocument() {
    Transcript transcript;
    transcript.id = "TR1";
    transcript.locale = "en-US";
    return ExportDocument{.metadata = ExportMetadata{}, .transcript = transcript};
}

// Pins the digest for the empty case. With no lines before it and no people after it, the hashed
// text is the single byte 0x1E, and the key's text is the transcript id, a bar and that digest. A
// change to the digest's layout shows up here first.
TEST(MeetingSummaryKey, NoLinesAndNoPeopleDigestTheRecordSeparatorAlone) {
    const MeetingSummaryKey key(emptyDocument(), "Ann");
    EXPECT_EQ(key.transcriptID, "TR1");
    EXPECT_EQ(key.namesDigest, SHA256::hex("\x1E"));
    EXPECT_EQ(key.namesDigest.size(), 64u);
    EXPECT_TRUE(key.namesDigest.starts_with("9652595f")) << key.namesDigest;
    EXPECT_TRUE(key.namesDigest.ends_with("837a7a")) << key.namesDigest;
    EXPECT_EQ(key.text(), "TR1|" + key.namesDigest);
}

// Both parts must match, so the record is changed one field at a time: an absent digest, an equal
// one, a different one, then the right digest with another transcript id. No record at all is
// never current.
TEST(MeetingSummaryKey, IsCurrentOnlyForARecordOfTheSameTranscriptAndNames) {
    const MeetingSummaryKey key("TR1", "abc");
    MeetingSummaryRecord record;
    record.transcriptID = "TR1";
    EXPECT_FALSE(key.isCurrent(std::nullopt));
    EXPECT_FALSE(key.isCurrent(record)) << "no names digest";
    record.namesDigest = "abc";
    EXPECT_TRUE(key.isCurrent(record));
    record.namesDigest = "abd";
    EXPECT_FALSE(key.isCurrent(record));
    record.namesDigest = "abc";
    record.transcriptID = "TR2";
    EXPECT_FALSE(key.isCurrent(record));
}

// The labelled meeting: S1 linked to p1 speaks every turn; S3, linked to p3,
// never speaks.
void labelWithPeople(testsupport::LabelledSession& meeting) {
    // All three turns go to S1, so the run built here has nothing for S3. The speaker is appended
    // by hand to give the run a person who is known but has no line.
    DiarizationRun run = testsupport::threeTurnRun(meeting.id(), testsupport::labelledSessionMade, {"S1", "S1", "S1"});
    SessionSpeaker silent;
    silent.id = "S3";
    silent.ordinal = 2;
    silent.clusterIDs = {"cS3"};
    run.speakers.push_back(silent);
    meeting.label(run);
    // The links hold only profile ids. The names come from the map each test passes in, so a test
    // can rename a person without touching the session's files.
    meeting.journal({SpeakerEditAction{SpeakerEditAction::LinkProfile{"S1", "p1"}},
                     SpeakerEditAction{SpeakerEditAction::LinkProfile{"S3", "p3"}}});
}

// Guards against needless new summaries: a rename must change the key when the person appears in
// the prompt, and leave it alone otherwise. Bob to Robert counts, because p1 speaks; Cy to Cyrus
// does not, because p3 is silent.
TEST(MeetingSummaryKey, ChangesWithTheNamesThePromptShowsOnly) {
    testsupport::LabelledSession meeting;
    labelWithPeople(meeting);
    const auto keyWith = [&](const std::map<std::string, std::string>& names, const std::string& self = "Ann") {
        return MeetingSummaryKey::loadChecked(meeting.session(), names, true, self, testsupport::testEnv());
    };
    const MeetingSummaryKey key = keyWith({{"p1", "Bob"}, {"p3", "Cy"}});
    EXPECT_EQ(key.transcriptID, "TR1");
    // When reading succeeds, both loaders must give the same key; they differ only in how they
    // report a failure.
    EXPECT_EQ(key, MeetingSummaryKey::load(meeting.session(), {{"p1", "Bob"}, {"p3", "Cy"}}, true, "Ann",
                                           testsupport::testEnv()));
    EXPECT_NE(keyWith({{"p1", "Robert"}, {"p3", "Cy"}}), key) << "the person who speaks renamed";
    EXPECT_EQ(keyWith({{"p1", "Bob"}, {"p3", "Cyrus"}}), key) << "a person the prompt does not show renamed";
    // The own name shows nowhere in this prompt.
    EXPECT_EQ(keyWith({{"p1", "Bob"}, {"p3", "Cy"}}, "Zoe"), key);
}

// The labels were made for TR1, so once TR2 is saved they no longer fit the text. The key must
// then be that of TR2 with no speakers at all, not a mix of new lines and old names.
TEST(MeetingSummaryKey, ATranscriptChangedSinceLabellingGivesTheNewTranscriptUnlabelled) {
    testsupport::LabelledSession meeting;
    labelWithPeople(meeting);
    Transcript newer = testsupport::threeSegmentTranscript(testsupport::labelledSessionMade);
    newer.id = "TR2";
    meeting.archive()->saveTranscript(newer, false);
    // Makes sure the session really is in the changed state; without it the comparisons below
    // would not test the case they are meant for.
    ASSERT_TRUE(SpeakerSessionSnapshot::load(meeting.session(), {}, true, testsupport::testEnv()).transcriptChanged);

    // The expected document is put together by hand: the snapshot's metadata is kept, the
    // transcript is replaced by the new one, and the run and projection are dropped so that no
    // label remains.
    ExportDocument unlabelled = SpeakerSessionSnapshot::load(meeting.session(), {}, true, testsupport::testEnv()).exportDocument("UTC");
    unlabelled.transcript = newer;
    unlabelled.run.reset();
    unlabelled.projection.reset();
    const MeetingSummaryKey key = MeetingSummaryKey::loadChecked(meeting.session(), {{"p1", "Bob"}}, true, "Ann",
                                                                 testsupport::testEnv());
    EXPECT_EQ(key.transcriptID, "TR2");
    EXPECT_EQ(key, MeetingSummaryKey(unlabelled, "Ann"));
    // The person's name is no longer shown, so renaming them changes nothing.
    EXPECT_EQ(MeetingSummaryKey::loadChecked(meeting.session(), {{"p1", "Robert"}}, true, "Ann",
                                             testsupport::testEnv()), key);
}

// The session folder is never created. One loader turns the failure into an empty optional, the
// other lets the error through for callers that need its reason.
TEST(MeetingSummaryKey, AReadFailureIsNothingOrTheError) {
    const testsupport::TemporaryFolder root;
    const fs::path missing = root.path() / "missing.auren";
    EXPECT_EQ(MeetingSummaryKey::load(missing, {}, true, "Ann", testsupport::testEnv()), std::nullopt);
    EXPECT_THROW((void)MeetingSummaryKey::loadChecked(missing, {}, true, "Ann", testsupport::testEnv()), AurenError);
}

// The revision has three parts and reads as three dashes before any labelling. It must stay equal
// while nothing is written and change after a labelling and after each edit.
TEST(SessionSummarizeCommandSpeakerRevision, FollowsTheSpeakerFilesByTheirMetadata) {
    testsupport::LabelledSession meeting;
    EXPECT_EQ(SessionSummarizeCommand::speakerRevision(meeting.session()), "-|-|-");

    meeting.label({"S1", "S2", "S1"});
    const std::string labelled = SessionSummarizeCommand::speakerRevision(meeting.session());
    EXPECT_NE(labelled, "-|-|-");
    EXPECT_EQ(SessionSummarizeCommand::speakerRevision(meeting.session()), labelled) << "nothing changed";

    meeting.journal({SpeakerEditAction{SpeakerEditAction::Rename{"S1", "Bob"}}});
    const std::string edited = SessionSummarizeCommand::speakerRevision(meeting.session());
    EXPECT_NE(edited, labelled);
    // The edits file already exists at this point, so a revision that only noted its presence
    // would miss this second rename.
    meeting.journal({SpeakerEditAction{SpeakerEditAction::Rename{"S2", "Cy"}}});
    EXPECT_NE(SessionSummarizeCommand::speakerRevision(meeting.session()), edited) << "edits.jsonl grew";
}

// Being over is not enough: incomplete, failed and damaged meetings have ended too but are not
// finished here, while audio-only, recovered and partly transcribed ones are.
TEST(MeetingSummaryScheduleIsFinished, OnlyMeetingsThatEndedWithSomethingToSummarise) {
    const std::vector<std::pair<SessionState, bool>> cases{
        {SessionState::recording, false},  {SessionState::processing, false},
        {SessionState::interrupted, false}, {SessionState::complete, true},
        {SessionState::audioOnly, true},    {SessionState::transcriptionIncomplete, true},
        {SessionState::incomplete, false},  {SessionState::failed, false},
        {SessionState::recovered, true},    {SessionState::damaged, false},
    };
    for (const auto& [state, finished] : cases) {
        EXPECT_EQ(MeetingSummarySchedule::isFinished(state), finished) << rawValue(state);
    }
}

}  // namespace MeetingSummaryKeyTests
}  // namespace auren
