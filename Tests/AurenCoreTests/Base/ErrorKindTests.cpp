/*
 * Feeds errorKind a table of exception pointers and compares what it returns with an optional
 * kind. Pointers that hold an AurenError must give that error's kind; a null pointer and pointers
 * to anything else must give an empty optional.
 */
#include <gtest/gtest.h>

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorKind.hpp"

namespace auren {
namespace ErrorKindTests {

struct Case {
    std::string name;
    std::exception_ptr error;
    // Empty where errorKind must find no kind.
    std::optional<AurenError::Kind> expected;
};

TEST(ErrorKind, IsTheKindOfAnAurenErrorAndNothingForAnyOther) {
    // The thrown 42 does not derive from std::exception, so a handler for that base alone would
    // let it through.
    const std::vector<Case> cases{
        {"no error", nullptr, std::nullopt},
        {"invalid input", std::make_exception_ptr(AurenError::invalidInput("x")), AurenError::Kind::invalidInput},
        {"unavailable", std::make_exception_ptr(AurenError::unavailable("x")), AurenError::Kind::unavailable},
        {"incomplete", std::make_exception_ptr(AurenError::incomplete("x")), AurenError::Kind::incomplete},
        {"re-worded", std::make_exception_ptr(AurenError::ofKind(AurenError::Kind::io, "y")), AurenError::Kind::io},
        {"cancellation", std::make_exception_ptr(CancellationError()), std::nullopt},
        {"standard error", std::make_exception_ptr(std::runtime_error("x")), std::nullopt},
        {"not an exception", std::make_exception_ptr(42), std::nullopt},
    };
    for (const Case& each : cases) EXPECT_EQ(errorKind(each.error), each.expected) << each.name;
}

}  // namespace ErrorKindTests
}  // namespace auren
