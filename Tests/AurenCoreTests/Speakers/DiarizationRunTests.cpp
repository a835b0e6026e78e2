/*
 * Tests the DiarizationRun record, both as JSON and through its helpers for removed words. Most
 * tests start from sampleRun, whose three turns cover two segments, and change one part of it. The
 * JSON tests separate members that vanish when unset from lists that must be present even when
 * empty. The removal tests rely on word spans being half-open and on turn ids that may no longer
 * exist in the run.
 */
#include <gtest/gtest.h>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Speakers/DiarizationRun.hpp"
#include "RecordTestSupport.hpp"

namespace auren {
namespace DiarizationRunTests {

using nlohmann::json;

using namespace std::chrono;
using testsupport::decodeFailure;

// A whole number of seconds, since the stored date keeps nothing finer and round trips would
// otherwise compare unequal.
const Date kCreated = sys_days{2024y / March / 5} + 14h + 7min + 9s;

// Builds a turn on the mic track for speaker S1, so the callers vary just the id, word spans and
// times.
SpeakerTurn turn(std::string id, std::vector<WordSpan> spans, double start, double end) {
    return {std::move(id), "mic", start, end, "S1", "mic:A", std::move(spans), false, {}, 1.0,
            WordTimingQuality::measured};
}

// Turn T2 crosses from seg-1 into seg-2, and T1 and T3 meet it at words 4 and 3. The removal tests
// depend on these boundaries, so changing the spans here changes their expected turn ids.
DiarizationRun sampleRun() {
    return DiarizationRun{
        .schemaVersion = 1,
        .id = "RUN-1",
        .sessionID = "SESSION-1",
        .createdAt = kCreated,
        .transcriptID = "TR-1",
        .engine = std::nullopt,
        .alignment = {1, AlignmentParameters::v1, {{"mic", 0.0}}},
        .tracks = {{"mic", TrackPolicy::diarized(), {}, {}}},
        .speakers = {{"S1", 1, std::nullopt, std::nullopt, LabelProvenance::diarizer(), {"mic:A"}}},
        .turns = {turn("T1", {{"seg-1", 0, 4}}, 0, 2), turn("T2", {{"seg-1", 4, 8}, {"seg-2", 0, 3}}, 2, 5),
                  turn("T3", {{"seg-2", 3, 6}}, 5, 7)},
        .droppedWords = {},
        .labelling = std::nullopt,
        .removedSegments = std::nullopt,
    };
}

TEST(DiarizationRun, FreshRunOmitsOptionalKeysAndWritesEmptyDroppedWords) {
    const auto run = sampleRun();
    const json written = AurenJSON::parse(AurenJSON::encode(run, true));
    EXPECT_FALSE(written.contains("labelling"));
    EXPECT_FALSE(written.contains("removedSegments"));
    EXPECT_FALSE(written.contains("engine"));
    // Having dropped no words is recorded as an empty array, unlike the unset optionals above.
    EXPECT_EQ(written["droppedWords"], json::array());
    EXPECT_EQ(written["createdAt"], "2024-03-05T14:07:09Z");

    std::vector<std::string> keys;
    for (const auto& [key, value] : written.items()) keys.push_back(key);
    // Object iteration in this JSON type is sorted by key, so this pins which keys exist and not
    // their order in the text.
    EXPECT_EQ(keys, (std::vector<std::string>{"alignment", "createdAt", "droppedWords", "id", "schemaVersion",
                                              "sessionID", "speakers", "tracks", "transcriptID", "turns"}));
    EXPECT_EQ(testsupport::roundTrip(run), run);
}

TEST(DiarizationRun, NullOptionalsReadAsAbsentAndDroppedWordsIsRequired) {
    json object = sampleRun();
    object["labelling"] = nullptr;
    object["engine"] = nullptr;
    object["removedSegments"] = nullptr;
    EXPECT_EQ(AurenJSON::decode<DiarizationRun>(object.dump()), sampleRun());

    object.erase("droppedWords");
    EXPECT_EQ(decodeFailure<DiarizationRun>(object.dump()), "droppedWords: missing");

    // A provenance needs exactly one case key. The empty object breaks that, and the message
    // carries the path down to the speaker's index in the array.
    json badProvenance = sampleRun();
    badProvenance["speakers"][0]["provenance"] = json::object();
    EXPECT_EQ(decodeFailure<DiarizationRun>(badProvenance.dump()),
              "speakers.0.provenance: Invalid number of keys found, expected one.");
}

TEST(DiarizationRun, EmptyRemovedSegmentsDifferFromAbsentAndBothRoundTrip) {
    const auto absent = sampleRun();
    auto empty = sampleRun();
    // A present but empty list means something other than no list, so the two must stay unequal
    // after storage as well.
    empty.removedSegments = std::vector<RemovedSegmentTurns>{};
    EXPECT_NE(absent, empty);

    const json written = AurenJSON::parse(AurenJSON::encode(empty, false));
    EXPECT_EQ(written["removedSegments"], json::array());
    EXPECT_EQ(testsupport::roundTrip(empty), empty);
    EXPECT_EQ(testsupport::roundTrip(absent), absent);
    ASSERT_TRUE(testsupport::roundTrip(empty).removedSegments);
}

TEST(DiarizationRun, FullRunRoundTripsAndAFractionOfASecondIsLost) {
    auto run = sampleRun();
    run.engine = DiarizationEngineInfo{"engine", "1", {{"repo", "rev", "digest"}}, {"m", "r"}, 256, {{"k", "v"}}};
    // The second reason is not a known one, and has to be kept as given.
    run.droppedWords = {{{{"seg-9", 0, 2}}, "echo"}, {{{"seg-9", 5, 6}}, "something newer"}};
    run.labelling = "RUN-0";
    run.removedSegments = std::vector<RemovedSegmentTurns>{{"seg-1", {"T1"}, std::nullopt}};
    EXPECT_EQ(testsupport::roundTrip(run), run);
    // The labelling id falls back to the run's own id when no labelling is set, as the next line
    // shows.
    EXPECT_EQ(run.labellingID(), "RUN-0");
    EXPECT_EQ(sampleRun().labellingID(), "RUN-1");

    // 14:07:09.250 is written as 14:07:09, so the value read back is 250 ms earlier and no longer
    // equal.
    run.createdAt += milliseconds(250);
    EXPECT_NE(testsupport::roundTrip(run), run);
}

TEST(DiarizationRun, RestoringRemovedWordsNeedsAListedTurnThatStillExists) {
    auto run = sampleRun();
    EXPECT_FALSE(run.canRestoreRemovedWords("seg-1"));  // no list at all

    // T9 is not a turn of this run. For seg-1 the surviving T2 is enough, while seg-2 names T1
    // only in its second entry.
    run.removedSegments = std::vector<RemovedSegmentTurns>{{"seg-1", {"T9", "T2"}, std::nullopt},
                                                           {"seg-2", {"T9"}, std::nullopt},
                                                           {"seg-2", {"T1"}, std::nullopt}};
    EXPECT_TRUE(run.canRestoreRemovedWords("seg-1"));
    EXPECT_FALSE(run.canRestoreRemovedWords("seg-2"));  // only the first entry counts
    // A segment without an entry cannot be restored, just like a run without a list.
    EXPECT_FALSE(run.canRestoreRemovedWords("seg-3"));
}

TEST(DiarizationRun, RemovingWordsRecordsTheTouchedTurnsOncePerSegment) {
    auto run = sampleRun();
    // The older seg-2 entry is there to be replaced: the result must drop it, keep seg-7, and put
    // the new entry last.
    run.removedSegments = std::vector<RemovedSegmentTurns>{{"seg-2", {"old"}, std::nullopt},
                                                           {"seg-7", {"T1"}, std::nullopt}};
    // Words 2..4 of seg-2 overlap T2 (0..3) and T3 (3..6).
    const auto entries = run.removedSegmentsAfterRemoving("seg-2", 2, 4);
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries[0].segmentID, "seg-7");
    EXPECT_EQ(entries[1].segmentID, "seg-2");
    // The removed range 2..4 holds words 2 and 3; word 2 belongs to T2 and word 3 to T3.
    EXPECT_EQ(entries[1].turnIDs, (std::vector<std::string>{"T2", "T3"}));
    ASSERT_TRUE(entries[1].before);
    // The entry also keeps the spans, times and timing quality that each touched turn had before
    // the removal.
    EXPECT_EQ((*entries[1].before)[0],
              (SpeakerTurnTimes{"T2", run.turns[1].spans, 2, 5, WordTimingQuality::measured}));

    // Half-open ranges: removing word 3 alone touches T3 only; word 4 of seg-1 only T2.
    EXPECT_EQ(run.removedSegmentsAfterRemoving("seg-2", 3, 4).back().turnIDs, std::vector<std::string>{"T3"});
    EXPECT_EQ(run.removedSegmentsAfterRemoving("seg-1", 4, 5).back().turnIDs, std::vector<std::string>{"T2"});
}

}  // namespace DiarizationRunTests
}  // namespace auren
