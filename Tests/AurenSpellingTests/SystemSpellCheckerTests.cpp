/*
 * Checks how the system spell checker finds dictionary files and chooses among them for a
 * language. The first tests use temporary folders of empty files, since only the names matter
 * there; the last uses the dictionaries installed on the machine and asks real words through
 * SystemSpelling and Lexicon.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Vocabulary/Lexicon.hpp"
#include "AurenCore/Vocabulary/SystemSpelling.hpp"
#include "AurenSpelling/SystemSpellChecker.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace SystemSpellCheckerTests {

using Names = std::optional<std::vector<std::string>>;

// A folder of empty dictionary pairs with the given names.
SystemSpellChecker checkerWith(testsupport::TemporaryFolder& folder, const std::vector<std::string>& names) {
    // Each dictionary is a pair, an .aff and a .dic file of the same name.
    for (const auto& name : names) {
        testsupport::writeFile(folder.path() / (name + ".aff"), "");
        testsupport::writeFile(folder.path() / (name + ".dic"), "");
    }
    // The caller owns the folder, so the files are still there while the checker is in use.
    return SystemSpellChecker(folder.path());
}

TEST(SystemSpellChecker, ChoosingDictionaries) {
    struct Case {
        const char* name;
        std::vector<std::string> available;
        std::optional<std::string> language;
        Names expected;
    };
    // For "en-CA" the order of choice is en_CA, then plain en, then the first file of that
    // language, here en_GB before en_US. Without a language, one English and one French dictionary
    // are taken together.
    for (const auto& c : std::vector<Case>{
             {"exact region", {"en", "en_CA", "fr"}, "en-CA", Names{{"en_CA"}}},
             {"language code", {"en", "fr"}, "en-CA", Names{{"en"}}},
             {"first of the language", {"en_GB", "en_US"}, "en-CA", Names{{"en_GB"}}},
             {"none", {"de"}, "en-CA", std::nullopt},
             {"no language: English then French", {"en_US", "fr_FR"}, std::nullopt, Names{{"en_US", "fr_FR"}}},
             {"a name from outside picks only among the files", {"en_US"}, "../en_US", std::nullopt},
         }) {
        testsupport::TemporaryFolder folder;
        EXPECT_EQ(checkerWith(folder, c.available).dictionaries(c.language), c.expected) << c.name;
    }
}

TEST(SystemSpellChecker, OnlyDictionaryPairsAreAvailable) {
    testsupport::TemporaryFolder folder;
    // A .dic without its .aff, which must not be listed.
    testsupport::writeFile(folder.path() / "xx.dic", "");
    const auto checker = checkerWith(folder, {"fr_FR", "en_US"});
    // The names come back sorted, though they were written with fr_FR first.
    EXPECT_EQ(checker.availableLanguages(), (std::vector<std::string>{"en_US", "fr_FR"}));
}

TEST(SystemSpellChecker, InstalledDictionaries) {
    // Needs en_US and fr_CA installed, and neither en_CA nor any German dictionary.
    const SystemSpellChecker checker;
    EXPECT_EQ(checker.dictionaries(std::string("en-CA")), Names{{"en_US"}});
    EXPECT_EQ(checker.dictionaries(std::string("fr-CA")), Names{{"fr_CA"}});
    EXPECT_EQ(checker.dictionaries(std::string("de")), std::nullopt);

    SystemSpelling::install(checker.checking());
    const auto ask = [](const std::string& word, std::optional<std::string> language) {
        // The question runs on the spelling queue, and the caller waits there for its answer.
        return SystemSpelling::queue().sync([&] { return SystemSpelling::knows(word, language); });
    };
    EXPECT_TRUE(ask("house", "en-US"));
    EXPECT_FALSE(ask("maison", "en-US"));
    EXPECT_TRUE(ask("maison", "fr-FR"));
    EXPECT_TRUE(ask("fen\u00EAtre", "fr"));
    EXPECT_TRUE(ask("maison", std::nullopt));  // either dictionary
    EXPECT_FALSE(ask("zorblyx", std::nullopt));
    EXPECT_TRUE(ask("zorblyx", "de"));         // no dictionary rejects nothing

    EXPECT_TRUE(Lexicon(std::string("en-US"), {}, true).isWord("london"));  // known as "London"
    EXPECT_FALSE(Lexicon(std::string("en-US"), {}, true).isWord("zorblyx"));
    // The checker is installed for the whole process; an empty one takes its place before other
    // tests run.
    SystemSpelling::install(SpellChecking{});
}

}  // namespace SystemSpellCheckerTests
}  // namespace auren
