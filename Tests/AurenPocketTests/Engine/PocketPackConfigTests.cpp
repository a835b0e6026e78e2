/*
 * Checks how the pack's config.json is read: decode takes the text, read takes the folder and
 * finds the file itself. Values that are absent stay unset, and a value of the wrong type or range
 * refuses the whole file with an AurenError. The refusal helper turns that error into its text,
 * which is compared with the fixed beginning and end around a reason.
 */
#include "AurenPocket/Engine/PocketPackConfig.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "AurenCore/Base/AurenError.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace PocketPackConfigTests {

const std::string damaged = "The natural voices' file config.json is damaged (";
const std::string remedy = "). Reinstall the natural voices with murmel setup --natural-voices.";

// Runs the given read and returns the error's text, checking its kind on the way. A read that
// succeeds gives "(read)", which matches none of the expected messages, so the caller's comparison
// fails.
std::string refusal(const std::function<void()>& read) {
    try {
        read();
    } catch (const AurenError& error) {
        EXPECT_EQ(error.kind(), AurenError::Kind::invalidInput);
        return error.what();
    }
    return "(read)";
}

TEST(PocketPackConfig, ReadsTheHeadsAndTheDecodersContextWhereTheyAreGiven) {
    const struct {
        const char* text;
        // The values are in the order flow model's heads, decoder's heads, decoder's context. A
        // null in the file counts as absent, and 4096 is the largest head count accepted.
        PocketPackConfig config;
    } cases[] = {
        {R"({})", {}},
        {R"({"flow_lm": {"transformer": {"num_heads": 2}}})", {2, std::nullopt, std::nullopt}},
        {R"({"mimi": {"transformer": {"num_heads": 4, "context": 12}}})", {std::nullopt, 4, 12}},
        {R"({"flow_lm": {"transformer": {"num_heads": 16, "d_model": 1024}, "flow": {"depth": 6}},
             "mimi": {"transformer": {"num_heads": 8, "context": 250}}, "sample_rate": 24000})",
         {16, 8, 250}},
        // Sections without the values keep every setting.
        {R"({"flow_lm": {}, "mimi": {"transformer": {}}})", {}},
        {R"({"flow_lm": {"transformer": {"num_heads": null}}})", {}},
        {R"({"flow_lm": {"transformer": {"num_heads": 4096}}})", {4096, std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PocketPackConfig::decode(c.text), c.config);
    }
}

// Covers both sides of the range (0 and 4097), numbers of the wrong kind, and sections that are
// not objects. A section of the wrong type is an error, while a missing or empty one is not.
TEST(PocketPackConfig, AValueThatIsNotAWholeNumberInRangeRefusesTheFile) {
    for (const char* text : {
             "not json",
             "[]",
             R"({"flow_lm": {"transformer": {"num_heads": 0}}})",
             R"({"flow_lm": {"transformer": {"num_heads": -2}}})",
             R"({"flow_lm": {"transformer": {"num_heads": 4097}}})",
             R"({"flow_lm": {"transformer": {"num_heads": 2.5}}})",
             R"({"flow_lm": {"transformer": {"num_heads": "2"}}})",
             R"({"flow_lm": {"transformer": {"num_heads": true}}})",
             R"({"mimi": {"transformer": {"context": 0}}})",
             R"({"flow_lm": {"transformer": 2}})",
             R"({"flow_lm": []})",
         }) {
        SCOPED_TRACE(text);
        const std::string message = refusal([&] { PocketPackConfig::decode(text); });
        EXPECT_TRUE(message.starts_with(damaged)) << message;
        EXPECT_TRUE(message.ends_with(remedy)) << message;
    }
    // The reason names the value by its full path, so the same key under flow_lm and mimi can be
    // told apart.
    EXPECT_EQ(refusal([] { PocketPackConfig::decode(R"({"mimi": {"transformer": {"num_heads": 0}}})"); }),
              damaged + "mimi.transformer.num_heads: not from 1 to 4096" + remedy);
}

TEST(PocketPackConfig, APackWithoutTheFileIsThePublishedModelAndAnythingElseInItsPlaceIsRefused) {
    const testsupport::TemporaryFolder folder;
    // Neither a folder without the file nor a folder that does not exist is an error; both give
    // the empty configuration.
    EXPECT_EQ(PocketPackConfig::read(folder.path()), PocketPackConfig{});
    EXPECT_EQ(PocketPackConfig::read(folder.path() / "missing"), PocketPackConfig{});

    testsupport::writeFile(folder / PocketPackConfig::fileName, R"({"flow_lm": {"transformer": {"num_heads": 2}}})");
    EXPECT_EQ(PocketPackConfig::read(folder.path()).flowHeads, 2);

    // This is valid JSON, 11 bytes longer than the limit: 9 before the spaces and 2 after them. So
    // only its size can be the reason for refusing it.
    testsupport::writeFile(folder / PocketPackConfig::fileName,
                           "{\"pad\": \"" + std::string(PocketPackConfig::maximumBytes, ' ') + "\"}");
    EXPECT_EQ(refusal([&] { PocketPackConfig::read(folder.path()); }), damaged + "larger than 1 MiB" + remedy);

    // The file has to go first, since a directory cannot be created under a name that is taken.
    std::filesystem::remove(folder / PocketPackConfig::fileName);
    std::filesystem::create_directory(folder / PocketPackConfig::fileName);
    EXPECT_EQ(refusal([&] { PocketPackConfig::read(folder.path()); }), damaged + "not a file" + remedy);
}

}  // namespace PocketPackConfigTests
}  // namespace auren
