/*
 * Feeds sequences of recognition updates to TranscriptReducer and compares the finalized and
 * provisional lists it ends with. A provisional update replaces the provisional segments it
 * overlaps, a final one does the same and then stands for good, and an update that would alter
 * finalized audio is refused. Each sequence runs through one reducer in order, so a step's result
 * depends on the steps before it. A refused update has to leave the reducer exactly as it was.
 */
#include "AurenCore/Transcript/TranscriptReducer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"

namespace auren {
namespace TranscriptReducerTests {

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::nan("");
// Compared with the thrown message character by character, so a change of wording in the reducer
// has to be made here as well.
const std::string invalidRange = "Recognition produced an invalid time range.";
const std::string replacesFinal = "Recognition attempted to replace finalized audio.";

// What the lists are compared by: times and text.
struct Seg {
    double start;
    double end;
    std::string text;
    // Times are compared exactly, with no tolerance; that works because the reducer hands back the
    // numbers it was given.
    bool operator==(const Seg&) const = default;
};

// GoogleTest finds this operator by the type's namespace and uses it to print lists that differ;
// without it a failure would show raw bytes.
std::ostream& operator<<(std::ostream& out, const Seg& seg) {
    return out << seg.text << " " << seg.start << "-" << seg.end;
}

// One update together with what should come of it. Without an `error` the step must be accepted,
// even if it is a repeat that changes nothing.
struct Step {
    bool isFinal;
    double start;
    double end;
    std::string text;
    std::optional<std::string> error{};  // the message apply throws
    std::string id = "";                 // set where only the id differs
};

// The order is the same as in `finalized`, with an id added at the end for the case in which times
// and text agree but the id does not.
Step provisional(double start, double end, std::string text, std::optional<std::string> error = std::nullopt,
                 std::string id = "") {
    return {false, start, end, std::move(text), std::move(error), std::move(id)};
}

// Leaves the id empty, so that a finalized step and a provisional one with the same times and text
// count as exact repeats.
Step finalized(double start, double end, std::string text, std::optional<std::string> error = std::nullopt) {
    return {true, start, end, std::move(text), std::move(error)};
}

// Drops ids, words and language, so the expected lists need to spell out no more than times and
// text.
std::vector<Seg> described(const std::vector<TranscriptSegment>& segments) {
    std::vector<Seg> result;
    for (const auto& segment : segments) result.push_back({segment.start, segment.end, segment.text});
    return result;
}

// The two lists are the state after the last step; what happens in between is checked through the
// errors alone.
struct Sequence {
    const char* name;
    std::vector<Step> steps;
    std::vector<Seg> finalized;
    std::vector<Seg> provisional;
};

// Touching is not overlapping: 2-3 survives a final 0-2. A zero-length segment follows the same
// rule, so the point 3-3 stands beside 3-4, but a final 0-2 around the finalized point 1-1 is
// refused.
TEST(TranscriptReducer, FoldsUpdateSequencesIntoFinalizedAndProvisionalSegments) {
    // In the blank case 0.5-1.5 overlaps 0-1 and 1-2, which go, while 3-4 stays. The blank final
    // leaves no finalized segment behind, so the provisional update of the same range is still
    // accepted, empty text and all.
    const Sequence sequences[] = {
        {"a longer provisional replaces the first, and its final moves it",
         {provisional(0, 1.2, "hel"), provisional(0, 1.8, "hello"), finalized(0, 1.8, "hello")},
         {{0, 1.8, "hello"}},
         {}},
        {"a provisional segment that only touches a final one survives",
         {provisional(2, 3, "world"), finalized(0, 2, "hello")},
         {{0, 2, "hello"}},
         {{2, 3, "world"}}},
        {"exact repeats of a finalized segment are ignored, final or not",
         {finalized(0, 1, "a"), finalized(0, 1, "a"), provisional(0, 1, "a"), provisional(1, 2, "b")},
         {{0, 1, "a"}},
         {{1, 2, "b"}}},
        {"nothing may change finalized audio",
         {finalized(0, 1, "a"), provisional(1, 2, "b"), finalized(0.5, 1.5, "x", replacesFinal),
          finalized(0, 1, "A", replacesFinal), provisional(0.9, 2, "y", replacesFinal),
          provisional(0, 1, "a", replacesFinal, "other id"), finalized(1, 2, "b")},
         {{0, 1, "a"}, {1, 2, "b"}},
         {}},
        {"a blank final drops the provisional segments it overlaps and adds nothing",
         {provisional(0, 1, "a"), provisional(1, 2, "b"), provisional(3, 4, "c"), finalized(0.5, 1.5, " \n\t"),
          provisional(0.5, 1.5, "")},
         {},
         {{0.5, 1.5, ""}, {3, 4, "c"}}},
        {"a time range that is not finite with 0 <= start <= end is refused",
         {provisional(0, 1, "a"), finalized(1, 2, "b"), provisional(3, 2.5, "x", invalidRange),
          provisional(-0.1, 1, "x", invalidRange), finalized(2, inf, "x", invalidRange),
          provisional(nan, 3, "x", invalidRange), finalized(2, nan, "x", invalidRange),
          provisional(-inf, 0, "x", invalidRange), finalized(1, 2, "b")},
         {{1, 2, "b"}},
         {{0, 1, "a"}}},
        {"a zero-length segment replaces a provisional one of its range and not a finalized one",
         {provisional(1, 1, "x"), provisional(1, 1, "y"), provisional(1, 2, "touching"), finalized(1, 1, "point"),
          provisional(1, 1, "again", replacesFinal), finalized(1, 1, "other", replacesFinal),
          finalized(0, 2, "around", replacesFinal)},
         {{1, 1, "point"}},
         {{1, 2, "touching"}}},
        {"updates out of order end up sorted, equal starts in order of arrival",
         {finalized(2, 3, "c"), finalized(0, 1, "a"), finalized(3, 4, "long"), finalized(3, 3, "point"), finalized(1, 2, "b"),
          provisional(9, 10, "z"), provisional(7, 8, "p1"), provisional(7, 7, "p0")},
         {{0, 1, "a"}, {1, 2, "b"}, {2, 3, "c"}, {3, 4, "long"}, {3, 3, "point"}},
         {{7, 8, "p1"}, {7, 7, "p0"}, {9, 10, "z"}}},
    };
    for (const auto& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        // A fresh reducer for each sequence, so finalized audio from one row cannot block the
        // next.
        TranscriptReducer reducer;
        for (const auto& step : sequence.steps) {
            TranscriptUpdate update;
            update.segment.id = step.id;
            update.segment.start = step.start;
            update.segment.end = step.end;
            update.segment.text = step.text;
            update.isFinal = step.isFinal;
            // Copied ahead of the call, because afterwards there would be nothing left to compare
            // a refused update with.
            const TranscriptReducer before = reducer;
            if (!step.error) {
                EXPECT_NO_THROW(reducer.apply(update)) << step.text;
                continue;
            }
            try {
                reducer.apply(update);
                // Reached when `apply` returned normally; without this line a missing error would
                // go unnoticed.
                ADD_FAILURE() << "no error for " << step.text;
            } catch (const AurenError& error) {
                EXPECT_EQ(error.kind(), AurenError::Kind::invalidInput);
                EXPECT_EQ(error.message(), *step.error) << step.text;
            }
            // Compares the whole reducer and not just the two lists, so a half-applied update
            // shows up even where times and text look the same.
            EXPECT_EQ(reducer, before) << step.text;
        }
        EXPECT_EQ(described(reducer.finalized()), sequence.finalized);
        EXPECT_EQ(described(reducer.provisional()), sequence.provisional);
    }
}

// The lists above are compared by times and text; here the entire segment must come back equal,
// with the spaces around the text, the words and the language untouched.
TEST(TranscriptReducer, KeepsTheSegmentAsSent) {
    TranscriptSegment segment;
    segment.id = "s1";
    segment.start = 0.5;
    segment.end = 1;
    segment.text = "  Hello  ";
    // An empty default word does not fit the text, and is kept all the same: `apply` does not
    // match words against the text.
    segment.words = {TimedWord{}};
    segment.language = "en-CA";
    TranscriptReducer reducer;
    reducer.apply({segment, true});
    EXPECT_EQ(reducer.finalized(), std::vector<TranscriptSegment>{segment});
    EXPECT_TRUE(reducer.provisional().empty());
    EXPECT_TRUE(TranscriptReducer().finalized().empty());
}

}  // namespace TranscriptReducerTests
}  // namespace auren
