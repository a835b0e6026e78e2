/*
 * Tests the register of helper folders when the app's end falls in the middle of making one.
 * `makeFolder` runs the given function and registers its result, unless `stopAll(true)` came in
 * between.
 */
#include "AurenAppModel/Reading/NaturalVoices/NaturalVoiceHelpers.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "NaturalVoicesHarness.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace NaturalVoiceHelpersTests {

TEST(NaturalVoiceHelpersTests, aFolderMadeWhileEverythingIsStoppedIsRemovedAndNeverRegistered) {
    NaturalVoicesHarness::Scratch scratch;
    NaturalVoiceHelpers helpers{SystemEnv::system()};
    const std::filesystem::path kept = helpers.makeFolder([&] {
        std::filesystem::create_directories(scratch.path / "kept");
        return scratch.path / "kept";
    });
    EXPECT_EQ(helpers.folders(), std::set<std::filesystem::path>{kept});

    const std::filesystem::path late = scratch.path / "late";
    EXPECT_EQ(testsupport::thrownMessage([&] {
                  helpers.makeFolder([&] {
                      // The nested folder means that the removal has to take a whole tree, not
                      // just an empty directory.
                      std::filesystem::create_directories(late / "inside");
                      // The app ends while the folder is being made.
                      EXPECT_TRUE(helpers.stopAll(true).empty());
                      return late;
                  });
              }),
              "cancelled");
    // `stopAll` ran before this path was returned and could not know of it, so `makeFolder`
    // removes it itself. `kept` was already registered and goes with the stop.
    EXPECT_FALSE(std::filesystem::exists(late));
    EXPECT_FALSE(std::filesystem::exists(kept));
    EXPECT_TRUE(helpers.folders().empty());
    EXPECT_TRUE(helpers.isStopped());
    // A later stop that is not the end does not start it again.
    helpers.stopAll(false);
    EXPECT_TRUE(helpers.isStopped());
}

}  // namespace NaturalVoiceHelpersTests
}  // namespace auren
