#include "AurenDiarization/Engine/PinnedWeightSources.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace auren {
namespace PinnedWeightSourcesTests {

// The engine compares these with the lower-case digests the converter
// writes: a pin in upper case must still give an install that loads, and a
// role whose file is not pinned must be missing so no converted file passes.
TEST(PinnedWeightSources, eachRoleExpectsThePinnedDigestOfItsFileInLowerCase) {
    const std::string upper(64, 'A');
    const std::string lower(64, 'a');
    const std::vector<PinnedFile> pinned{
        {"config.yaml", 14, std::string(64, '1'), ""},
        {"embedding/pytorch_model.bin", 10, std::string(64, '2'), ""},
        {"plda/plda.npz", 10, upper, ""},
        {"segmentation/pytorch_model.bin", 10, std::string(64, '3'), ""},
    };
    EXPECT_EQ(PinnedWeightSources::expectedSources(pinned),
              (std::map<std::string, std::string>{{"embedding", std::string(64, '2')},
                                                  {"plda", lower},
                                                  {"segmentation", std::string(64, '3')}}));
    // Every role of the table has a file of its own.
    std::map<std::string, std::string> roles;
    for (const auto& entry : PinnedWeightSources::table()) {
        EXPECT_TRUE(roles.emplace(entry.role, entry.relativePath).second) << entry.role;
    }
    EXPECT_EQ(roles.size(), 4u);
}

}  // namespace PinnedWeightSourcesTests
}  // namespace auren
