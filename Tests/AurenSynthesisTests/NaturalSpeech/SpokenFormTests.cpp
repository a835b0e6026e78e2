/*
 * Tests the rewriting of written notation, such as addresses, paths, units, arrows and versions,
 * into words a voice can say. The first two letters of the language pick a vocabulary, the rules
 * run over the text in a fixed order, each reading what the earlier ones left, and a normaliser,
 * if there is one, gets the result last. A language without a vocabulary gets its text back
 * untouched. Further tests cover the order of the rules, long inputs and calls on several threads
 * at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "AurenCore/Base/Log.hpp"
#include "AurenSynthesis/NaturalSpeech/EngineSpokenFormNormalizer.hpp"
#include "AurenSynthesis/NaturalSpeech/SpokenForm.hpp"
#include "AurenSynthesis/NaturalSpeech/SpokenFormNormalizer.hpp"

namespace auren {
namespace SpokenFormTests {

struct Case {
    const char* written;
    const char* spoken;
};

// Passes no normaliser, so what is compared is the output of the rules alone.
void expectSpoken(const char* language, const std::vector<Case>& cases) {
    for (const Case& row : cases) {
        EXPECT_EQ(SpokenForm::text(row.written, language, nullptr), row.spoken) << language << ": " << row.written;
    }
}

// Records what it was given and marks its output, so a test sees when and
// with what it ran.
class RecordingNormalizer final : public SpokenFormNormalizer {
public:
    std::string normalize(std::string_view text, std::string_view language) const override {
        calls.emplace_back(std::string(text), std::string(language));
        return "[" + std::string(text) + "]";
    }
    // Mutable because normalize is const and still has to record its calls. Nothing locks it, so
    // one recorder belongs to one thread.
    mutable std::vector<std::pair<std::string, std::string>> calls;
};

TEST(SpokenForm, EnglishNotationBecomesWords) {
    // Rows that come back unchanged mark where a rule stops. A unit needs a number before it, so
    // "Mbps alone" stays. Versions are read with three or four parts, not with two or five. A port
    // needs more than "host:1" or the time "10:30" offers. One arrow reads "to", but two in a text
    // read "then".
    expectSpoken("en", {
        // Abbreviations: a letter or digit after a written form ending in one
        // keeps it from matching.
        {"TL;DR: read this", "T L D R: read this"},
        {"TL;DRs are short", "TL;DRs are short"},
        {"e.g. this, i.e. that, etc. vs. them", "for example this, that is that, et cetera versus them"},
        {"24/7 support", "twenty-four seven support"},
        {"you and/or me", "you and or me"},
        {"H.264 at 1080p", "H two sixty-four at ten eighty p"},
        // Web addresses: the host alone, a final stop kept outside.
        {"Visit https://www.example.com:8080/path/page?q=1.", "Visit www.example.com."},
        {"See docs.example.co.uk/guide/intro for more", "See docs.example.co.uk for more"},
        {"HTTPS://WWW.Example.COM/x", "WWW.Example.COM"},
        {"example.com/x", "example.com slash x"},
        // Paths: the last name without a short extension.
        {"open ~/Documents/report_final.pdf", "open report final"},
        {"docs/guide/intro.html", "intro"},
        {"notes/2024/report.draft1", "report.draft1"},
        {"/backups/archive.tar.gz", "archive.tar"},
        {"/usr/lib/python3.11", "python3.11"},
        {"(see /etc/hosts)", "(see hosts)"},
        {"../notes/todo.md", "todo"},
        {"a/b/c", "c"},
        // Identifiers and units.
        {"max_wait_time", "max wait time"},
        {"100Mbps and 100 Mbps", "100 megabits per second and 100 megabits per second"},
        {"Mbps alone", "Mbps alone"},
        {"5 msec", "5 msec"},
        {"20 MP camera", "20 megapixel camera"},
        {"3 \u00B5s", "3 microseconds"},
        {"50 km/h", "50 kilometres per hour"},
        // Ranges and arrows.
        {"pages 10\u201320", "pages 10 to 20"},
        {"10-20", "10-20"},
        {"A \u2192 B", "A to B"},
        {"A \u2192 B \u2192 C", "A then B then C"},
        {"A\u21D2B", "A to B"},
        {"A \u2194 B", "A to and from B"},
        {"A \u2190 B", "A from B"},
        // Ports and versions.
        {"server:8080", "server port 8080"},
        {"(:3000)", "(port 3000)"},
        {"10:30", "10:30"},
        {"host:1", "host:1"},
        {"1.2.3", "1 point 2 point 3"},
        {"v1.2.3", "1 point 2 point 3"},
        {"1.2.3.4", "1 point 2 point 3 point 4"},
        {"1.2.3.4.5", "1.2.3.4.5"},
        {"1.2", "1.2"},
        // Slashed pairs and signs.
        {"TCP/IP", "TCP slash IP"},
        {"1/2", "1/2"},
        {"\u00A7 5 and \u00A75", "section 5 and section 5"},
        {"~5 min", "about 5 min"},
        {"\u2248 3", "about 3"},
        {"a ~b", "a ~b"},
        {"#1 and #tag", "number 1 and #tag"},
        {"R&D", "R and D"},
        {"5\u00B10.1", "5 plus or minus 0.1"},
        {"1920\u00D71080", "1920 by 1080"},
        {"1920x1080", "1920x1080"},
        {"Nothing to rewrite here.", "Nothing to rewrite here."},
    });
}

TEST(SpokenForm, FrenchHasItsOwnWordsAndTables) {
    // The rules are the same as for English, but the tables differ: "2 kbps" and "24/7" find no
    // French entry and stay as written, while "5 Mo/s" is a unit here. "port", "point" and "slash"
    // are the same words in both languages.
    expectSpoken("fr", {
        {"A \u2192 B", "A \u00E0 B"},
        {"A \u2192 B \u2192 C", "A puis B puis C"},
        {"A \u2194 B", "A dans les deux sens avec B"},
        {"A \u2190 B", "A depuis B"},
        {"5 Mo/s", "5 m\u00E9gaoctets par seconde"},
        {"2 kbps", "2 kbps"},
        {"20 MP", "20 m\u00E9gapixels"},
        {"p. ex. ceci", "par exemple ceci"},
        {"c.-\u00E0-d. cela", "c'est-\u00E0-dire cela"},
        {"24/7", "24/7"},
        {"and/or", "and slash or"},
        {"pages 10\u201320", "pages 10 \u00E0 20"},
        {"1920\u00D71080", "1920 par 1080"},
        {"#3", "num\u00E9ro 3"},
        {"\u2248 3", "environ 3"},
        {"R&D", "R et D"},
        {"5\u00B11", "5 plus ou moins 1"},
        {"server:8080", "server port 8080"},
        {"1.2.3", "1 point 2 point 3"},
    });
}

TEST(SpokenForm, AnEarlierRuleTakesWhatALaterOneWouldHaveRead) {
    expectSpoken("en", {
        // The address loses its path before the path rule could keep only
        // the last name.
        {"https://example.com/docs/guide/intro.html", "example.com"},
        // A unit after a number is words before the slash rule looks.
        {"10 m/s", "10 metres per second"},
        // A range's dash reads "to" before arrows are counted.
        {"1\u20132 \u2192 3", "1 to 2 to 3"},
    });
    // The abbreviation table runs before slashed pairs: English knows
    // "and/or", French slashes it.
    EXPECT_EQ(SpokenForm::text("and/or", "en", nullptr), "and or");
    // With no entry to take it, the pair falls through to the slash rule and is read like
    // "TCP/IP".
    EXPECT_EQ(SpokenForm::text("and/or", "fr", nullptr), "and slash or");
}

TEST(SpokenForm, VocabularyByTheLanguagesFirstTwoLetters) {
    struct Row {
        const char* language;
        const SpokenForm::Words* words;
    };
    // Case and whatever follows the two letters do not matter, so "EN_gb" and "english" both find
    // English. A single letter or an empty language is too short to find a vocabulary.
    for (const Row& row : {Row{"en", &SpokenForm::english()}, Row{"en-US", &SpokenForm::english()},
                           Row{"EN_gb", &SpokenForm::english()}, Row{"english", &SpokenForm::english()},
                           Row{"fr-CA", &SpokenForm::french()}, Row{"FR", &SpokenForm::french()},
                           Row{"de", nullptr}, Row{"e", nullptr}, Row{"", nullptr}}) {
        const auto words = SpokenForm::words(row.language);
        ASSERT_EQ(words.has_value(), row.words != nullptr) << row.language;
        if (words) EXPECT_EQ(*words, *row.words) << row.language;
    }
    // These counts pin the tables: adding or removing an entry fails here until the number is
    // changed with it.
    EXPECT_EQ(SpokenForm::english().abbreviations.size(), 15u);
    EXPECT_EQ(SpokenForm::english().units.size(), 20u);
    EXPECT_EQ(SpokenForm::french().abbreviations.size(), 3u);
    EXPECT_EQ(SpokenForm::french().units.size(), 20u);
}

TEST(SpokenForm, TheNormaliserRunsAfterTheRulesAndOnlyForAKnownLanguage) {
    const RecordingNormalizer normalizer;
    // The brackets show that the normaliser's output is what the caller gets. The recorded call
    // shows that it received the rewritten text, not "R&D", and the language as the caller spelled
    // it, not cut to two letters.
    EXPECT_EQ(SpokenForm::text("R&D", "EN-gb", &normalizer), "[R and D]");
    ASSERT_EQ(normalizer.calls.size(), 1u);
    EXPECT_EQ(normalizer.calls[0], std::make_pair(std::string("R and D"), std::string("EN-gb")));

    // The text holds three notations that the English rules would rewrite, so getting it back
    // whole shows that the rules were skipped along with the normaliser.
    for (const char* language : {"de", ""}) {
        EXPECT_EQ(SpokenForm::text("R&D \u2192 1.2.3", language, &normalizer), "R&D \u2192 1.2.3") << language;
    }
    // Still the one call from the English text above.
    EXPECT_EQ(normalizer.calls.size(), 1u);

    // Without a normaliser, and with the engine's, the rules have the last word.
    const std::string rulesMade = SpokenForm::rules("R&D", SpokenForm::english());
    EXPECT_EQ(SpokenForm::text("R&D", "en", nullptr), rulesMade);
    const EngineSpokenFormNormalizer engine;
    EXPECT_EQ(SpokenForm::text("R&D", "en", &engine), rulesMade);
}

// Each input is about 3000 characters of the pieces that the rules look for, repeated so that a
// pattern has many ways to try a match. A SpokenFormPattern that reaches its time or memory limit
// leaves the text alone and logs an error. Several rows expect their text unchanged, so only the
// empty log tells a finished run from one that gave up.
TEST(SpokenForm, LongPartsReturnWithinTheLimits) {
    const std::string dots(3000, '.');
    std::string urlLike = "https://";
    while (urlLike.size() < 2990) urlLike += "a1-b.";
    urlLike += "com/";
    // The last name is "a.b", which loses its short extension and leaves "a".
    std::string urlPath = "x";
    while (urlPath.size() < 3000) urlPath += "/a.b";
    // No slash follows, so there is no path to drop and the text stays.
    std::string hosts;
    while (hosts.size() < 3000) hosts += "a.";
    // The closing round brackets are three fewer than the opening ones, which makes room for
    // "a/b": 1000 + 500 + 3 + 500 + 997 = 3000.
    std::string brackets = std::string(1000, '(') + std::string(500, '[') + "a/b" + std::string(500, ']') +
                           std::string(997, ')');
    std::string underscores;
    while (underscores.size() < 3000) underscores += "a_";
    std::string spaced = underscores;
    // Stops before the last character: the final underscore has no letter after it and is expected
    // to stay.
    for (std::size_t i = 0; i + 1 < spaced.size(); ++i) {
        if (spaced[i] == '_') spaced[i] = ' ';
    }

    struct Row {
        const char* name;
        std::string text;
        std::string spoken;
    };
    // Far more than four parts, so this is not read as a version.
    std::string versions;
    while (versions.size() < 3000) versions += "1.";
    const std::string spaces(3000, ' ');
    const std::string slashes(3000, '/');
    for (const Row& row : {Row{"dots", dots, dots}, Row{"dotted numbers", versions, versions},
                           Row{"spaces", spaces, spaces}, Row{"slashes", slashes, slashes},
                           Row{"address", urlLike + "x", urlLike.substr(8, urlLike.size() - 9)},
                           Row{"path", urlPath, "a"},
                           Row{"hosts without a path", hosts, hosts},
                           Row{"nested brackets", brackets,
                               std::string(1000, '(') + std::string(500, '[') + "a slash b" + std::string(500, ']') +
                                   std::string(997, ')')},
                           Row{"identifier", underscores, spaced}}) {
        // A new capture for each row, so that a line logged by one is not counted against the
        // next.
        const LogCapture log;
        EXPECT_EQ(SpokenForm::text(row.text, "en", nullptr), row.spoken) << row.name;
        // The message is built only when the check fails, so front() is not reached on an empty
        // log.
        EXPECT_TRUE(log.lines().empty()) << row.name << ": " << log.lines().front().message;
    }
}

TEST(SpokenForm, CallsOnManyThreadsGiveWhatOneGives) {
    // One sentence that brings many rules into play, some on the same piece: the path is cut to
    // "start_all" and then its underscore becomes a space.
    const std::string written = "See https://www.example.com/a. Run ~/bin/start_all.sh on host:8080 \u2192 v1.2.3, 5 MB/s & R&D.";
    const std::string spoken = SpokenForm::text(written, "en", nullptr);
    EXPECT_EQ(spoken, "See www.example.com. Run start all on host port 8080 to 1 point 2 point 3, 5 megabytes per second "
                      "and R and D.");
    // Sized before the threads start and not resized after, so each thread can write its own slot
    // without a lock.
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < results.size(); ++t) {
        // The index is captured by value because the loop goes on changing it. The rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                const std::string made = SpokenForm::text(written, "en", nullptr);
                // Only a differing text is stored, and it is compared after the join, so a failure
                // prints what the thread got.
                if (made != spoken) results[t] = made;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const std::string& result : results) EXPECT_EQ(result, "");
}

}  // namespace SpokenFormTests
}  // namespace auren
