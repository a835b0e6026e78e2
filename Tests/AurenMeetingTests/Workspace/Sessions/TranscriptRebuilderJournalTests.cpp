/*
 * Checks what TranscriptRebuilder concludes from a session's journal: which rebuild can be used
 * again, which one was started but not recorded, and whether a transcript covers all the audio.
 * Each test adds events through JournalSession, which writes them with the archive and reads them
 * back from disk, so the details make the full trip as text. The order of the add calls is part of
 * each scenario, because the last archiveRecovered event separates records that count from older
 * ones. A rebuild leaves transcriptRebuilding first and transcriptRebuilt when it is recorded, and
 * later passes link back to their source through "base".
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Session/AudioSource.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Rebuild/TranscriptRebuilder.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace TranscriptRebuilderJournalTests {

using Details = std::map<std::string, std::string>;

// A session folder whose journal the test writes through the archive writer
// and reads back as a later run would.
class JournalSession {
public:
    // Creates a real archive in a temporary folder. Creating it takes no sequence number that the
    // tests see: the first event they add has number 1.
    JournalSession()
        : archive_(SessionArchive::create(root_.path(), {.name = "Standup",
                                                         .source = AudioSource::microphone,
                                                         .locale = "en-US",
                                                         .backend = SpeechBackend::speech,
                                                         .env = testsupport::testEnv()})) {}
    // Gives up the archive's lock before the members are destroyed, while the folder still exists.
    ~JournalSession() { archive_->releaseLock(); }

    void add(const std::string& kind, const Details& details = {}) { archive_->recordEvent(kind, details); }
    // Reads the journal anew at each call. A list taken earlier does not grow, so a test has to
    // call this again after adding events.
    std::vector<ArchiveEvent> events() const { return SessionArchive::readEvents(archive_->directory(),
                                                                                 testsupport::testEnv()).events; }

private:
    // Has to stay above archive_. Members are built in the order they are declared, and the
    // archive is created inside this folder; on the way out the archive pointer goes first and the
    // folder last.
    testsupport::TemporaryFolder root_;
    std::shared_ptr<SessionArchive> archive_;
};

// The details a rebuild writes to the journal, with numbers and flags as text. The suffix after
// the dot names the track, here mic with coverage up to 30.5 seconds.
Details rebuildDetails(const std::string& transcriptID, bool transcribed, const Details& more = {}) {
    Details details{{"transcriptID", transcriptID},
                    {"journalSegments", "4"},
                    {"replayedSeconds", "0.0"},
                    {"transcribed", transcribed ? "true" : "false"},
                    {"coverageEnd.mic", "30.5"},
                    {"replayedSeconds.mic", "0.0"}};
    // Assigning instead of inserting lets an entry in `more` replace a default with the same key.
    for (const auto& [key, value] : more) details[key] = value;
    return details;
}

// Sequences start at 1, so 0 can stand for no recovery and lies before every event. The five
// events here get the numbers 1 to 5 with recoveries at 2 and 4, and the later one is returned.
TEST(TranscriptRebuilderJournal, LastRecoveryIsTheLaterRecoverySequence) {
    JournalSession session;
    session.add(MeetingEventKind::transcriptRebuilt, rebuildDetails("R", true));
    EXPECT_EQ(TranscriptRebuilder::lastRecovery(session.events()), 0);
    session.add(MeetingEventKind::archiveRecovered);
    session.add(MeetingEventKind::transcriptRebuilt, rebuildDetails("R", true));
    session.add(MeetingEventKind::archiveRecovered);
    session.add(MeetingEventKind::transcriptRebuilt, rebuildDetails("R", true));
    EXPECT_EQ(TranscriptRebuilder::lastRecovery(session.events()), 4);
}

// The walk goes from a transcript to its base until no record leads further. MW goes to M, W, D
// and ends at R, so all four lead to the transcript the rebuild recorded.
TEST(TranscriptRebuilderJournal, RecordedTranscriptFollowsFixesFinalTranscriptionsAndMergesBack) {
    JournalSession session;
    session.add(MeetingEventKind::deepTranscribed, {{"transcriptID", "D"}, {"base", "R"}});
    session.add(MeetingEventKind::wordsFixed, {{"transcriptID", "W"}, {"base", "D"}});
    session.add(MeetingEventKind::languagesDetected, {{"transcriptID", "M"}, {"base", "W"}});
    session.add(MeetingEventKind::wordsFixed, {{"transcriptID", "MW"}, {"base", "M"}});
    // Records that point back at each other end the walk.
    session.add(MeetingEventKind::deepTranscribed, {{"transcriptID", "X"}, {"base", "Y"}});
    // Closes a circle with the record before it. From X the walk reaches Y, whose base X was
    // already visited, so it stops there and returns Y instead of running forever.
    session.add(MeetingEventKind::deepTranscribed, {{"transcriptID", "Y"}, {"base", "X"}});
    const auto events = session.events();
    // The ID "other" has no record in the journal and comes back unchanged.
    for (const auto& [id, expected] : std::vector<std::pair<std::string, std::string>>{
             {"R", "R"}, {"D", "R"}, {"W", "R"}, {"M", "R"}, {"MW", "R"}, {"X", "Y"}, {"other", "other"}}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(TranscriptRebuilder::recordedTranscriptID(id, events), expected);
    }
}

// Just the newest rebuild is looked at. The one for CURRENT is older than the one for OTHER, so it
// is not reused, although its record is intact. Without a current transcript there is nothing to
// compare and no report.
TEST(TranscriptRebuilderJournal, ReusedReportOnlyFromTheNewestRebuildOfTheCurrentTranscript) {
    JournalSession session;
    session.add(MeetingEventKind::transcriptRebuilt, rebuildDetails("CURRENT", true));
    session.add(MeetingEventKind::transcriptRebuilt, rebuildDetails("OTHER", true));
    const auto events = session.events();
    EXPECT_EQ(TranscriptRebuilder::reusedReport(events, "CURRENT", false), std::nullopt);
    EXPECT_EQ(TranscriptRebuilder::reusedReport(events, std::nullopt, false), std::nullopt);
    const auto report = TranscriptRebuilder::reusedReport(events, "OTHER", true);
    ASSERT_TRUE(report.has_value());
    // The numbers are parsed back from the event's text. The total under the plain key
    // "replayedSeconds" does not become a track; the maps hold the entries with a track suffix.
    // The flag `reused` is set because no new rebuild took place.
    EXPECT_EQ(*report, (RebuildReport{"OTHER", 4, {{"mic", 30.5}}, {{"mic", 0.0}}, true, std::nullopt}));
}

// The third argument tells whether the caller wants missing audio transcribed. A rebuild recorded
// with "transcribed" false then satisfies the caller only through later work that went over the
// audio again.
TEST(TranscriptRebuilderJournal, ReusedReportOfAnUntranscribedRebuildNeedsLaterWorkOverAllAudio) {
    JournalSession session;
    session.add(MeetingEventKind::archiveRecovered);
    session.add(MeetingEventKind::transcriptRebuilt, rebuildDetails("R", false));
    session.add(MeetingEventKind::deepTranscribed, {{"transcriptID", "D"}, {"base", "R"}});
    const auto events = session.events();

    // D is a final transcription made from R after the recovery. The report therefore names D, the
    // current transcript, and not the R of the rebuild record.
    const auto deep = TranscriptRebuilder::reusedReport(events, "D", true);
    ASSERT_TRUE(deep.has_value());
    EXPECT_EQ(deep->transcriptID, "D");
    EXPECT_TRUE(deep->reused);
    // The rebuilt transcript itself still lacks the audio replay would give.
    EXPECT_EQ(TranscriptRebuilder::reusedReport(events, "R", true), std::nullopt);
    // Without transcription asked for it is what the caller wants.
    EXPECT_EQ(TranscriptRebuilder::reusedReport(events, "R", false).value().transcriptID, "R");
}

// The rebuild events have the numbers 1 and 2 and the recovery has 3. A recovery may have changed
// the audio and the journal, so the same transcript ID is not enough for either function to accept
// the older events.
TEST(TranscriptRebuilderJournal, RebuildRecordsBeforeTheLastRecoveryDoNotCount) {
    JournalSession session;
    session.add(MeetingEventKind::transcriptRebuilding, rebuildDetails("R", true));
    session.add(MeetingEventKind::transcriptRebuilt, rebuildDetails("R", true));
    session.add(MeetingEventKind::archiveRecovered);
    const auto events = session.events();
    EXPECT_EQ(TranscriptRebuilder::reusedReport(events, "R", false), std::nullopt);
    EXPECT_EQ(TranscriptRebuilder::unrecordedRebuild(events, "R", false), std::nullopt);
}

// A merge puts together passes in several languages. It holds all the audio if it has sources and
// each one is a pass recorded after the last recovery or the merge's own base.
TEST(TranscriptRebuilderJournal, MergeHoldsAllAudioWhenEverySourceIsALaterPassOrTheBase) {
    struct Case {
        const char* name;
        Details sources;
        bool expected;
    };
    const std::vector<Case> cases{
        {"no sources", {}, false},
        {"passes after the recovery and the base", {{"source.fr", "P-FR"}, {"source.en", "BASE"}}, true},
        {"passes only", {{"source.fr", "P-FR"}, {"source.de", "P-DE"}}, true},
        {"a pass from before the recovery", {{"source.fr", "P-FR"}, {"source.es", "P-OLD"}}, false},
        {"a source that is neither", {{"source.fr", "P-FR"}, {"source.de", "ELSEWHERE"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JournalSession session;
        // Recorded before the recovery on purpose: one source with this pass is enough to make the
        // answer false, even next to a newer pass.
        session.add(MeetingEventKind::languagePass, {{"transcriptID", "P-OLD"}, {"language", "es"}});
        session.add(MeetingEventKind::deepTranscribed, {{"transcriptID", "BASE"}, {"base", "R"}});
        session.add(MeetingEventKind::archiveRecovered);
        session.add(MeetingEventKind::languagePass, {{"transcriptID", "P-FR"}, {"language", "fr"}});
        session.add(MeetingEventKind::languagePass, {{"transcriptID", "P-DE"}, {"language", "de"}});
        Details merge{{"transcriptID", "M"}, {"base", "BASE"}};
        // Adds the case's sources to the merge event. Each key has the form source.<language> and
        // its value is the transcript the merge took that language from.
        merge.insert(c.sources.begin(), c.sources.end());
        session.add(MeetingEventKind::languagesDetected, merge);
        // The fix on top of the merge has to give the same answer as the merge, because MW leads
        // back to M through its base.
        session.add(MeetingEventKind::wordsFixed, {{"transcriptID", "MW"}, {"base", "M"}});
        const auto events = session.events();
        EXPECT_EQ(TranscriptRebuilder::mergeHoldsAllAudio("M", events), c.expected);
        EXPECT_EQ(TranscriptRebuilder::mergeHoldsAllAudio("MW", events), c.expected);
        // A final transcription from before the recovery is not enough.
        EXPECT_FALSE(TranscriptRebuilder::mergeHoldsAllAudio("BASE", events));
    }

    // The one source is a recorded pass, yet a merge without a base is not accepted.
    JournalSession noBase;
    noBase.add(MeetingEventKind::languagePass, {{"transcriptID", "P-FR"}});
    noBase.add(MeetingEventKind::languagesDetected, {{"transcriptID", "M"}, {"source.fr", "P-FR"}});
    EXPECT_FALSE(TranscriptRebuilder::mergeHoldsAllAudio("M", noBase.events()));
}

// A rebuild that was cut short leaves its transcriptRebuilding event without a matching
// transcriptRebuilt. It is found if the current transcript is the rebuilt one or leads back to it,
// as W does to R.
TEST(TranscriptRebuilderJournal, UnrecordedRebuildIsARebuildingEventWithoutItsRecord) {
    JournalSession session;
    session.add(MeetingEventKind::archiveRecovered);
    session.add(MeetingEventKind::transcriptRebuilding, rebuildDetails("R", true));
    // Newer than the event for R, but it belongs to a transcript that is not the current one. The
    // search has to pass over it and return the event with sequence 2.
    session.add(MeetingEventKind::transcriptRebuilding, rebuildDetails("NEVER-SAVED", true));
    session.add(MeetingEventKind::wordsFixed, {{"transcriptID", "W"}, {"base", "R"}});
    auto events = session.events();
    for (const std::string current : {"R", "W"}) {
        SCOPED_TRACE(current);
        const auto found = TranscriptRebuilder::unrecordedRebuild(events, current, true);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->sequence, 2);
        EXPECT_EQ(found->kind, MeetingEventKind::transcriptRebuilding);
    }
    // Without a current transcript neither event can be tied to anything, so nothing is found.
    EXPECT_EQ(TranscriptRebuilder::unrecordedRebuild(events, std::nullopt, true), std::nullopt);

    // A record of another transcript does not complete it; its own does.
    session.add(MeetingEventKind::transcriptRebuilt, rebuildDetails("NEVER-SAVED", true));
    EXPECT_TRUE(TranscriptRebuilder::unrecordedRebuild(session.events(), "R", true).has_value());
    session.add(MeetingEventKind::transcriptRebuilt, rebuildDetails("R", true));
    EXPECT_EQ(TranscriptRebuilder::unrecordedRebuild(session.events(), "R", true), std::nullopt);
}

// An interrupted rebuild that skipped transcription is good enough for a caller that does not ask
// for it. A caller that does ask needs a new rebuild, so nothing is returned.
TEST(TranscriptRebuilderJournal, UnrecordedUntranscribedRebuildCountsOnlyWhenNoTranscriptionIsAsked) {
    JournalSession session;
    session.add(MeetingEventKind::transcriptRebuilding, rebuildDetails("R", false));
    const auto events = session.events();
    EXPECT_TRUE(TranscriptRebuilder::unrecordedRebuild(events, "R", false).has_value());
    EXPECT_EQ(TranscriptRebuilder::unrecordedRebuild(events, "R", true), std::nullopt);
}

TEST(TranscriptRebuilderJournal, LeftAudioUntranscribedComparesTheLastChunkWithTheRecordedCoverage) {
    SessionManifest manifest;
    // The chunks follow each other, so the mic track ends at 60 seconds, and that end is what the
    // recorded coverage is compared with. Each holds 30 seconds at 16000 frames per second, which
    // is 480000 frames.
    manifest.chunks = {AudioChunkRecord{"C1", "mic", "audio/mic/C1.caf", 0, 30, 16000, 1, 480000},
                       AudioChunkRecord{"C2", "mic", "audio/mic/C2.caf", 30, 60, 16000, 1, 480000}};
    struct Case {
        const char* name;
        const char* transcribed;
        std::optional<std::string> coverage;
        bool expected;
    };
    // A small gap is tolerated: coverage to 59.96 leaves 0.04 seconds and counts as complete,
    // while 59.9 leaves 0.1 and does not. Coverage that is missing or not a finite number counts
    // as none; a NaN has to be rejected explicitly, since comparing it would report no gap. If
    // transcription was allowed, the coverage does not matter.
    const std::vector<Case> cases{
        {"0.04 s short", "false", "59.96", false},
        {"0.1 s short", "false", "59.9", true},
        {"no coverage for the track", "false", std::nullopt, true},
        {"coverage not a number", "false", "soon", true},
        {"coverage not finite", "false", "nan", true},
        {"allowed to transcribe", "true", "12", false},
        {"allowed to transcribe, no coverage", "true", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JournalSession session;
        // The system track has coverage in each case, but the manifest has no system chunks. It
        // must not stand in for missing mic coverage.
        Details details{{"transcriptID", "R"}, {"transcribed", c.transcribed}, {"coverageEnd.system", "0.0"}};
        if (c.coverage) details["coverageEnd.mic"] = *c.coverage;
        session.add(MeetingEventKind::transcriptRebuilding, details);
        session.add(MeetingEventKind::transcriptRebuilt, details);
        // W is a fix of R, so the question about W has to be answered from the rebuild record of
        // R.
        session.add(MeetingEventKind::wordsFixed, {{"transcriptID", "W"}, {"base", "R"}});
        const auto events = session.events();
        EXPECT_EQ(TranscriptRebuilder::leftAudioUntranscribed("R", events, manifest), c.expected);
        EXPECT_EQ(TranscriptRebuilder::leftAudioUntranscribed("W", events, manifest), c.expected);
        // No rebuild is recorded for LIVE, so nothing can have been left out by one.
        EXPECT_FALSE(TranscriptRebuilder::leftAudioUntranscribed("LIVE", events, manifest));
        // A manifest without chunks has no audio that could be missing, whatever the record says.
        EXPECT_FALSE(TranscriptRebuilder::leftAudioUntranscribed("R", events, SessionManifest{}));
    }
}

// Both events name R but differ in coverage. The older one would leave 50 of the 60 seconds open;
// the newer one reaches the end of the chunk, so the answer is false.
TEST(TranscriptRebuilderJournal, LeftAudioUntranscribedReadsTheNewestRecordOfTheTranscript) {
    SessionManifest manifest;
    manifest.chunks = {AudioChunkRecord{"C1", "mic", "audio/mic/C1.caf", 0, 60, 16000, 1, 960000}};
    JournalSession session;
    session.add(MeetingEventKind::transcriptRebuilding,
                {{"transcriptID", "R"}, {"transcribed", "false"}, {"coverageEnd.mic", "10"}});
    session.add(MeetingEventKind::transcriptRebuilt,
                {{"transcriptID", "R"}, {"transcribed", "false"}, {"coverageEnd.mic", "60"}});
    EXPECT_FALSE(TranscriptRebuilder::leftAudioUntranscribed("R", session.events(), manifest));
}

}  // namespace TranscriptRebuilderJournalTests
}  // namespace auren
