#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Session/ArchiveStatus.hpp"

namespace auren {
namespace ArchiveStatusTests {

#define NAMED(space, constant) std::pair<std::string, std::string>{#constant, space::constant}

// Manifests hold these as plain strings that other versions also write:
// each constant's string must be its name exactly.
TEST(ArchiveStatus, EveryConstantIsSpelledAsItsName) {
    const std::vector<std::pair<std::string, std::string>> constants = {
        NAMED(ArchiveStatus, recording),
        NAMED(ArchiveStatus, processing),
        NAMED(ArchiveStatus, complete),
        NAMED(ArchiveStatus, audioOnly),
        NAMED(ArchiveStatus, transcriptionIncomplete),
        NAMED(ArchiveStatus, incomplete),
        NAMED(ArchiveStatus, failed),
        NAMED(ArchiveStatus, interrupted),
        NAMED(ArchiveStatus, recovered),
    };
    for (const auto& [name, value] : constants) EXPECT_EQ(value, name);
}

#undef NAMED

}  // namespace ArchiveStatusTests
}  // namespace auren
