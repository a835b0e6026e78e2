/*
 * Checks that ThreadLocalScope binds a value to the current thread for as long as the scope object
 * lives. Scopes nest, with the innermost one visible, and bindings are kept apart by thread and by
 * tag type.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "AurenCore/Base/ThreadLocalScope.hpp"

namespace auren {
namespace ThreadLocalScopeTests {

// The tags are only declared: they serve as template arguments that make two distinct scope types
// over the same value type.
struct NameTag;
struct OtherNameTag;
using NameScope = ThreadLocalScope<NameTag, std::string>;
using OtherNameScope = ThreadLocalScope<OtherNameTag, std::string>;

// Copies the bound name, so the result stays valid after the scope ends; with no binding it is
// empty.
std::optional<std::string> currentName() {
    const std::string* name = NameScope::current();
    return name ? std::optional<std::string>(*name) : std::nullopt;
}

TEST(ThreadLocalScope, InnerScopesShadowOuterOnesUntilTheyEnd) {
    EXPECT_EQ(currentName(), std::nullopt);
    {
        const NameScope outer("outer");
        EXPECT_EQ(currentName(), "outer");
        {
            const NameScope inner("inner");
            EXPECT_EQ(currentName(), "inner");
        }
        EXPECT_EQ(currentName(), "outer");
    }
    EXPECT_EQ(currentName(), std::nullopt);
}

TEST(ThreadLocalScope, ABindingHoldsOnlyOnItsThreadAndForItsTag) {
    const NameScope scope("main");
    EXPECT_EQ(OtherNameScope::current(), nullptr);

    // Starts with a value so that the empty result expected below can only come from the worker's
    // own lookup.
    std::optional<std::string> seenElsewhere = "unset";
    std::optional<std::string> boundElsewhere;
    std::thread worker([&] {
        seenElsewhere = currentName();
        const NameScope own("worker");
        boundElsewhere = currentName();
    });
    worker.join();

    EXPECT_EQ(seenElsewhere, std::nullopt);
    EXPECT_EQ(boundElsewhere, "worker");
    EXPECT_EQ(currentName(), "main");
}

}  // namespace ThreadLocalScopeTests
}  // namespace auren
