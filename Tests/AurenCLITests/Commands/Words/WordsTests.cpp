/*
 * Runs the built tool's words commands on a list kept in a scratch folder. Each call is a process
 * of its own, so what one call adds reaches the next only through words.json, and the order of
 * calls within a test matters. The tests check the exit status, both output streams and the list
 * that is left: status 64 means the arguments were refused as wrong usage, and 1 means that at
 * least part of the request could not be done, even if the rest was. The last test starts many
 * writers on one list at the same time.
 */
#include "AurenCLI/Commands/Words/Words.hpp"

#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Support/StorageTestSupport.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace WordsTests {

namespace fs = std::filesystem;
using testsupport::linesOf;
using testsupport::ToolRun;

// A scratch support folder and `murmel words` run on it.
struct WordsHome {
    // The list lives on disk in this folder and not in the struct, so the tests can hold a const
    // WordsHome while its list changes.
    testsupport::TemporaryFolder folder;

    // Must name the same Support folder as AUREN_SUPPORT_DIR below, or state() would look at a
    // file the tool does not write.
    fs::path list() const { return folder / "Support" / "words.json"; }

    // All four locations point into the scratch folder, so the word list of the user running the
    // tests is neither read nor changed.
    std::map<std::string, std::string> environment() const {
        return {{"AUREN_SUPPORT_DIR", (folder / "Support").string()},
                {"XDG_DATA_HOME", (folder / "data").string()},
                {"XDG_CACHE_HOME", (folder / "cache").string()},
                {"HOME", (folder / "home").string()}};
    }

    // The arguments are taken by value because "words" is put in front of them: {"list"} runs
    // murmel words list. The input becomes the tool's standard input.
    ToolRun words(std::vector<std::string> arguments, const std::string& input = "") const {
        arguments.insert(arguments.begin(), "words");
        return testsupport::runMurmel(arguments, environment(), input);
    }

    // The list file's bytes and inode; none while there is no file.
    std::optional<std::pair<std::string, ino_t>> state() const {
        // The inode is kept beside the bytes because a list saved as a new file and renamed over
        // the old one has another inode even when its content is equal. Comparing two states
        // therefore also notices a needless rewrite.
        struct stat status {};
        if (::lstat(list().c_str(), &status) != 0) return std::nullopt;
        return std::make_pair(testsupport::readFile(list()), status.st_ino);
    }

    // Asks the tool itself, one term a line, so the result is what a new process reads back from
    // disk.
    std::vector<std::string> terms() const { return linesOf(words({"list"}).out); }
};

// The first spelling given is the one kept. Both messages name it as listed, "Velora", and not as
// typed, and a term that is already there does not make the command fail.
TEST(WordsAdd, OneTermInThreeCasesIsAddedOnceAndTheOthersAreAlreadyListed) {
    const WordsHome home;
    const ToolRun run = home.words({"add", "Velora", "velora", "VELORA"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Added: Velora.\nThe word list has 1 term.\n");
    EXPECT_EQ(run.err, "Already in the word list: Velora\nAlready in the word list: Velora\n");
    EXPECT_EQ(home.terms(), (std::vector<std::string>{"Velora"}));
}

TEST(WordsValidation, EachRefusalIsAUsageErrorThatLeavesTheListUntouched) {
    const WordsHome home;
    // The list needs this entry first: with Velora and "velour" present, the heard-as cases below
    // are refused for their arguments and not because the term is unknown.
    ASSERT_EQ(home.words({"add", "Velora", "--heard-as", "velour"}).status, 0);
    const auto before = home.state();
    ASSERT_TRUE(before.has_value());
    // An argument counts only after cleaning, so blanks, a tab with a line end, or " , ," amount
    // to nothing given. The oversized input is 1,048,577 bytes, one more than 1 MB (1024 * 1024).
    // The byte E9 opens a three-byte sequence in UTF-8, and no continuation byte follows it here.
    // In C++ a \x escape takes in every hex digit after it, so the letter that follows must not be
    // one of a to f.
    const struct {
        std::vector<std::string> arguments;
        std::string message;
        std::string input;
    } cases[] = {
        {{"add"}, "Give at least one term.", ""},
        {{"add", " ", "\t\n"}, "Give at least one term.", ""},
        {{"remove", ""}, "Give at least one term.", ""},
        {{"add", "Brightwater Labs", "Quorvex", "--heard-as", "bright water"}, "--heard-as goes with one term.", ""},
        {{"add", "Brightwater Labs", "--heard-as", " , ,"}, "--heard-as needs a word.", ""},
        {{"heard-as", "--remove", "flora"}, "Name the term to change.", ""},
        {{"heard-as", "   "}, "Give a term.", ""},
        {{"heard-as", "Velora", "--add", ",", "--remove", "velour"}, "--add and --remove need a word.", ""},
        {{"heard-as", "Velora", "--add", "vellum", "--remove", " "}, "--add and --remove need a word.", ""},
        {{"import", "-"}, "Standard input is larger than 1 MB.", std::string(1'048'577, '\n')},
        // Typed text that is not UTF-8 is refused before it reaches the list.
        {{"add", "Quorvex", "caf\xE9"}, "<terms> must be UTF-8 text.", ""},
        {{"add", "Quorvex", "--heard-as", "qu\xE9rk"}, "--heard-as must be UTF-8 text.", ""},
        {{"remove", "caf\xE9"}, "<terms> must be UTF-8 text.", ""},
        {{"heard-as", "caf\xE9"}, "<term> must be UTF-8 text.", ""},
        {{"heard-as", "Velora", "--add", "v\xE9lour"}, "--add must be UTF-8 text.", ""},
        {{"heard-as", "Velora", "--remove", "v\xE9lour"}, "--remove must be UTF-8 text.", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front() + " " + c.message);
        const ToolRun run = home.words(c.arguments, c.input);
        EXPECT_EQ(run.status, 64) << run.err;
        // The usage line has to belong to the subcommand that was called, so the start of the text
        // is compared up to that name and the rest of the usage is left open.
        EXPECT_TRUE(run.err.starts_with("Error: " + c.message + "\nUsage: murmel words " + c.arguments.front()))
            << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(home.state(), before);
    }
    // One term and an argument that cleans to nothing go with --heard-as.
    const ToolRun passes = home.words({"add", "Quorvex", " ", "--heard-as", "quarks"});
    EXPECT_EQ(passes.status, 0) << passes.err;
}

TEST(WordsRemove, AListedTermGoesAndAnUnlistedOneEndsWithFailure) {
    const WordsHome home;
    // Outer blanks go and an inner run of blanks and tabs becomes one space, so "  Brightwater \t
    // Labs " is stored as "Brightwater Labs".
    ASSERT_EQ(home.words({"add", "  Brightwater \t Labs ", "Velora"}).status, 0);
    EXPECT_EQ(home.terms(), (std::vector<std::string>{"Brightwater Labs", "Velora"}));
    // A request that can be met in part is met in part: the listed term is removed, found without
    // regard to case and reported in its listed spelling, and the unlisted one still turns the
    // status to 1.
    const ToolRun run = home.words({"remove", "brightwater labs", "Quorvex"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "Removed: Brightwater Labs.\nThe word list has 1 term.\n");
    EXPECT_EQ(run.err, "Not in the word list: Quorvex\n");
    EXPECT_EQ(home.terms(), (std::vector<std::string>{"Velora"}));
}

TEST(WordsList, TheJSONIsAnArrayOfEntriesWithHeardAsOnlyWhenThereIsSome) {
    const WordsHome home;
    // Starts without any list file: a missing list reads as an empty one and is not an error.
    const ToolRun none = home.words({"list", "--json"});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "[]\n");
    EXPECT_FALSE(fs::exists(home.list())) << "reading creates no list";
    EXPECT_EQ(home.words({"list"}).out, "");

    ASSERT_EQ(home.words({"add", "Velora", "--heard-as", "velour,valor"}).status, 0);
    ASSERT_EQ(home.words({"add", "Brightwater Labs"}).status, 0);
    const ToolRun listed = home.words({"list", "--json"});
    EXPECT_EQ(listed.status, 0);
    const auto entries = nlohmann::json::parse(listed.out);
    ASSERT_EQ(entries.size(), 2u);
    std::vector<std::string> keys;
    // nlohmann::json keeps object keys sorted, so the expected names are in alphabetical order
    // whatever order the tool wrote them in.
    for (const auto& item : entries[0].items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"addedAt", "heardAs", "source", "text"}));
    EXPECT_EQ(entries[0].at("heardAs"), nlohmann::json::parse(R"(["velour", "valor"])"));
    EXPECT_EQ(entries[0].at("source"), "user");
    // An entry without phrases has no heardAs key at all, not an empty array, so a reader must
    // allow for its absence.
    EXPECT_FALSE(entries[1].contains("heardAs"));
    EXPECT_EQ(entries[1].at("text"), "Brightwater Labs");
    EXPECT_EQ(home.words({"list"}).out, "Velora\nBrightwater Labs\n");
}

TEST(WordsImport, StandardInputIsTakenUpToItsCapAndMustBeUTF8) {
    const WordsHome home;
    // Exactly the cap: two terms and blank lines.
    std::string full = "Velora\n  \n Brightwater   Labs\n";
    // The text so far is 30 bytes, so 1,048,546 line ends are added to reach exactly 1,048,576.
    // Together with the refusal of one byte more in the validation test, this fixes the limit as
    // inclusive.
    full.append(1'048'576 - full.size(), '\n');
    const ToolRun accepted = home.words({"import", "-"}, full);
    EXPECT_EQ(accepted.status, 0) << accepted.err;
    EXPECT_EQ(accepted.out, "Added: Velora, Brightwater Labs.\nThe word list has 2 terms.\n");

    const auto before = home.state();
    const ToolRun latin1 = home.words({"import", "-"}, "caf\xE9\n");
    // Bad content on standard input gives status 1, unlike text typed as an argument, which is a
    // usage error with status 64. The whole input is refused and the list keeps its bytes and its
    // inode.
    EXPECT_EQ(latin1.status, 1);
    EXPECT_EQ(latin1.err, "Error: Standard input is not UTF-8 text.\n");
    EXPECT_EQ(home.state(), before);

    // A file named with ~ is read in the home folder.
    fs::create_directories(home.folder / "home");
    testsupport::writeFile(home.folder / "home" / "terms.txt", "Quorvex\nvelora\n");
    const ToolRun file = home.words({"import", "~/terms.txt"});
    EXPECT_EQ(file.status, 0) << file.err;
    // Two terms were listed before, so one new term makes three; "velora" matches the listed
    // Velora and is only reported.
    EXPECT_EQ(file.out, "Added: Quorvex.\nThe word list has 3 terms.\n");
    EXPECT_EQ(file.err, "Already in the word list: Velora\n");
}

TEST(WordsImport, TermsPastTheCapAreRefusedInOneLine) {
    const WordsHome home;
    std::string terms;
    // 1200 distinct terms against a limit of 1000 leave 200 over. They are counted in one message
    // instead of being named line by line.
    for (int index = 0; index < 1200; ++index) terms += "Term" + std::to_string(index) + "\n";
    const ToolRun run = home.words({"import", "-"}, terms);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Not added: 200 terms, as the word list is full (1000 terms).\n");
    // Only the last line is compared, since the output before it names the added terms. The status
    // is 1 although 1000 terms were stored.
    EXPECT_EQ(linesOf(run.out).back(), "The word list has 1000 terms; the recognizer gets the first 100.");
    EXPECT_EQ(home.terms().size(), 1000u);
}

TEST(WordsHeardAs, ChangesAreMadeAdditionsFirstAndShownInTheListedCase) {
    const WordsHome home;
    const ToolRun none = home.words({"heard-as"});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.err, "No term has often-heard-as phrases.\n");

    ASSERT_EQ(home.words({"add", "Velora", "--heard-as", "velour,valor,flora"}).status, 0);
    // Adding first gives four phrases, velour, valor, flora, vellum; removing flora then leaves
    // three. The output shows the list after each step, which is how the order can be checked.
    const ToolRun changed = home.words({"heard-as", "velora", "--add", "vellum", "--remove", "flora"});
    EXPECT_EQ(changed.status, 0) << changed.err;
    EXPECT_EQ(changed.out,
              "Velora is often heard as: velour, valor, flora, vellum.\nRemoved: flora.\n"
              "Velora is often heard as: velour, valor, vellum.\n");
    EXPECT_EQ(home.words({"heard-as", "VELORA"}).out, "Velora: velour, valor, vellum\n");

    // The phrase went in the step before, so removing it again fails with status 1 and names it.
    const ToolRun notListed = home.words({"heard-as", "Velora", "--remove", "flora"});
    EXPECT_EQ(notListed.status, 1);
    EXPECT_EQ(notListed.err, "Velora is not listed as heard as: flora\n");
    // heard-as does not create a term: a phrase for an unlisted one is refused, and the message
    // gives the command that would add both.
    const ToolRun unknown = home.words({"heard-as", "Quorvex", "--add", "quarks"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err,
              "Not in the word list: Quorvex. Add it first: murmel words add \"Quorvex\" --heard-as \u2026\n");
}

// Each writer has to read the list, add its term and save it. If two did so without waiting for
// each other, the later save would drop the earlier term and fewer than 20 would remain.
TEST(WordsAdd, TwentyWritersAtOnceLoseNoTerm) {
    const WordsHome home;
    std::vector<std::unique_ptr<testsupport::ToolProcess>> writers;
    // All processes are started before any is waited for; finishing each one inside this loop
    // would run them one after another and test nothing about overlap.
    for (int index = 0; index < 20; ++index) {
        writers.push_back(std::make_unique<testsupport::ToolProcess>(
            testsupport::murmelPath(), std::vector<std::string>{"words", "add", "Term" + std::to_string(index)},
            home.environment()));
        writers.back()->closeInput();
    }
    for (auto& writer : writers) {
        const int status = writer->finish();
        // WEXITSTATUS means something only after a normal exit, so WIFEXITED is asked first.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << writer->error();
    }
    const auto terms = home.terms();
    EXPECT_EQ(terms.size(), 20u);
    // The order of the terms depends on which process came first, so each is looked up by itself.
    // With the count of exactly 20, finding all 20 also rules out duplicates.
    for (int index = 0; index < 20; ++index) {
        EXPECT_NE(std::find(terms.begin(), terms.end(), "Term" + std::to_string(index)), terms.end()) << index;
    }
}

}  // namespace WordsTests
}  // namespace auren
