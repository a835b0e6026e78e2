/*
 * Pins down a read that uses up its file: a valid vocabulary is returned string for string and its
 * file deleted, while a refused file stays where it is. Refusals fall into two groups, those about
 * the file itself (missing, a link, a folder, too large) with their own messages, and those about
 * its content, which share one message.
 */
#include "AurenMeeting/Model/SessionModel/VocabularyFile.hpp"

#include <gtest/gtest.h>

#include "AurenCore/Base/AurenError.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace VocabularyFileTests {

using namespace testsupport;
namespace fs = std::filesystem;

// Wrong version, wrong types, missing keys and text that is not JSON are all expected to give this
// same message.
const std::string notAVocabulary = "The vocabulary file is not a Murmel vocabulary (schemaVersion 1 with strings).";

TEST(VocabularyFile, AVocabularyIsReadExactlyAsStoredThenDeleted) {
    using Strings = std::vector<std::string>;
    // Strings are neither trimmed, dropped when empty nor merged when equal; unknown keys are
    // ignored and the order of keys does not matter.
    const std::pair<std::string, Strings> cases[] = {
        {R"({"schemaVersion": 1, "strings": []})", Strings{}},
        {R"({"schemaVersion": 1, "strings": [" Tavaro ", "", "Kubernetes", "Kubernetes"], "extra": {"x": 1}})",
         Strings{" Tavaro ", "", "Kubernetes", "Kubernetes"}},
        {"{\"strings\": [\"Zoë\"], \"schemaVersion\": 1}", Strings{"Zoë"}},
    };
    for (const auto& [content, strings] : cases) {
        // Made inside the loop, so a file left by one case cannot be found by the next under the
        // same name.
        TemporaryFolder folder;
        const auto file = folder / "auren-vocabulary-1.json";
        writeFile(file, content);
        EXPECT_EQ(VocabularyFile::consume(file, testsupport::testEnv()), strings) << content;
        EXPECT_FALSE(entryExists(file)) << content;
        // A second reader finds nothing.
        EXPECT_EQ(errorOf([&] { VocabularyFile::consume(file, testsupport::testEnv()); }),
                  AurenError::invalidInput("The vocabulary file " + file.string() + " does not exist."));
    }
}

TEST(VocabularyFile, WhatIsNotAVocabularyIsRefusedAndKept) {
    const std::string cases[] = {
        R"({"schemaVersion": 2, "strings": []})",
        R"({"schemaVersion": 1})",
        R"({"schemaVersion": 1, "strings": "Tavaro"})",
        R"({"schemaVersion": 1, "strings": [1]})",
        R"({"strings": []})",
        R"(["Tavaro"])",
        "{\"name\": \"my settings\"}",
        "meeting notes, not JSON",
        "",
    };
    for (const auto& content : cases) {
        TemporaryFolder folder;
        const auto file = folder / "notes.json";
        writeFile(file, content);
        EXPECT_EQ(errorOf([&] { VocabularyFile::consume(file, testsupport::testEnv()); }), AurenError::invalidInput(notAVocabulary)) << content;
        // Comparing the content, not just the presence, also catches a refusal that truncates or
        // rewrites a file the user may have chosen by mistake.
        EXPECT_EQ(readFile(file), content);
    }
}

TEST(VocabularyFile, SizeLimitLinksAndMissingFolders) {
    TemporaryFolder folder;
    // Exactly the limit is read; one byte more is refused and kept.
    const std::string head = R"({"schemaVersion": 1, "strings": [")";
    const std::string tail = R"("]})";
    // The head takes 34 bytes and the tail 3, so the single string is filled up with maximumBytes
    // - 37 letters and the file lands exactly on the limit.
    const std::string exact = head + std::string(VocabularyFile::maximumBytes - head.size() - tail.size(), 'a') + tail;
    writeFile(folder / "exact.json", exact);
    EXPECT_EQ(VocabularyFile::consume(folder / "exact.json", testsupport::testEnv()).at(0).size(), exact.size() - head.size() - tail.size());
    // White space after the closing brace is still valid JSON, so only the size can be the reason
    // for refusing this file.
    writeFile(folder / "large.json", exact + " ");
    EXPECT_EQ(errorOf([&] { VocabularyFile::consume(folder / "large.json", testsupport::testEnv()); }),
              AurenError::invalidInput("large.json is larger than Murmel expects."));
    EXPECT_TRUE(entryExists(folder / "large.json"));

    writeFile(folder / "target.json", R"({"schemaVersion": 1, "strings": ["a"]})");
    // The target is a valid vocabulary, so following the link would succeed and use up a file; the
    // refusal must come from the link itself.
    fs::create_symlink(folder / "target.json", folder / "link.json");
    EXPECT_EQ(errorOf([&] { VocabularyFile::consume(folder / "link.json", testsupport::testEnv()); }),
              AurenError::invalidInput("link.json is a symbolic link; Murmel reads only regular files."));
    fs::create_directory(folder / "folder.json");
    EXPECT_EQ(errorOf([&] { VocabularyFile::consume(folder / "folder.json", testsupport::testEnv()); }),
              AurenError::invalidInput("folder.json is not a regular file."));
    EXPECT_TRUE(entryExists(folder / "target.json"));
    EXPECT_TRUE(fs::is_symlink(folder / "link.json"));

    // Here the parent folder is missing too, and the message must be the same as for a missing
    // file in an existing folder.
    const auto missing = folder / "gone" / "auren-vocabulary-2.json";
    EXPECT_EQ(errorOf([&] { VocabularyFile::consume(missing, testsupport::testEnv()); }),
              AurenError::invalidInput("The vocabulary file " + missing.string() + " does not exist."));
}

}  // namespace VocabularyFileTests
}  // namespace auren
