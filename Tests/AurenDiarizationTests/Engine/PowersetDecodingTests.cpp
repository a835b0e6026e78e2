/*
 * Pins down how segmentation classes map to sets of local speakers and how frames of log
 * probabilities are decoded through that map. The first test fixes the class order, which the
 * decoding test then relies on to read its columns. hard() keeps the speakers of the likeliest
 * class, while soft() adds up, per speaker, the probabilities of the classes that contain them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "AurenDiarization/Engine/PowersetDecoding.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace PowersetDecodingTests {

using Sets = std::vector<std::vector<int>>;

TEST(PowersetDecodingTest, classesAreSetsBySizeThenInLexicographicOrder) {
    struct Case {
        int speakers, together;
        Sets classes;
    };
    // The class count is a sum of binomials: 3 speakers with at most 2 at once give 1 + 3 + 3 = 7,
    // and 4 speakers with 1 at once give 1 + 4 = 5.
    const std::vector<Case> cases = {
        {3, 2, {{}, {0}, {1}, {2}, {0, 1}, {0, 2}, {1, 2}}},
        {2, 2, {{}, {0}, {1}, {0, 1}}},
        {4, 1, {{}, {0}, {1}, {2}, {3}}},
        {3, 3, {{}, {0}, {1}, {2}, {0, 1}, {0, 2}, {1, 2}, {0, 1, 2}}},
    };
    for (const auto& each : cases) {
        const PowersetDecoding decoding(each.speakers, each.together);
        EXPECT_EQ(decoding.classes(), each.classes) << each.speakers << " speakers, " << each.together << " at once";
        EXPECT_EQ(decoding.classCount(), each.classes.size());
    }
    // No speakers, none at once, and more at once than there are speakers are refused with the
    // same message.
    for (const auto& [speakers, together] : std::vector<std::pair<int, int>>{{0, 0}, {3, 0}, {3, 4}}) {
        EXPECT_EQ(testsupport::thrownMessage([&] { PowersetDecoding(speakers, together); }),
                  "The speaker segmentation's classes need at least one speaker.");
    }
}

// Takes the width from the first row, so there must be a row and all rows must be equally long.
// Probabilities have to be above zero, or the logarithm is not finite.
SegmentationNetwork::Frames logOf(const std::vector<std::vector<double>>& probabilities) {
    SegmentationNetwork::Frames frames{static_cast<std::int64_t>(probabilities.size()),
                                       static_cast<std::int64_t>(probabilities.front().size()), {}};
    for (const auto& row : probabilities) {
        for (const double p : row) frames.values.push_back(static_cast<float>(std::log(p)));
    }
    return frames;
}

TEST(PowersetDecodingTest, decodesEachFrameIntoLocalSpeakersHardAndSoft) {
    const PowersetDecoding decoding(3, 2);
    const auto frames = logOf({
        {0.7, 0.1, 0.05, 0.05, 0.04, 0.03, 0.03},  // nobody
        {0.1, 0.2, 0.1, 0.1, 0.3, 0.1, 0.1},       // speakers 1 and 2 together
        {0.05, 0.05, 0.05, 0.6, 0.1, 0.05, 0.1},   // speaker 3 alone
        {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.4},       // speakers 2 and 3
        {0.3, 0.3, 0.1, 0.1, 0.1, 0.05, 0.05},     // a tie: the first class wins
    });
    const auto hard = decoding.hard(frames);
    EXPECT_EQ(hard.frames, 5);
    EXPECT_EQ(hard.width, 3);
    // Three values per frame, one per speaker. In the second frame class 4, {0, 1}, wins with 0.3
    // and gives 1, 1, 0.
    EXPECT_EQ(hard.values, (std::vector<float>{0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0}));

    const auto soft = decoding.soft(frames);
    // In the second frame speaker 0 is in classes 1, 4 and 5: 0.2 + 0.3 + 0.1 = 0.6. The tied last
    // frame still gives speaker 0 a soft 0.45 although hard() finds nobody.
    const std::vector<double> expected = {0.17, 0.12, 0.11, 0.6, 0.5, 0.3, 0.2, 0.25, 0.75,
                                          0.3, 0.6, 0.6, 0.45, 0.25, 0.2};
    ASSERT_EQ(soft.values.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        EXPECT_NEAR(soft.values[index], expected[index], 1e-6) << index;
    }

    // Each copy breaks one rule: width 6 instead of 7 classes, or 34 values where 5 * 7 = 35
    // belong. Both decoders must notice before they index.
    auto narrow = frames;
    narrow.width = 6;
    auto shortValues = frames;
    shortValues.values.pop_back();
    for (const auto& bad : {narrow, shortValues}) {
        EXPECT_EQ(testsupport::thrownMessage([&] { decoding.hard(bad); }),
                  "The speaker segmentation's output does not have one value per class.");
        EXPECT_EQ(testsupport::thrownMessage([&] { decoding.soft(bad); }),
                  "The speaker segmentation's output does not have one value per class.");
    }
}

}  // namespace PowersetDecodingTests
}  // namespace auren
