/*
 * Pins the range a file's schema version must fall in: from 1 up to the version passed as current,
 * both ends included, with a different kind of error on each side.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "AurenStorage/Files/SchemaVersion.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace SchemaVersionTests {

using namespace auren::testsupport;

TEST(SchemaVersion, CheckAcceptsOneToCurrent) {
    EXPECT_NO_THROW(SchemaVersion::check(1, 2, "m.json"));
    EXPECT_NO_THROW(SchemaVersion::check(2, 2, "m.json"));
    struct Case {
        std::int64_t version;
        AurenError error;
    };
    // With 2 as current, 3 is one past the top and gives unavailable, while 0 and -1 lie below 1
    // and give invalidInput.
    const std::vector<Case> cases = {
        {3, AurenError::unavailable("m.json was written by a newer version of Murmel; update Murmel to read it.")},
        {0, AurenError::invalidInput("m.json has an unsupported schema version 0.")},
        {-1, AurenError::invalidInput("m.json has an unsupported schema version -1.")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf([&] { SchemaVersion::check(c.version, 2, "m.json"); }), c.error) << c.version;
    }
}

}  // namespace SchemaVersionTests
}  // namespace auren
