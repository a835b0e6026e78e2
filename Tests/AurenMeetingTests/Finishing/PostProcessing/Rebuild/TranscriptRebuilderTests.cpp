/*
 * Checks two steps that put a list of transcript segments in shape: sorting by start and then
 * track, and giving repeated IDs a fresh UUID. The helper derives each text from the ID the
 * segment was created with, so a segment can still be recognised after it has been renamed.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/UUID.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Rebuild/TranscriptRebuilder.hpp"

namespace auren {
namespace TranscriptRebuilderTests {

TranscriptSegment segment(std::string id, double start, std::optional<std::string> track) {
    TranscriptSegment s;
    s.id = std::move(id);
    s.start = start;
    s.end = start + 1;
    // Reads s.id, because the parameter id has already been moved from.
    s.text = "text of " + s.id;
    s.track = std::move(track);
    return s;
}

std::vector<std::string> ids(const std::vector<TranscriptSegment>& segments) {
    std::vector<std::string> result;
    for (const auto& s : segments) result.push_back(s.id);
    return result;
}

TEST(TranscriptRebuilder, OrderedByStartThenTrackThenGivenOrder) {
    struct Case {
        const char* name;
        std::vector<TranscriptSegment> segments;
        std::vector<std::string> expected;
    };
    // At start 5 the segment without a track comes before mic, and mic before system. B staying
    // ahead of A shows that ties keep the given order and don't fall back to the ID, so an
    // unstable sort wouldn't do.
    const std::vector<Case> cases{
        {"start first, no track before named tracks",
         {segment("S5", 5, "system"), segment("N5", 5, std::nullopt), segment("M5", 5, "mic"),
          segment("S2", 2, "system")},
         {"S2", "N5", "M5", "S5"}},
        {"equal start and track keep their order",
         {segment("B", 5, "mic"), segment("A", 5, "mic"), segment("C", 1, "mic")},
         {"C", "B", "A"}},
        {"empty list", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids(TranscriptRebuilder::ordered(c.segments)), c.expected);
    }
}

TEST(TranscriptRebuilder, UniqueIDsRenamesOnlyLaterRepeats) {
    // The starts 1 to 4 match position + 1, which lets the loop below detect a segment that moved.
    const auto unique = TranscriptRebuilder::uniqueIDs(
        {segment("A", 1, "mic"), segment("B", 2, "mic"), segment("A", 3, "system"), segment("A", 4, "mic")});
    ASSERT_EQ(unique.size(), 4u);
    EXPECT_EQ(unique[0].id, "A");
    EXPECT_EQ(unique[1].id, "B");
    for (const std::size_t i : {2u, 3u}) {
        SCOPED_TRACE(i);
        EXPECT_NE(unique[i].id, "A");
        // Must hold before the next line, which dereferences the parsed UUID.
        ASSERT_TRUE(UUID::parse(unique[i].id).has_value());
        EXPECT_EQ(unique[i].id, UUID::parse(unique[i].id)->uuidString());  // upper case
        // Everything else of the segment stays, in its place.
        EXPECT_EQ(unique[i].text, "text of A");
        EXPECT_EQ(unique[i].start, static_cast<double>(i + 1));
    }
    EXPECT_NE(unique[2].id, unique[3].id);

    // Sharing start and track is no repeat; the ID alone decides, and a list of distinct IDs comes
    // back equal.
    const std::vector<TranscriptSegment> distinct{segment("X", 1, "mic"), segment("Y", 1, "mic")};
    EXPECT_EQ(TranscriptRebuilder::uniqueIDs(distinct), distinct);
}

}  // namespace TranscriptRebuilderTests
}  // namespace auren
