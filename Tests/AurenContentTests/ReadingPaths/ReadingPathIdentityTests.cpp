/*
 * Checks ReadingPathIdentity::key, which turns an output path into a text that is equal for two
 * spellings of the same file. The key joins the folder's real path with a file name folded
 * according to a Rule and to what is known about the volume. Volume rules are passed in as a
 * function, so one temporary folder can play every kind of volume. The last test asks the real
 * volume instead and leaves room for differing file systems.
 */
#include "AurenContent/ReadingPaths/ReadingPathIdentity.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace ReadingPathIdentityTests {

namespace fs = std::filesystem;
using ReadingPathIdentity::NameRules;
using ReadingPathIdentity::Rule;
using testsupport::TemporaryFolder;

// The same word in different UTF-8 bytes: C3 A9 is the single character é, while 65 CC 81 is a
// plain e followed by a combining acute accent.
const std::string composedCafe = "Caf\xC3\xA9";
const std::string decomposedCafe = "Cafe\xCC\x81";
const std::string lowerCafe = "caf\xC3\xA9";
const std::string upperCafe = "CAF\xC3\x89";

// The two rules are, in order, whether the volume keeps case apart and whether it ignores
// normalisation; nullopt means not known. The name appears in failure messages.
struct Volume {
    const char* name;
    NameRules rules;
};

const Volume insensitive{"insensitive", {false, std::nullopt}};
const Volume casefolding{"casefolding", {false, true}};
const Volume sensitive{"sensitive", {true, std::nullopt}};
const Volume unknown{"unknown", {std::nullopt, std::nullopt}};

// Both keys are built in the same folder with the same rules, so a difference can come from the
// file names alone. The lambda ignores the folder it is asked about.
bool sameKey(const std::string& folder, const std::string& a, const std::string& b, Rule rule, const Volume& volume) {
    const auto rules = [&](const std::string&) { return volume.rules; };
    return ReadingPathIdentity::key(folder + "/" + a, rule, rules) ==
           ReadingPathIdentity::key(folder + "/" + b, rule, rules);
}

TEST(ReadingPathIdentity, TwoSpellingsShareAKeyExactlyWhenTheRuleAndTheVolumeSaySo) {
    TemporaryFolder folder;
    const std::string root = fs::canonical(folder.path()).string();
    struct Case {
        std::string a, b;
        Volume volume;
        bool collision, exact;
    };
    const Case cases[] = {
        // Composed and decomposed: one name for collision everywhere; for
        // exact only where the volume folds normalisation.
        {composedCafe, decomposedCafe, insensitive, true, false},
        {composedCafe, decomposedCafe, casefolding, true, true},
        {composedCafe, decomposedCafe, sensitive, true, false},
        {composedCafe, decomposedCafe, unknown, true, false},
        // Case: one name for collision unless the volume surely keeps case
        // apart; for exact only where it surely does not.
        {lowerCafe, upperCafe, insensitive, true, true},
        {lowerCafe, upperCafe, casefolding, true, true},
        {lowerCafe, upperCafe, sensitive, false, false},
        {lowerCafe, upperCafe, unknown, true, false},
        {"Book.m4a", "book.m4a", unknown, true, false},
        // Both at once.
        {decomposedCafe, upperCafe, casefolding, true, true},
        {decomposedCafe, upperCafe, insensitive, true, false},
        // Names that are not UTF-8 are compared as bytes.
        {"a\xFF", "a\xFE", unknown, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sameKey(root, c.a, c.b, Rule::collision, c.volume), c.collision)
            << c.a << " / " << c.b << " collision on " << c.volume.name;
        // Folding case alone is not enough for mixed pairs: on the insensitive volume the
        // decomposed and the upper-case name both become lower case, yet one still has e plus
        // accent and the other é, so their exact keys differ.
        EXPECT_EQ(sameKey(root, c.a, c.b, Rule::exact, c.volume), c.exact)
            << c.a << " / " << c.b << " exact on " << c.volume.name;
    }
}

TEST(ReadingPathIdentity, TheFolderIsItsRealPathEvenBeforeItExistsAndIsNeverFolded) {
    TemporaryFolder folder;
    const std::string root = fs::canonical(folder.path()).string();
    fs::create_directories(root + "/Real");
    fs::create_directory_symlink(root + "/Real", root + "/Link");
    const auto rules = [](const std::string&) { return insensitive.rules; };
    // Link becomes Real and keeps its capital R, while Book.m4a becomes book.m4a: folding touches
    // the last name and leaves the folders alone.
    EXPECT_EQ(ReadingPathIdentity::key(root + "/Link/Book.m4a", Rule::collision, rules), root + "/Real/book.m4a");
    // Not there yet: the existing part resolved, the rest as written.
    EXPECT_EQ(ReadingPathIdentity::key(root + "/Link/New//Later/Book.m4a", Rule::exact, rules),
              root + "/Real/New/Later/book.m4a");
    // A file that exists: its own link is resolved too.
    testsupport::writeFile(root + "/Real/target.m4a", "x");
    // Were the link not followed, the key would end in alias.m4a and the two paths to one file
    // would look like two outputs.
    fs::create_symlink(root + "/Real/target.m4a", root + "/Real/Alias.m4a");
    EXPECT_EQ(ReadingPathIdentity::key(root + "/Real/Alias.m4a", Rule::exact, rules), root + "/Real/target.m4a");
    // With the root as folder, joining must not double the slash.
    EXPECT_EQ(ReadingPathIdentity::key("/Book.m4a", Rule::collision, rules), "/book.m4a");
}

TEST(ReadingPathIdentity, TheTemporaryFolderIsCaseSensitiveOrUnknownAndNeverFoldsNormalisation) {
    TemporaryFolder folder;
    const std::optional<bool> sensitivity = ReadingPathIdentity::volumeCaseSensitivity(folder.path().string());
    // Both true and nullopt pass, since the file system under the temporary folder differs between
    // machines; a definite false would allow names to be folded there.
    EXPECT_NE(sensitivity, std::optional<bool>(false));
    const NameRules rules = ReadingPathIdentity::volumeRules(folder.path().string());
    EXPECT_EQ(rules.caseSensitive, sensitivity);
    EXPECT_EQ(rules.normalizationInsensitive, std::nullopt);
    // A folder that is not there cannot be asked, and that comes back as unknown, not as an error.
    EXPECT_EQ(ReadingPathIdentity::volumeCaseSensitivity(folder.path().string() + "/missing"), std::nullopt);
}

}  // namespace ReadingPathIdentityTests
}  // namespace auren
