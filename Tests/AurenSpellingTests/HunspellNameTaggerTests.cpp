/*
 * Runs the name tagger against the Hunspell dictionaries installed on the machine, so the results
 * depend on which ones are there. The first test asks it about single offsets in a text; the
 * second installs it and the system spell checker as the shared services and joins dictated pieces
 * through DictationSeams, where a name keeps its capital after a seam.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AurenCore/DictationText/DictationSeams.hpp"
#include "AurenCore/DictationText/NameTagger.hpp"
#include "AurenCore/Vocabulary/SystemSpelling.hpp"
#include "AurenSpelling/HunspellNameTagger.hpp"
#include "AurenSpelling/SystemSpellChecker.hpp"

namespace auren {
namespace HunspellNameTaggerTests {

using namespace std::chrono_literals;

TEST(HunspellNameTagger, ProperNounsOfTheInstalledDictionariesAreNames) {
    struct Case {
        const char* language;
        std::string text;
        // Counted in UTF-16 units, not in the bytes of the UTF-8 text: the accented letter before
        // "Montréal" is two bytes but one unit, so the name starts at 2.
        std::size_t utf16Offset;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"en", "We went to Paris", 11, true},
        {"en", "We went to Paris", 14, true},  // inside the word
        {"en", "Ottawa", 0, true},
        {"fr", "\u00E0 Montr\u00E9al", 2, true},
        {"en", "\U0001F600 Paris", 3, true},  // the emoji is two UTF-16 units
        {"en", "Bill", 0, false},             // also "bill"
        {"en", "So", 0, false},
        {"fr", "Pierre", 0, false},  // also "pierre"
        {"fr", "Paris", 0, false},   // also "paris", the bets
        {"en", "Paris, then", 5, false},
        {"en", "We went to Paris", 2, false},
        {"en", "Paris", 5, false},
        {"en", "paris", 0, false},
        {"en", "Zorblax", 0, false},
        {"de", "Berlin", 0, false},  // no dictionary
    };
    std::map<std::string, std::unique_ptr<HunspellNameTagger>> taggers;
    for (const auto& c : cases) {
        // A language seen for the first time gets a null entry here, which the next line fills;
        // later rows reuse that tagger.
        auto& tagger = taggers[c.language];
        if (!tagger) tagger = std::make_unique<HunspellNameTagger>(SystemSpellChecker::defaultFolder, c.language);
        EXPECT_EQ(tagger->isName(c.text, c.utf16Offset), c.expected) << c.language << ": " << c.text << " @" << c.utf16Offset;
    }
}

TEST(HunspellNameTagger, SeamsOfTheUsualJoinerAskTheSystemChecker) {
    SystemSpelling::install(SystemSpellChecker::live());
    NameTagger::install(HunspellNameTagger::maker());
    EXPECT_TRUE(NameTagger::shared("en-GB")->isName("to Ottawa", 3));

    const DictationSeams seams("en-GB", {});
    const std::vector<std::string> texts{"Hello there", "How are you", "We went to", "Paris today", "Zorblax"};
    seams.prepare(texts, 1h);
    // "How" and "We" lose their capitals at the seams, while "Paris" and the unknown "Zorblax"
    // keep theirs.
    EXPECT_EQ(seams.join(texts), "Hello there how are you we went to Paris today Zorblax");

    // Both installs are shared by the whole process, so they are emptied again for the tests that
    // follow.
    NameTagger::install({});
    SystemSpelling::install(SpellChecking{});
}

}  // namespace HunspellNameTaggerTests
}  // namespace auren
