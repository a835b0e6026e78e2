/*
 * Runs the verbs behind the word list commands on a store in a temporary folder and compares whole
 * reports: output lines, error lines and exit code. What goes wrong with a single term or phrase
 * becomes an error line in the report, whereas an unreadable file or store ends the verb with a
 * thrown error, caught here through errorOf. The fixture gives each test an empty list, and tests
 * build on the state their earlier calls left, so the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/UserStores/WordListCommand.hpp"
#include "Support/StorageTestSupport.hpp"
#include "WordListStoreTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {

namespace WordListCommand {
// Readable reports in test failures.
inline void PrintTo(const Report& report, std::ostream* out) {
    *out << "output:";
    // googletest finds this overload by argument-dependent lookup, so it has to stay in the
    // namespace of Report.
    for (const auto& line : report.output) *out << "\n  " << line;
    *out << "\nerrors:";
    for (const auto& line : report.errors) *out << "\n  " << line;
    *out << "\nexit " << report.exitCode;
}
}  // namespace WordListCommand

namespace WordListCommandTests {

using namespace auren::testsupport;
using Report = WordListCommand::Report;
using Strings = std::vector<std::string>;

// One ending serves every refused phrase, whatever the actual reason: below, KUBERNETES is refused
// as the term itself and "..." for having no letter, with the same words.
const std::string refusedTail = " (the term itself, longer than 100 characters, without a letter, or past 20 phrases).";

class WordListCommandTest : public ::testing::Test {
protected:
    WordListCommandTest() : store(folder / "words.json", testEnv()) {}

    // Fixes the source and the day, so that a test states only terms and phrases.
    Report add(const Strings& terms, const Strings& heardAs = {}) {
        return WordListCommand::add(terms, heardAs, store, WordListSource::user, listDay);
    }

    // Adds everything in a single update, so filling the list costs one write instead of one for
    // each term. The terms run from "term 0" to "term 999" for a count of 1000, which is why "TERM
    // 5" counts as a duplicate later.
    void fill(int count) {
        store.update([&](WordList& list) {
            for (int i = 0; i < count; ++i) list.add("term " + std::to_string(i), WordListSource::user, listDay);
        });
    }

    std::filesystem::path importFile(const std::string& name, const std::string& bytes) {
        const auto path = folder / name;
        writeFile(path, bytes);
        return path;
    }

    // The store's path is built from folder, and members are initialized in the order of
    // declaration, so folder has to stay first.
    TemporaryFolder folder;
    WordListStore store;
};

TEST_F(WordListCommandTest, TheCountLineSaysHowManyTermsTheRecognizerGets) {
    struct Case {
        int terms;
        std::string line;
    };
    // The limits are the point here: one term takes the singular, and the note on the recognizer
    // starts at 101, not at 100.
    const std::vector<Case> cases{
        {0, "The word list has 0 terms."},
        {1, "The word list has 1 term."},
        {2, "The word list has 2 terms."},
        {100, "The word list has 100 terms."},
        {101, "The word list has 101 terms; the recognizer gets the first 100."},
        {150, "The word list has 150 terms; the recognizer gets the first 100."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.terms);
        TemporaryFolder other;
        const WordListStore fresh(other / "words.json", testEnv());
        fresh.update([&](WordList& list) {
            for (int i = 0; i < c.terms; ++i) list.add("term " + std::to_string(i), WordListSource::user, listDay);
        });
        // Removing an unlisted term leaves the list alone but still prints the count line. Only
        // the output is compared, as the report also carries an error for "missing".
        EXPECT_EQ(WordListCommand::remove({"missing"}, fresh).output, Strings{c.line});
    }
    EXPECT_EQ(add({"Quinoa"}), (Report{{"Added: Quinoa.", "The word list has 1 term."}, {}, 0}));
}

TEST_F(WordListCommandTest, AddReportsEveryOutcomeInTheOrderGiven) {
    add({"Quinoa"});
    const std::string longTerm(101, 'x');
    // Spaces are trimmed and collapsed, the duplicate is named in its stored spelling, and blank
    // terms vanish without a message. The exit code 1 comes from the term of 101 characters; a
    // duplicate alone gives 0, as the next check shows.
    EXPECT_EQ(add({"  Kubernetes   cluster ", "quinoa", longTerm, "   ", "", "Murmel"}),
              (Report{{"Added: Kubernetes cluster, Murmel.", "The word list has 3 terms."},
                      {"Already in the word list: Quinoa", "Not added: a term longer than 100 characters."},
                      1}));
    EXPECT_EQ(WordListCommand::list(store), (Strings{"Quinoa", "Kubernetes cluster", "Murmel"}));

    // A duplicate alone changes nothing and is not a failure.
    const std::string bytes = readFile(store.url());
    EXPECT_EQ(add({"QUINOA"}), (Report{{"The word list has 3 terms."}, {"Already in the word list: Quinoa"}, 0}));
    EXPECT_EQ(readFile(store.url()), bytes);

    // Nothing but blanks: only the count line.
    EXPECT_EQ(add({" ", ""}), (Report{{"The word list has 3 terms."}, {}, 0}));
}

TEST_F(WordListCommandTest, AFullListRefusesTheNewTermsInOneLineButStillNamesDuplicates) {
    fill(1000);
    const std::string tooLong(101, 'x');
    // Refusals of one kind share a line, which stands where the first of them came up: in the
    // second case the full list is reported before "term 5", since "new one" precedes it. A single
    // refused term gets the wording without a number.
    const struct {
        std::vector<std::string> terms;
        std::vector<std::string> errors;
    } cases[] = {
        {{"new one"}, {"Not added: the word list is full (1000 terms)."}},
        {{"new one", "TERM 5", "new two"},
         {"Not added: 2 terms, as the word list is full (1000 terms).", "Already in the word list: term 5"}},
        {{tooLong, "new one", tooLong, "new two", "new three"},
         {"Not added: 2 terms, each longer than 100 characters.",
          "Not added: 3 terms, as the word list is full (1000 terms)."}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(add(c.terms),
                  (Report{{"The word list has 1000 terms; the recognizer gets the first 100."}, c.errors, 1}))
            << c.terms.size();
    }
}

TEST_F(WordListCommandTest, HeardAsPhrasesGoToNewAndListedTermsAlike) {
    add({"Kubernetes"});
    // Each phrase is judged per term. Of the four, Kubernetes takes two, because KUBERNETES is the
    // term itself, while Quinoa takes three; "..." fails for both, and these refusals make the
    // exit code 1.
    EXPECT_EQ(add({"kubernetes", "Quinoa"}, {"cube so", "keen wa", "KUBERNETES", "..."}),
              (Report{{"Added: Quinoa.", "The word list has 2 terms.",
                       "Kubernetes is often heard as: cube so, keen wa.",
                       "Quinoa is often heard as: cube so, keen wa, KUBERNETES."},
                      {"Already in the word list: Kubernetes", "Not added for Kubernetes: KUBERNETES" + refusedTail,
                       "Not added for Kubernetes: ..." + refusedTail, "Not added for Quinoa: ..." + refusedTail},
                      1}));
    // Phrases are compared without regard to case, so "Keen Wa" is a duplicate of "keen wa"; like
    // a duplicate term it is reported but leaves the exit code at 0.
    EXPECT_EQ(add({"Quinoa"}, {"Keen Wa"}),
              (Report{{"The word list has 2 terms.", "Quinoa is often heard as: cube so, keen wa, KUBERNETES."},
                      {"Already in the word list: Quinoa", "Already listed for Quinoa: Keen Wa"},
                      0}));
}

TEST_F(WordListCommandTest, HeardAsShowsStoredSpellings) {
    // An empty result is a notice among the errors, yet not a failure.
    EXPECT_EQ(WordListCommand::heardAs(std::nullopt, store), (Report{{}, {"No term has often-heard-as phrases."}, 0}));
    add({"Kubernetes", "Quinoa", "Murmel"});
    WordListCommand::changeHeardAs("murmel", {"marmot", "mermaid"}, {}, store);
    WordListCommand::changeHeardAs("KUBERNETES", {"cube so"}, {}, store);

    // The lines follow the order of the list, not that of the changes: Murmel was changed first
    // but comes second. Quinoa has no phrases and is left out.
    EXPECT_EQ(WordListCommand::heardAs(std::nullopt, store),
              (Report{{"Kubernetes: cube so", "Murmel: marmot, mermaid"}, {}, 0}));
    EXPECT_EQ(WordListCommand::heardAs("  MURMEL ", store), (Report{{"Murmel: marmot, mermaid"}, {}, 0}));
    EXPECT_EQ(WordListCommand::heardAs("quinoa", store), (Report{{"Quinoa has no often-heard-as phrases."}, {}, 0}));
    EXPECT_EQ(WordListCommand::heardAs(" no  such ", store), (Report{{}, {"Not in the word list: no such"}, 1}));
    // A term of blanks has nothing left after trimming, so the message shows it as typed: the two
    // blanks follow the space after the colon.
    EXPECT_EQ(WordListCommand::heardAs("  ", store), (Report{{}, {"Not in the word list:   "}, 1}));
}

TEST_F(WordListCommandTest, ChangeHeardAsAddsThenRemoves) {
    add({"Murmel"});
    // Additions come first, so mermaid is added and removed within one call, and the report shows
    // the phrases after each step. The exit code 1 is due to merkel, which was not there to
    // remove.
    EXPECT_EQ(WordListCommand::changeHeardAs("murmel", {"marmot", "mermaid", "Marmot"}, {"mermaid", "merkel"}, store),
              (Report{{"Murmel is often heard as: marmot, mermaid.", "Removed: mermaid.",
                       "Murmel is often heard as: marmot."},
                      {"Already listed for Murmel: Marmot", "Murmel is not listed as heard as: merkel"},
                      1}));
    EXPECT_EQ(WordListCommand::changeHeardAs("Murmel", {}, {"MARMOT"}, store),
              (Report{{"Removed: marmot.", "Murmel has no often-heard-as phrases."}, {}, 0}));
    EXPECT_EQ(WordListCommand::changeHeardAs("Murmel", {"murmel"}, {}, store),
              (Report{{"Murmel has no often-heard-as phrases."}, {"Not added for Murmel: murmel" + refusedTail}, 1}));
}

TEST_F(WordListCommandTest, ChangeHeardAsOfAnUnlistedTermHintsAtAddingItFirst) {
    const Report expected{
        {},
        {"Not in the word list: Quinoa salad. Add it first: murmel words add \"Quinoa salad\" --heard-as \u2026"},
        1};
    // Adding, removing and changing nothing all end in the same hint, which quotes the term with
    // its spaces tidied. None of the three creates the file.
    EXPECT_EQ(WordListCommand::changeHeardAs(" Quinoa  salad", {"keen wa"}, {}, store), expected);
    EXPECT_EQ(WordListCommand::changeHeardAs(" Quinoa  salad", {}, {"keen wa"}, store), expected);
    EXPECT_EQ(WordListCommand::changeHeardAs(" Quinoa  salad", {}, {}, store), expected);
    EXPECT_FALSE(entryExists(store.url()));

    // A listed term with no phrase to change: its phrases, nothing changed.
    add({"Quinoa salad"});
    WordListCommand::changeHeardAs("quinoa salad", {"keen wa"}, {}, store);
    EXPECT_EQ(WordListCommand::changeHeardAs("QUINOA SALAD", {}, {}, store),
              (Report{{"Quinoa salad is often heard as: keen wa."}, {}, 0}));
}

TEST_F(WordListCommandTest, RemoveNamesWhatWasRemovedAndWhatWasNotListed) {
    add({"alpha", "Beta", "gamma"});
    // Removed terms appear in their stored spelling, so BETA is reported as Beta, and one unlisted
    // name does not keep the others from being removed.
    EXPECT_EQ(WordListCommand::remove({"alpha", " missing  term ", "BETA", "  "}, store),
              (Report{{"Removed: alpha, Beta.", "The word list has 1 term."},
                      {"Not in the word list: missing term", "Not in the word list:   "},
                      1}));
    EXPECT_EQ(WordListCommand::list(store), Strings{"gamma"});
}

TEST_F(WordListCommandTest, ImportTakesAtMostOneMegabyte) {
    std::string bytes = "alpha\r\n\r\n   beta    gamma  \n";
    const std::string tail = "\nlast";
    // Blanks fill the gap so that the total is exactly the limit: 28 bytes of head, 1,048,543
    // blanks and 5 bytes of tail. As "last" ends the file, its arrival in the list proves that the
    // final bytes are read.
    bytes.append(static_cast<std::size_t>(WordListCommand::maxImportBytes) - bytes.size() - tail.size(), ' ');
    bytes += tail;
    ASSERT_EQ(bytes.size(), 1'048'576u);
    const auto exact = importFile("exact.txt", bytes);
    EXPECT_EQ(WordListCommand::importFile(exact, store, listDay),
              (Report{{"Added: alpha, beta gamma, last.", "The word list has 3 terms."}, {}, 0}));

    // One byte more is refused as a whole: the list checked below still has just the three terms
    // of the first import.
    const auto over = importFile("over.txt", bytes + "x");
    const auto error = errorOf([&] { WordListCommand::importFile(over, store, listDay); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AurenError::Kind::invalidInput);
    EXPECT_EQ(error->message(), "over.txt is larger than 1 MB.");
    EXPECT_EQ(WordListCommand::list(store), (Strings{"alpha", "beta gamma", "last"}));

    // Importing the same file again adds nothing and is not a failure.
    EXPECT_EQ(WordListCommand::importFile(exact, store, listDay),
              (Report{{"The word list has 3 terms."},
                      {"Already in the word list: alpha", "Already in the word list: beta gamma",
                       "Already in the word list: last"},
                      0}));
}

TEST_F(WordListCommandTest, ImportSplitsLinesAndRefusesWhatIsNotText) {
    const auto mixed =
        importFile("mixed.txt", "one\r\ntwo\rthree\vfour\fsix\u0085seven\u2028eight\u2029nine\n\n \t \n ten  ");
    // CRLF, CR, LF, vertical tab, form feed, U+0085, U+2028 and U+2029 each end a line. Lines that
    // are empty or blank give no term, and "ten" loses the spaces around it.
    EXPECT_EQ(WordListCommand::terms(mixed),
              (Strings{"one", "two", "three", "four", "six", "seven", "eight", "nine", "ten"}));

    const auto empty = importFile("empty.txt", "");
    EXPECT_EQ(WordListCommand::importFile(empty, store, listDay), (Report{{"The word list has 0 terms."}, {}, 0}));

    // The byte 0xff cannot occur in UTF-8. The good first line is not imported either, so no file
    // is created.
    const auto binary = importFile("binary.txt", "alpha\n\xff\xfe\n");
    auto error = errorOf([&] { WordListCommand::importFile(binary, store, listDay); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "binary.txt is not UTF-8 text.");
    EXPECT_FALSE(entryExists(store.url()));

    // 0xc3 opens a two-byte sequence, but "(" cannot continue it. Text that comes from no file
    // passes the name to use in the message.
    error = errorOf([&] { WordListCommand::terms(std::string_view("\xc3("), "Standard input"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "Standard input is not UTF-8 text.");

    const auto missing = folder / "missing.txt";
    error = errorOf([&] { WordListCommand::importFile(missing, store, listDay); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AurenError::Kind::invalidInput);
    EXPECT_EQ(error->message(), "Cannot read " + missing.string() + ": No such file or directory");
}

TEST_F(WordListCommandTest, StoreErrorsEndTheVerbWithoutAReport) {
    writeFile(store.url(), R"({"schemaVersion": 2, "entries": []})");
    // The braced list is built before the loop starts, so all four verbs have run by the time the
    // first error is checked.
    for (const auto& error : {errorOf([&] { add({"alpha"}); }), errorOf([&] { WordListCommand::list(store); }),
                              errorOf([&] { WordListCommand::remove({"alpha"}, store); }),
                              errorOf([&] { WordListCommand::heardAs(std::nullopt, store); })}) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), AurenError::Kind::unavailable);
        EXPECT_EQ(error->message(), "words.json was written by a newer Murmel (schema 2).");
    }
}

}  // namespace WordListCommandTests
}  // namespace auren
