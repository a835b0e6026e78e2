/*
 * Checks the way from windowed local speakers to speaker spans on the whole track. Windows number
 * their speakers locally, so labels map each window's local speakers to speakers of the track;
 * overlapping windows are then combined into a speaker count and active speakers per frame.
 * Further tests derive such labels from embedded pieces by overlap in time, and turn active frames
 * into spans in samples. Window rows are written as strings, one per frame with one digit per
 * local speaker.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenDiarization/Engine/SpeakerAssignment.hpp"
#include "AurenDiarization/Engine/TrackActivity.hpp"
#include "Engine/EngineFramesTestSupport.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace TrackActivityTests {

using testsupport::activityRows;
using testsupport::activityWindow;
using Rows = std::vector<std::string>;
// Label of a local speaker that belongs to no speaker of the track.
constexpr int none = TrackActivity::unassigned;

// Frames every 10 samples; each window starts on a frame unless said.
TEST(TrackActivityTest, combinesOverlappingWindowsFrameByFrame) {
    // `labels` is indexed by window, then by local speaker. `active` has one string per frame with
    // a digit per track speaker, and `count` one number per frame.
    struct Case {
        const char* what;
        std::vector<TrackSegmentation::Window> windows;
        std::vector<std::vector<int>> labels;
        std::size_t speakers;
        bool exclusive;
        Rows active;
        std::vector<int> count;
    };
    // The count is the rounded mean over the windows covering a frame, and that many speakers of
    // largest activity become active. In the case of largest activity the windows hear 2, 2 and 1
    // speakers, so 5 / 3 rounds to 2; the activities are 1, 3 and 1, so speaker 1 is taken and the
    // tie goes to speaker 0. In the exclusive case the first frame counts 1.5, rounded to 2, yet
    // only speaker 1 stays, while the count itself remains 2.
    const std::vector<Case> cases = {
        {"one window, each local speaker its own speaker",
         {activityWindow(0, {"10", "11", "01", "00"})},
         {{0, 1}},
         2,
         false,
         {"10", "11", "01", "00"},
         {1, 2, 1, 0}},
        {"where two windows overlap the mean decides: a speaker heard by one of two is still counted (0.5 "
         "rounds up)",
         {activityWindow(0, {"1", "1", "1", "1"}), activityWindow(20, {"0", "0", "1", "1"})},
         {{0}, {0}},
         1,
         false,
         {"1", "1", "1", "1", "1", "1"},
         {1, 1, 1, 1, 1, 1}},
        {"a window starting between frames lands on the nearest one (14 -> frame 1)",
         {activityWindow(14, {"1", "0"})},
         {{0}},
         1,
         false,
         {"0", "1", "0"},
         {0, 1, 0}},
        {"a window starting at half a frame rounds up (15 -> frame 2)",
         {activityWindow(15, {"1"})},
         {{0}},
         1,
         false,
         {"0", "0", "1"},
         {0, 0, 1}},
        {"two local speakers of two windows that are the same speaker add up; the count keeps one",
         {activityWindow(0, {"10", "10"}), activityWindow(0, {"01", "01"})},
         {{0, none}, {none, 0}},
         2,
         false,
         {"10", "10"},
         {1, 1}},
        {"the count picks the speakers of largest activity",
         {activityWindow(0, {"110"}), activityWindow(0, {"011"}), activityWindow(0, {"010"})},
         {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}},
         3,
         false,
         {"110"},
         {2}},
        {"exclusive keeps one speaker a frame, the most active (the first among equals)",
         {activityWindow(0, {"11", "01", "11"}), activityWindow(0, {"01", "01", "11"})},
         {{0, 1}, {0, 1}},
         2,
         true,
         {"01", "01", "10"},
         {2, 1, 2}},
        {"an unassigned local speaker is counted but makes no speaker active",
         {activityWindow(0, {"11"})},
         {{none, 0}},
         1,
         false,
         {"1"},
         {2}},
    };
    for (const auto& c : cases) {
        const auto combined = TrackActivity::combine(c.windows, c.labels, c.speakers, 10);
        EXPECT_EQ(combined.count, c.count) << c.what;
        EXPECT_EQ(activityRows(TrackActivity::active(combined, c.exclusive)), c.active) << c.what;
    }
}

TEST(TrackActivityTest, refusesLabelsThatDoNotFitTheWindows) {
    const std::vector<TrackSegmentation::Window> windows = {activityWindow(0, {"10"})};
    // In turn: no entry for the window, one label for two local speakers, a speaker 2 where only 0
    // and 1 exist, and a negative number that is not `none`.
    const std::vector<std::vector<std::vector<int>>> bad = {{}, {{0}}, {{0, 2}}, {{-2, 0}}};
    for (const auto& labels : bad) {
        EXPECT_THROW(TrackActivity::combine(windows, labels, 2, 10), AurenError);
    }
    // The labels fit here, so the refusal comes from the frame step of 0.
    EXPECT_THROW(TrackActivity::combine(windows, {{0, 1}}, 2, 0), AurenError);
}

TEST(SpeakerAssignmentTest, aLocalSpeakerGoesToTheSpeakerWhosePiecesItOverlapsMost) {
    // Frames of 10 samples, two windows of 6 frames starting 30 apart.
    const std::vector<TrackSegmentation::Window> windows = {
        activityWindow(0, {"10", "10", "10", "01", "01", "00"}),
        activityWindow(30, {"10", "10", "01", "01", "01", "00"}),
    };
    // A piece gives its window, its local speaker, and its start and end in samples on the track.
    // The speaker of each piece is passed separately, in the same order.
    const std::vector<EmbeddingPlan::Piece> pieces = {
        {0, 0, 0, 30},   // speaker 1: window 0's first local speaker
        {0, 1, 30, 50},  // speaker 0
        {1, 1, 50, 80},  // speaker 0
    };
    // Window 0's first local speaker covers 0..30 and meets only speaker 1's piece. Window 1's
    // second covers 50..80 and meets speaker 0's, so both local speakers of window 1 end up as the
    // same speaker.
    const auto labels = SpeakerAssignment::localSpeakers(windows, pieces, {1, 0, 0}, 2, {10, 10, 90});
    // Window 1's first local speaker speaks at 30..50, where the pieces are speaker 0's.
    EXPECT_EQ(labels, (std::vector<std::vector<int>>{{1, 0}, {0, 0}}));
    // Without pieces nothing overlaps, so the local speakers stay unassigned instead of falling to
    // speaker 0.
    EXPECT_EQ(SpeakerAssignment::localSpeakers(windows, {}, {}, 2, {10, 10, 90}),
              (std::vector<std::vector<int>>{{none, none}, {none, none}}));
    // Each piece needs a speaker, and that speaker must be below the count: first one is missing
    // for three pieces, then speaker 2 is named where there are two.
    EXPECT_THROW(SpeakerAssignment::localSpeakers(windows, pieces, {1, 0}, 2, {10, 10, 90}), AurenError);
    EXPECT_THROW(SpeakerAssignment::localSpeakers(windows, pieces, {1, 0, 2}, 2, {10, 10, 90}), AurenError);
}

TEST(SpeakerAssignmentTest, turnsActiveFramesIntoSpansCutToTheTrack) {
    using Span = SpeakerAssignment::Span;
    struct Case {
        const char* what;
        // Indexed by speaker, then by frame, unlike the row strings above.
        std::vector<std::vector<bool>> active;
        std::int64_t field, track, gap;
        std::vector<Span> spans;
        bool keepApart = false;
    };
    // With a step of 10 and a field of 30, frame 0 stands for 10..20, so three frames reach 10..40
    // and the track cuts them at 35. A bound of 11 closes a gap of 10 but leaves one of 20. In the
    // last case speaker 1 speaks in the gap 10..20, which stays open, while nobody speaks in
    // 30..40, which is closed.
    const std::vector<Case> cases = {
        {"runs of frames, ordered by start", {{0, 1, 1, 0, 1}, {1, 0, 0, 0, 0}}, 10, 100, 0,
         {{1, 0, 10}, {0, 10, 30}, {0, 40, 50}}},
        {"a gap shorter than the bound is closed", {{1, 0, 1, 0, 0, 1}}, 10, 100, 11, {{0, 0, 30}, {0, 50, 60}}},
        {"frames stand for the middle of what they see; the track cuts the last", {{1, 1, 1}}, 30, 35, 0,
         {{0, 10, 35}}},
        {"kept apart, a short gap where another speaker speaks stays open", {{1, 0, 1, 0, 1}, {0, 1, 0, 0, 0}}, 10,
         100, 11, {{0, 0, 10}, {1, 10, 20}, {0, 20, 50}}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SpeakerAssignment::spans(c.active, {10, c.field, c.track}, c.gap, c.keepApart), c.spans) << c.what;
    }
}

}  // namespace TrackActivityTests
}  // namespace auren
