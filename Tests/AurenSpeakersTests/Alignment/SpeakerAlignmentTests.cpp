/*
 * Checks how trackSegments picks the segments of one track and sorts them. Segments built by a
 * helper go in and their ids are compared, so a failure shows which one was lost or misplaced.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "AurenSpeakers/Alignment/SpeakerAlignment.hpp"

namespace auren {
namespace SpeakerAlignmentTests {

TranscriptSegment segment(std::string id, double start, std::optional<std::string> track) {
    TranscriptSegment s;
    s.id = std::move(id);
    s.start = start;
    s.end = start + 1;
    s.track = std::move(track);
    return s;
}

std::vector<std::string> ids(const std::vector<TranscriptSegment>& segments) {
    std::vector<std::string> result;
    for (const auto& s : segments) result.push_back(s.id);
    return result;
}

TEST(SpeakerAlignment, UntrackedSegmentsJoinATrackOnlyWhenNoOtherTrackIsNamed) {
    const std::vector<TranscriptSegment> micOnly{segment("m", 1, "mic"), segment("u", 2, std::nullopt)};
    std::vector<TranscriptSegment> both = micOnly;
    both.push_back(segment("s", 3, "system"));

    EXPECT_EQ(ids(SpeakerAlignment::trackSegments(micOnly, "mic")), (std::vector<std::string>{"m", "u"}));
    EXPECT_EQ(ids(SpeakerAlignment::trackSegments(both, "mic")), (std::vector<std::string>{"m"}));
    // An explicit third argument overrides the default in both directions: false drops u though
    // mic is the sole named track, and true keeps it though system is named too.
    EXPECT_EQ(ids(SpeakerAlignment::trackSegments(micOnly, "mic", false)), (std::vector<std::string>{"m"}));
    EXPECT_EQ(ids(SpeakerAlignment::trackSegments(both, "mic", true)), (std::vector<std::string>{"m", "u"}));
    EXPECT_TRUE(SpeakerAlignment::trackSegments({}, "mic").empty());
    EXPECT_TRUE(SpeakerAlignment::trackSegments(both, "screen", false).empty());
}

TEST(SpeakerAlignment, OrdersByStartWithStartsThatAreNotFiniteLast) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // b1 and b2 share start 2 and keep their input order, and so do nan and inf at the end. NaN
    // compares false with every number, so a plain less-than on the starts would not give the
    // strict weak order that standard sorting needs.
    const std::vector<TranscriptSegment> segments{segment("nan", nan, "mic"), segment("b1", 2, "mic"),
                                                  segment("inf", inf, "mic"), segment("a", 1, "mic"),
                                                  segment("b2", 2, "mic")};
    EXPECT_EQ(ids(SpeakerAlignment::trackSegments(segments, "mic")),
              (std::vector<std::string>{"a", "b1", "b2", "nan", "inf"}));
}

}  // namespace SpeakerAlignmentTests
}  // namespace auren
