/*
 * Scores a finished session's speaker labels against a pasted reference transcript and checks the
 * resulting numbers, summary sentences, JSON and refusals. Most of the scoring tests build a
 * session folder on disk from a manifest and one diarization run, then hand the folder, the
 * transcript text and a collar in seconds to the scorer. Two comparisons come out of that one
 * call, one from the tracks' speaker segments and one from the turns that carry a speaker, and
 * they can differ for the same run. The remaining tests call the scorer's building blocks directly
 * with small hand-made intervals, labels and times.
 */
#include "AurenMeeting/Workspace/Speakers/SessionScorer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"
#include "Support/RecordBuilders.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/ThrownMessage.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SessionScorerTests {

using testsupport::thrownMessage;
using testsupport::TemporaryFolder;

// The run, the manifest and the folder path take their ID from here, so the three agree about
// which session they describe.
const std::string sessionID = "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9";
const double nan = std::numeric_limits<double>::quiet_NaN();

// The fixture is read from disk at each call, from a folder the build passes in as a macro. The
// expected numbers below depend on its text: Ann speaks 0–30 s and Speaker 2 speaks 30–60 s.
std::string standupText() {
    return testsupport::readFile(std::filesystem::path(AUREN_TEST_FIXTURES_DIR) / "Speakers/otter-standup.txt");
}

SpeakerTurn speakerTurn(std::string id, std::string track, double start, double end,
                        std::optional<std::string> speaker) {
    SpeakerTurn turn;
    turn.id = std::move(id);
    turn.track = std::move(track);
    turn.start = start;
    turn.end = end;
    turn.speakerID = std::move(speaker);
    return turn;
}

// A run of 60 s: the microphone diarized into mic:A (0-30 s) and mic:B
// (30-60 s), the call's audio one channel speaker; the user gave both
// microphone turns to S1.
DiarizationRun standupRun() {
    DiarizationRun run;
    run.id = "R1";
    run.sessionID = sessionID;
    run.transcriptID = "T1";
    TrackDiarization mic{"mic", TrackPolicy::diarized(), {}, {}};
    mic.segments.push_back(DiarizationSegment{"mic", "mic:A", 0, 30, 0, std::nullopt});
    mic.segments.push_back(DiarizationSegment{"mic", "mic:B", 30, 60, 0, std::nullopt});
    run.tracks.push_back(mic);
    // The channel track carries no segments of its own. Its speaking time has to come from turn
    // t3, which is why the scorer can still report a third speaker at 10–20 s.
    run.tracks.push_back(TrackDiarization{"system", TrackPolicy::channel("system:them", "Them"), {}, {}});
    run.turns = {speakerTurn("t1", "mic", 0, 30, "S1"), speakerTurn("t2", "mic", 30, 60, "S1"),
                 speakerTurn("t3", "system", 10, 20, "system:them")};
    run.alignment.trackOffsets = {{"mic", 0.0}, {"system", 0.12}};
    return run;
}

// A finished session folder whose audio ends at `audioEnd` (none when 0),
// with `run` as its head when given.
std::filesystem::path makeSession(const TemporaryFolder& root, double audioEnd,
                                  const std::optional<DiarizationRun>& run) {
    const auto folder = SessionPaths::folder(sessionID, root.path());
    std::filesystem::create_directories(folder);
    SessionManifest manifest;
    manifest.id = sessionID;
    manifest.name = "Standup";
    manifest.locale = "en-US";
    manifest.status = "complete";
    // With an `audioEnd` of 0 the manifest has no chunks, which is the state the "no audio"
    // refusal needs.
    if (audioEnd > 0) {
        manifest.chunks.push_back(testsupport::chunk("c1", "mic", 0, audioEnd));
        // The system chunk is only half as long, so the expected 60 s of audio holds only if the
        // length comes from the chunk that ends last, not from the last one listed.
        manifest.chunks.push_back(testsupport::chunk("c2", "system", 0, audioEnd / 2));
    }
    AtomicFile::writeJSON(manifest, SessionPaths::manifest(folder), 0600, testsupport::testEnv());
    if (run) {
        SessionSpeakerStore::writeRun(*run, folder, testsupport::testEnv());
        // The head points at the run by its ID. Without a head the session counts as having no
        // speaker labels, and the scorer refuses it.
        SessionSpeakerStore::writeHead(SpeakerHead{1, run->id, Date{}}, folder, testsupport::testEnv());
    }
    return folder;
}

TEST(SessionScorer, ScoresSegmentsAndLabelledTurns) {
    TemporaryFolder root;
    const auto session = makeSession(root, 60, standupRun());
    const auto report = SessionScorer::score(session, standupText(), 0, testsupport::testEnv());
    // Labels appear in the report as keys, so the expected values have to be built with the same
    // function as the report's.
    const std::string ann = SessionScorer::labelKey("Ann");
    const std::string speaker2 = SessionScorer::labelKey("Speaker 2");

    SessionScorer::Report expected;
    expected.runID = "R1";
    expected.collar = 0;
    expected.audioSeconds = 60;
    expected.referenceSpeakers = 2;
    expected.referenceSpeakersOver30s = 2;  // exactly 30 s each
    expected.aurenSpeakers = 3;             // mic:A, mic:B and the channel
    expected.aurenSpeakersOver30s = 2;
    // Ann's 0–30 s match mic:A and Speaker 2's 30–60 s match mic:B. The channel speaker talks over
    // mic:A at 10–20 s, and this overlap does not count as confusion.
    expected.agreementConfusion = 0;
    expected.comparedSeconds = 60;
    expected.mapping = {{ann, "mic:A"}, {speaker2, "mic:B"}};
    expected.mappingSize = 2;
    expected.genericLabels = {speaker2};
    // S1 holds both microphone turns; the best pairing gives it to Speaker 2 and
    // Ann to the channel, so Ann's 20 s outside the channel turn disagree.
    expected.turnAgreementConfusion = 20.0 / 60;
    // That pairing agrees for 30 s (Speaker 2 with S1) plus 10 s (Ann with the channel), 40 s in
    // all. Giving S1 to Ann would agree for only 30 s, so 60 - 40 = 20 s remain in disagreement.
    expected.turnComparedSeconds = 60;
    expected.trackOffsets = {{"mic", 0.0}, {"system", 0.12}};
    EXPECT_EQ(report, expected);

    EXPECT_EQ(report.summaryLines(), (std::vector<std::string>{
                                         "Reference speakers: 2 (2 with at least 30 s)",
                                         "Murmel speakers: 3 (2 with at least 30 s)",
                                         "Agreement with Otter, speaker segments: confusion 0.0 % over 60.0 s compared",
                                         "Agreement with Otter, labelled turns: confusion 33.3 % over 60.0 s compared",
                                         "Mapped speakers: 2",
                                     }));
    // No reference name or word reaches the report.
    const std::string json = AurenJSON::encode(report, true);
    for (const char* secret : {"Ann", "Speaker 2", "morning", "updates"}) {
        EXPECT_EQ(json.find(secret), std::string::npos) << secret;
    }
    // Decoding the JSON must give back an equal report, so no field may be lost or rounded on the
    // way.
    EXPECT_EQ(AurenJSON::decode<SessionScorer::Report>(json), report);
}

TEST(SessionScorer, RefusesWhatItCannotScore) {
    // Only the track list is replaced. The turns stay in the run, so the refusal has to follow
    // from the tracks.
    DiarizationRun skippedOnly = standupRun();
    skippedOnly.tracks = {TrackDiarization{"mic", TrackPolicy::skipped("No words on this track."), {}, {}}};
    DiarizationRun apart = standupRun();
    // The segment lies at 100–110 s, while the reference ends with the audio at 60 s. The system
    // track has to go too, because its turn at 10–20 s would overlap Ann and make the run
    // comparable.
    apart.tracks[0].segments = {DiarizationSegment{"mic", "mic:A", 100, 110, 0, std::nullopt}};
    apart.tracks.pop_back();
    struct Case {
        std::string name;
        double audioEnd;
        std::optional<DiarizationRun> run;
        std::string otter;
        double collar;
        std::string message;
    };
    // Some cases break two conditions at once and so fix the order of the checks: the session
    // without a head also gets an empty transcript, and must be told about the missing labels
    // first.
    const std::vector<Case> cases{
        {"negative collar", 60, standupRun(), standupText(), -0.1,
         "The collar must be a number of seconds, 0 or more."},
        {"undefined collar", 60, standupRun(), standupText(), nan,
         "The collar must be a number of seconds, 0 or more."},
        {"no head, even with no turns", 60, std::nullopt, "",
         0, "This session has no speaker labels yet. Label them first with murmel session diarize."},
        {"no audio", 0, standupRun(), standupText(), 0, "This session has no audio to score."},
        {"no turns", 60, standupRun(), "just words\n", 0,
         "The Otter transcript has no speaker turns (lines like \"Name  0:05\")."},
        {"backwards", 60, standupRun(), "Ann  0:10\nBo  0:05\n", 0,
         "The Otter transcript's times go backwards at turn 2 (0:05 after 0:10)."},
        {"past the audio", 60, standupRun(), "Ann  0:00\nBo  1:01\n", 0,
         "The Otter transcript has a turn at 1:01, after the session's audio ends at 1:00. "
         "Is it the transcript of this recording?"},
        {"all tracks skipped", 60, skippedOnly, standupText(), 0,
         "The session's speaker labels have no speaker segments to compare. Label them again with murmel session "
         "diarize --force."},
        {"no overlap in time", 60, apart, "Ann  0:00\nhi\n", 0,
         "Otter's turns and the session's speaker segments do not overlap in time (outside the 0 s collar), so "
         "there is nothing to compare. Is the transcript for this session?"},
    };
    // A fresh root for each case is needed because the session ID is the same throughout, so a
    // shared root would mix one case's files with the next.
    for (const auto& c : cases) {
        TemporaryFolder root;
        const auto session = makeSession(root, c.audioEnd, c.run);
        EXPECT_EQ(thrownMessage([&] { SessionScorer::score(session, c.otter, c.collar, testsupport::testEnv()); }),
                  c.message) << c.name;
    }
    // The collar is checked before anything is read.
    EXPECT_EQ(thrownMessage([] { SessionScorer::score("/nonexistent/session.auren", "", -0.1,
                                                      testsupport::testEnv()); }),
              "The collar must be a number of seconds, 0 or more.");
}

TEST(SessionScorer, SegmentsWithoutLabelledTurnsAreNotComparableForTurns) {
    DiarizationRun run = standupRun();
    // The segments stay as they were and only the turns lose their speakers, so the segment
    // comparison still works while the turn comparison has nothing to use.
    for (auto& turn : run.turns) turn.speakerID.reset();
    TemporaryFolder root;
    const auto report = SessionScorer::score(makeSession(root, 60, run), standupText(), 0.25, testsupport::testEnv());
    EXPECT_FALSE(report.turnAgreementConfusion);
    EXPECT_EQ(report.turnComparedSeconds, 0);
    const auto json = nlohmann::json::parse(AurenJSON::encode(report, false));
    // An empty optional is left out of the JSON, but a zero is written. A reader can thus tell
    // "not comparable" from a confusion of 0.
    EXPECT_FALSE(json.contains("turnAgreementConfusion"));
    EXPECT_TRUE(json.contains("turnComparedSeconds"));
    EXPECT_EQ(AurenJSON::decode<SessionScorer::Report>(json.dump()), report);
    // Index 3 is the labelled-turns line, the fourth of the summary.
    EXPECT_EQ(report.summaryLines().at(3),
              "Agreement with Otter, labelled turns: not comparable (no labelled turn overlaps Otter's turns)");
    auto missing = json;
    // Only the optional value may be absent. Dropping a required one such as this makes the
    // decoder reject the whole report.
    missing.erase("mappingSize");
    EXPECT_FALSE(AurenJSON::decodeIfValid<SessionScorer::Report>(missing.dump()));
}

TEST(SessionScorer, ReferenceIntervals) {
    using Turns = std::vector<ReferenceTurn>;
    // 600 s of audio: a turn at 10:00 is accepted and adds nothing; the last turn runs to the audio's end.
    const auto accepted = SessionScorer::referenceIntervals(
        Turns{{"Ann", 0, 0, 1}, {"Bo", 0, 700, 2}, {"Speaker 1", 600, std::nullopt, 0}}, 600);
    // Ann's turn starts and ends at 0 and so gives no interval, Bo's end is cut from 700 to 600,
    // and Speaker 1 starts where the audio stops.
    const std::vector<LabelledInterval> expected{{SessionScorer::labelKey("Bo"), 0, 600}};
    EXPECT_EQ(accepted.intervals, expected);
    // The generic key is collected even though the turn has no length; leaving it out of the
    // report is a later step's work.
    EXPECT_EQ(accepted.genericKeys, (std::set<std::string>{SessionScorer::labelKey("Speaker 1")}));

    struct Case {
        std::string name;
        Turns turns;
        std::string message;
    };
    // The undefined start fails the order check rather than slipping through, and its message
    // reads "0:00" because the clock text of an undefined time is 0:00. A turn at exactly 600 s is
    // not past the end, so it reaches the "nothing covered" refusal instead.
    const std::vector<Case> cases{
        {"a second past the end", Turns{{"Ann", 0, 601, 1}, {"Bo", 601, std::nullopt, 1}},
         "The Otter transcript has a turn at 10:01, after the session's audio ends at 10:00. Is it the transcript of "
         "this recording?"},
        {"backwards", Turns{{"Ann", 65, 5, 1}, {"Bo", 5, std::nullopt, 1}},
         "The Otter transcript's times go backwards at turn 2 (0:05 after 1:05)."},
        {"not a number", Turns{{"Ann", nan, std::nullopt, 1}},
         "The Otter transcript's times go backwards at turn 1 (0:00 after 0:00)."},
        {"nothing covered", Turns{{"Speaker 1", 600, std::nullopt, 0}},
         "No Otter turn covers any of the session's audio (10:00 long), so there is nothing to score. Is it the "
         "transcript of this recording?"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(thrownMessage([&] { SessionScorer::referenceIntervals(c.turns, 600); }), c.message) << c.name;
    }
}

TEST(SessionScorer, GenericLabelWithoutTimeIsNotReported) {
    TemporaryFolder root;
    const auto report = SessionScorer::score(makeSession(root, 60, standupRun()), "Ann  0:00\nSpeaker 1  1:00\n", 0,
                                             testsupport::testEnv());
    // Speaker 1 starts at 1:00, exactly where the 60 s of audio end, so it holds no time and must
    // count neither as a generic label nor as a speaker.
    EXPECT_TRUE(report.genericLabels.empty());
    EXPECT_EQ(report.referenceSpeakers, 1);
}

TEST(SessionScorer, LabelKeysAndGenericLabels) {
    // The literal pins the key itself. The other tests compute both sides with the same function
    // and would not notice a change in how keys are made.
    EXPECT_EQ(SessionScorer::labelKey("Ann"), "17239b6e2501");
    // Space around a label is ignored, but case is kept, so "ann" and "Ann" are two speakers.
    EXPECT_EQ(SessionScorer::labelKey(" Ann \n"), SessionScorer::labelKey("Ann"));
    EXPECT_NE(SessionScorer::labelKey("ann"), SessionScorer::labelKey("Ann"));
    struct Case {
        std::string label;
        bool generic;
    };
    // A generic label may differ in case, outer spaces and a closing number. A letter in place of
    // the number, a plural or a word in the wrong position makes it a name.
    const std::vector<Case> cases{
        {"Speaker 2", true},         {"speaker2", true},   {"Unknown Speaker", true}, {"Unidentified speaker 3", true},
        {"Unknown", true},           {" SPEAKER 12 ", true}, {"Speaker A", false},    {"Speakers 2", false},
        {"Ann Speaker", false},      {"Unknown 2 Speaker", false},
    };
    for (const auto& c : cases) EXPECT_EQ(SessionScorer::isGenericLabel(c.label), c.generic) << c.label;
}

TEST(SessionScorer, SpeakingSeconds) {
    struct Case {
        std::string name;
        std::vector<LabelledInterval> intervals;
        std::map<std::string, double> seconds;
    };
    // Time is the union of a speaker's intervals: 0–10 and 5–12 give 12 s, not 17. Input order
    // does not matter, and a speaker without valid time gets no entry, not a zero.
    const std::vector<Case> cases{
        {"overlapping", {{"A", 0, 10}, {"A", 5, 12}}, {{"A", 12}}},
        {"touching", {{"A", 10, 12}, {"A", 0, 10}}, {{"A", 12}}},
        {"apart", {{"A", 0, 1}, {"A", 5, 7}, {"B", 0, 4}}, {{"A", 3}, {"B", 4}}},
        {"empty", {{"A", 5, 5}}, {}},
        {"invalid", {{"A", nan, 5}, {"B", 0, std::numeric_limits<double>::infinity()}}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(SessionScorer::speakingSeconds(c.intervals), c.seconds) << c.name;
}

TEST(SessionScorer, SegmentIntervalsByTrackPolicy) {
    const auto intervals = SessionScorer::segmentIntervals(standupRun());
    // The microphone speakers come from segments and the channel speaker from its turn, in the
    // order of the run's tracks.
    const std::vector<LabelledInterval> expected{{"mic:A", 0, 30}, {"mic:B", 30, 60}, {"system:them", 10, 20}};
    EXPECT_EQ(intervals, expected);
}

TEST(SessionScorer, TextsOfTimesAndCollars) {
    struct Clock {
        double seconds;
        std::string text;
    };
    // Seconds are cut, not rounded, so 3599.99 stays below the hour. Negative and undefined times
    // read as 0:00, and 1e12 prints as 1e9 s would: 277777 h, 46 min and 40 s.
    for (const auto& c : std::vector<Clock>{{3599.99, "59:59"}, {3600, "1:00:00"}, {65, "1:05"}, {3725.9, "1:02:05"},
                                            {-5, "0:00"}, {nan, "0:00"}, {1e12, "277777:46:40"}}) {
        EXPECT_EQ(SessionScorer::clock(c.seconds), c.text) << c.seconds;
    }
    // A default agreement has no reference seconds left, which is blamed on the collar. Once some
    // remain, as with the 3 s set below, the message blames missing overlap in time instead.
    DiarizationAgreement none;
    EXPECT_EQ(SessionScorer::notComparable(none, 2).message(),
              "Every Otter turn lies within the 2 s collar of a turn boundary, so no time is scored. Use a smaller "
              "collar.");
    none.referenceSeconds = 3;
    EXPECT_EQ(SessionScorer::notComparable(none, 0.25).message(),
              "Otter's turns and the session's speaker segments do not overlap in time (outside the 0.25 s collar), "
              "so there is nothing to compare. Is the transcript for this session?");
}

}  // namespace SessionScorerTests
}  // namespace auren
