/*
 * Runs the command-line tool's tidy command in child processes and checks its exit status,
 * standard output and standard error. Tests that need real behaviour, including model loading, run
 * murmel itself, while those that need chosen replies, delays or lookup notes run the tidy_probe
 * helper, scripted through environment variables. A TidyHome gives a run its own folders, and
 * successive runs on one TidyHome share what was installed there, so the order of steps inside the
 * install tests matters. The summary and progress wording is also checked by calling Tidy
 * directly, with no process.
 */
#include "AurenCLI/Commands/Tidy/Tidy.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenCore/TextRepair/TidyModel.hpp"
#include "AurenLlamaTests/TinyModelVariants.hpp"
#include "Support/SpawnVectors.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TinyLlamaModel.hpp"
#include "Support/TwoCores.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace TidyTests {

namespace fs = std::filesystem;
using testsupport::linesOf;
using testsupport::readFile;
using testsupport::TemporaryFolder;
using testsupport::writeFile;
using testsupport::ToolRun;

// Compared with the whole of standard error, so a run that ends with it has accepted its input,
// chosen the local model and printed nothing else, not even a loading line.
const std::string noLocalModel = "Cannot tidy with the local model: install it with murmel setup --tidy-model.\n";

// A scratch support folder with no model installed, and the tool run on it.
struct TidyHome {
    // The paths set in environment() lie below this folder but are not created here: a test that
    // puts a file in the home folder first has to create "home".
    TemporaryFolder folder;

    // The map is taken by value and the home's own entries are assigned last, so they replace
    // entries of the same name from the caller, and a script cannot lead a run out of the scratch
    // folder by these variables.
    std::map<std::string, std::string> environment(std::map<std::string, std::string> more = {}) const {
        more["AUREN_SUPPORT_DIR"] = (folder / "Support").string();
        more["AUREN_TIDY_MODELS_DIR"] = "";
        more["XDG_DATA_HOME"] = (folder / "data").string();
        more["XDG_CACHE_HOME"] = (folder / "cache").string();
        more["HOME"] = (folder / "home").string();
        return more;
    }

    // Callers leave out the subcommand: {"--json"} runs as `tidy --json`. Tests that need setup or
    // doctor on the same home call testsupport::runMurmel with environment() instead.
    ToolRun murmel(std::vector<std::string> arguments, const std::string& input) const {
        arguments.insert(arguments.begin(), "tidy");
        return testsupport::runMurmel(arguments, environment(), input);
    }

    // The tool with its scripted tidier (Helpers/tidy_probe.cpp).
    ToolRun probe(std::vector<std::string> arguments, const std::string& input,
                  const std::map<std::string, std::string>& script = {}) const {
        // The script reaches the helper as extra environment variables beside the home's own, so
        // the command line stays the same as a user's.
        arguments.insert(arguments.begin(), "tidy");
        return testsupport::runProgram(testsupport::cliHelper("tidy_probe"), arguments, environment(script), input);
    }
};

// The lines of standard error without the probe's notes of model lookups
// and the model's loading line (TidyEngine's tests look at that).
std::vector<std::string> reported(const std::string& err) {
    // std::erase drops every line equal to the given text and keeps the order of the rest. Only
    // these exact lines go: a loading line with another model's name stays, and a test that counts
    // loading lines has to use linesOf itself.
    std::vector<std::string> lines = linesOf(err);
    std::erase(lines, "(model looked up)");
    std::erase(lines, "Loading Qwen3.5 9B\u2026");
    return lines;
}

// `program tidy <arguments>` with a terminal on standard input.
ToolRun onTerminal(const std::string& program, std::vector<std::string> arguments,
                   const std::map<std::string, std::string>& environment) {
    arguments.insert(arguments.begin(), "tidy");
    // O_NOCTTY keeps the test process from taking this as its controlling terminal, and O_CLOEXEC
    // keeps the original descriptors out of the started program.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The other end can be opened only once it has been granted and unlocked, so these calls come
    // before the open below.
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) throw std::runtime_error("no terminal");
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    int out[2], err[2];
    if (terminal < 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("no terminal or pipes");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 do not carry the close-on-exec flag, so the program starts with just
    // 0, 1 and 2 from here: the terminal as input and a separate pipe for each output.
    posix_spawn_file_actions_adddup2(&actions, terminal, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // Holds the argument and environment arrays that posix_spawn reads, so it has to live until
    // that call has returned.
    const testsupport::SpawnVectors vectors(program, arguments, environment);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so `program` has to be a path. It returns an error number
    // instead of setting errno, and that number is kept so that the descriptors can be closed
    // before the throw.
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, vectors.argv(), vectors.envp());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    ToolRun run;
    if (spawned == 0) {
        char buffer[4096];
        // read returns 0 only once every write end is closed, which is why the parent has closed
        // its own out[1] and err[1] by now. Nothing is ever typed on the master, so a program that
        // tried to read its input would wait here instead of ending.
        for (ssize_t count; (count = ::read(err[0], buffer, sizeof buffer)) > 0;) run.err.append(buffer, count);
        for (ssize_t count; (count = ::read(out[0], buffer, sizeof buffer)) > 0;) run.out.append(buffer, count);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A program ended by a signal has no exit code and is reported as -1, which none of the
        // expected statuses equals.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ::close(out[0]);
    ::close(err[0]);
    ::close(terminal);
    ::close(master);
    if (spawned != 0) throw std::runtime_error("cannot start " + program);
    return run;
}

std::string utf16LittleEndianWithMark(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// Words of five bytes up to exactly `size` bytes.
std::string wordsOfSize(std::size_t size) {
    // Whole words are added while five more bytes fit, and the rest is filled with x. 1,000,001
    // bytes are 200,000 words and one x; 1,000,000 bytes are 200,000 words with no filling, ending
    // in a space.
    std::string text;
    while (text.size() + 5 <= size) text += "word ";
    text.append(size - text.size(), 'x');
    return text;
}

// The home has no model, so accepted input would end with status 1 and noLocalModel, as in the
// next test. Status 64 with a usage text therefore shows that the input was refused first.
TEST(TidyInput, RefusedInputEndsWithTheUsageStatusBeforeAnyModel) {
    const TidyHome home;
    // The limit is 1,000,000 bytes, not 1,048,576: 1,000,001 bytes are refused here and exactly
    // 1,000,000 are accepted in the next test.
    const std::string tooLarge = "The text is larger than 1 MB.";
    // One message covers no bytes, only blanks and undecodable bytes. In the Latin-1 case, E9
    // opens a three-byte UTF-8 sequence but a space follows, so the text is not valid UTF-8.
    const std::string empty = "The text is empty or is not UTF-8.";
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string input;
        std::string message;
    } cases[] = {
        {"one byte over the limit", {}, wordsOfSize(1'000'001), tooLarge},
        {"one byte over the limit, from a hyphen", {"-"}, wordsOfSize(1'000'001), tooLarge},
        {"nothing", {}, "", empty},
        {"spaces and line breaks", {"-"}, "  \n\t \r\n ", empty},
        {"Latin-1 without a mark", {}, "caf\xE9 cr\xE8me", empty},
        {"a mark and only blanks", {}, utf16LittleEndianWithMark(u" \n "), empty},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = home.murmel(c.arguments, c.input);
        EXPECT_EQ(run.status, 64) << run.err;
        // Only the beginning is compared, since the usage text goes on after it.
        EXPECT_TRUE(run.err.starts_with("Error: " + c.message + "\nUsage: murmel tidy")) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // A file is read the same way as standard input, and no further than
    // one byte past the limit.
    writeFile(home.folder / "large.txt", wordsOfSize(3'000'000));
    const ToolRun file = home.murmel({(home.folder / "large.txt").string()}, "");
    EXPECT_EQ(file.status, 64) << file.err;
    EXPECT_TRUE(file.err.starts_with("Error: " + tooLarge + "\n")) << file.err;
}

TEST(TidyInput, AcceptedInputGoesOnToTheModel) {
    const TidyHome home;
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string input;
    } cases[] = {
        {"exactly the limit", {}, wordsOfSize(1'000'000)},
        {"a hyphen", {"-"}, "so we ship it on friday"},
        {"UTF-16 with a mark", {}, utf16LittleEndianWithMark(u"caf\u00E9 cr\u00E8me\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing is installed: the input passed every check.
        const ToolRun run = home.murmel(c.arguments, c.input);
        EXPECT_EQ(run.status, 1);
        // The whole of standard error is compared, so a usage text or a further warning would fail
        // the test as well.
        EXPECT_EQ(run.err, noLocalModel);
        EXPECT_EQ(run.out, "");
    }
    // A file in the home folder, named with ~.
    fs::create_directories(home.folder / "home");
    writeFile(home.folder / "home" / "dictated.txt", "so we ship it on friday");
    // Reaching the missing-model message, and not "Cannot open", shows that ~ was resolved against
    // the HOME that the test set.
    const ToolRun tilde = home.murmel({"~/dictated.txt"}, "");
    EXPECT_EQ(tilde.status, 1);
    EXPECT_EQ(tilde.err, noLocalModel);

    // A file that cannot be opened is the system's error.
    const ToolRun missing = home.murmel({(home.folder / "missing.txt").string()}, "");
    // A file that cannot be opened gives status 1 without a usage text, unlike refused input,
    // which gives 64.
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err,
              "Error: Cannot open " + (home.folder / "missing.txt").string() + ": No such file or directory.\n");
    EXPECT_EQ(missing.out, "");
}

TEST(TidyInput, ATerminalIsRefusedBeforeAnyModelIsLookedUp) {
    const TidyHome home;
    // No argument and a lone hyphen both mean standard input, so both have to be refused. The
    // trace below tells them apart by their argument count, 0 or 1.
    for (const auto& arguments : {std::vector<std::string>{}, std::vector<std::string>{"-"}}) {
        SCOPED_TRACE(arguments.size());
        // The probe is used instead of murmel because it notes each model lookup on standard
        // error, which is what makes the missing note below worth checking.
        const ToolRun run = onTerminal(testsupport::cliHelper("tidy_probe"), arguments, home.environment());
        EXPECT_EQ(run.status, 64) << run.err;
        EXPECT_TRUE(run.err.starts_with("Error: Give a file, or pipe the text on standard input.\n")) << run.err;
        EXPECT_EQ(run.err.find("(model looked up)"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST(TidyInput, TheTidierGetsTheDecodedTextWithLineFeedsAndItsEdgesKept) {
    const TidyHome home;
    const struct {
        const char* name;
        std::string input;
        std::string text;
    } cases[] = {
        {"CR LF", "  so we ship it.\r\non friday\r\n", "  so we ship it.\non friday\n"},
        {"lone CR", "one\rtwo", "one\ntwo"},
        {"UTF-16 with CR LF", utf16LittleEndianWithMark(u"caf\u00E9\r\ncr\u00E8me"), "caf\u00E9\ncr\u00E8me"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The scripted model echoes each part as it was asked.
        const ToolRun run = home.probe({"--json"}, c.input);
        ASSERT_EQ(run.status, 0) << run.err;
        const auto document = nlohmann::json::parse(run.out);
        // Joining each part's original and separator gives back what the parts were cut from, so a
        // carriage return left anywhere, even between parts, shows up here.
        std::string asked;
        for (const auto& part : document.at("parts")) {
            asked += part.at("original").get<std::string>() + part.at("separator").get<std::string>();
        }
        EXPECT_EQ(asked.find('\r'), std::string::npos) << asked;
        // As the replies are echoes, the final text equals the decoded input. CR LF becomes one
        // line feed and not two, a lone CR becomes one too, and the two leading spaces and the
        // last line break of the first case survive.
        EXPECT_EQ(document.at("text"), c.text);
    }
}

// Three short paragraphs that a tidier of four-word parts takes one by one.
const std::string threeParts = "Alpha beta gamma delta.\n\nEpsilon zeta eta theta.\n\nIota kappa lambda mu.";

TEST(TidyReport, APartThatTookTooLongIsNamedAndTheRestIsStillTidied) {
    const TidyHome home;
    // Each paragraph has four words, so a limit of four makes three parts, and the replies are
    // used in order, one a part. The second one hangs past the 2000 ms limit, while the first and
    // third are echoed.
    const ToolRun run = home.probe({}, threeParts,
                                   {{"TIDY_PROBE_PART_WORDS", "4"},
                                    {"TIDY_PROBE_TIMEOUT_MS", "2000"},
                                    {"TIDY_PROBE_REPLIES", R"(["=echo", "=hang", "=echo"])"}});
    // One part left as it was does not fail the run, as others were tidied; the next test has the
    // case where none was.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, threeParts + "\n");
    // The order is part of the check: all progress lines come first, then the note on part 2, then
    // the summary. The time-out is thus reported after part 3 has been started, not when it
    // happens.
    EXPECT_EQ(reported(run.err), (std::vector<std::string>{
                                     "Tidying part 1 of 3\u2026",
                                     "Tidying part 2 of 3\u2026",
                                     "Tidying part 3 of 3\u2026",
                                     "Part 2 of 3 is left as it was: the model took too long.",
                                     "No words changed; only punctuation, capitals and line breaks.",
                                 }));
}

TEST(TidyReport, WhenEveryPartKeptItsTextTheResultIsPrintedThenNothingWasTidied) {
    const TidyHome home;
    const std::map<std::string, std::string> script{{"TIDY_PROBE_PART_WORDS", "4"},
                                                    {"TIDY_PROBE_REPLIES", R"(["", "", ""])"}};
    const std::vector<std::string> kept{
        "Part 1 of 3 is left as it was: the model gave no text.",
        "Part 2 of 3 is left as it was: the model gave no text.",
        "Part 3 of 3 is left as it was: the model gave no text.",
        "Nothing was tidied.",
    };

    const ToolRun text = home.probe({}, threeParts, script);
    // The text is still printed in full, so only the status and standard error tell a caller that
    // nothing was tidied.
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.out, threeParts + "\n");
    std::vector<std::string> lines = reported(text.err);
    // Three progress lines, three notes on kept parts and the closing line make seven. This has to
    // stop the test on failure, because the next line skips the first three.
    ASSERT_EQ(lines.size(), 7u) << text.err;
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()), kept);

    const ToolRun json = home.probe({"--json"}, threeParts, script);
    EXPECT_EQ(json.status, 1);
    const auto document = nlohmann::json::parse(json.out);
    EXPECT_EQ(document.at("text"), threeParts);
    EXPECT_EQ(document.at("changes"), nlohmann::json::array());
    ASSERT_EQ(document.at("parts").size(), 3u);
    // The JSON gives the bare reason, without the "Part 1 of 3 is left as it was" that standard
    // error puts before it.
    for (const auto& part : document.at("parts")) EXPECT_EQ(part.at("kept"), "the model gave no text");
    EXPECT_EQ(reported(json.err).back(), "Nothing was tidied.");
}

TEST(TidyReport, OnePartTidiedShowsNoProgressAndSummarisesItsChanges) {
    const TidyHome home;
    const ToolRun run = home.probe({"--json"}, "so um we ship it on friday",
                                   {{"TIDY_PROBE_REPLIES", R"(["So we ship it on Friday."])"}});
    EXPECT_EQ(run.status, 0) << run.err;
    // The summary is the only line left, so a single part gives no progress line. Only "um" counts
    // as a change: the capitals in "So" and "Friday" and the full stop do not.
    EXPECT_EQ(reported(run.err), (std::vector<std::string>{
                                     "Words changed in 1 place: 1 removed, 0 places with words added. Use --json "
                                     "to see them.",
                                 }));
    const auto document = nlohmann::json::parse(run.out);
    std::vector<std::string> keys;
    for (const auto& item : document.items()) keys.push_back(item.key());
    // nlohmann::json keeps object keys sorted, so this list is alphabetical whatever order the
    // tool wrote them in. It fails on a missing key and on an additional one.
    EXPECT_EQ(keys, (std::vector<std::string>{"changes", "engine", "parts", "text"}));
    EXPECT_EQ(document.at("engine"), "apple");
    EXPECT_EQ(document.at("text"), "So we ship it on Friday.");
    ASSERT_EQ(document.at("parts").size(), 1u);
    EXPECT_FALSE(document.at("parts")[0].contains("kept"));
    // The location counts in the tidied text: "um" stood right after "So", at 2, and the length 0
    // says that nothing was put in its place.
    EXPECT_EQ(document.at("changes"),
              nlohmann::json::parse(R"([{"length": 0, "location": 2, "removed": "um"}])"));
}

// A change holds its location, the length of the new text and the removed words, in that order.
// Removals are counted in words, additions in places with a length above 0. For the two
// replacements, "teh" is one word and "form to" two, which makes 3 removed, and the lengths 3 and
// 5 make 2 places.
TEST(TidyReport, TheChangeSummaryCountsRemovedWordsAndPlacesWithWordsAdded) {
    using Change = WordChanges::Change;
    const struct {
        const char* name;
        std::vector<Change> changes;
        std::string summary;
    } cases[] = {
        {"none", {}, "No words changed; only punctuation, capitals and line breaks."},
        {"one removal", {{4, 0, "um"}},
         "Words changed in 1 place: 1 removed, 0 places with words added. Use --json to see them."},
        {"two words out, one word in", {{0, 0, "you know"}, {9, 4, ""}},
         "Words changed in 2 places: 2 removed, 1 place with words added. Use --json to see them."},
        {"two replacements", {{0, 3, "teh"}, {8, 5, "form to"}},
         "Words changed in 2 places: 3 removed, 2 places with words added. Use --json to see them."},
        {"one place with words added", {{3, 2, ""}},
         "Words changed in 1 place: 0 removed, 1 place with words added. Use --json to see them."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Tidy::changeSummary(c.changes), c.summary);
    }
}

// The first argument is the number of parts already done, so the line names the one after it: (2,
// 3) gives part 3. With all parts done, or with just one part in all, there is no line.
TEST(TidyReport, ProgressIsShownOnlyForTheNextOfSeveralParts) {
    EXPECT_EQ(Tidy::progressLine(0, 1), std::nullopt);
    EXPECT_EQ(Tidy::progressLine(1, 1), std::nullopt);
    EXPECT_EQ(Tidy::progressLine(0, 3), "Tidying part 1 of 3\u2026");
    EXPECT_EQ(Tidy::progressLine(2, 3), "Tidying part 3 of 3\u2026");
    EXPECT_EQ(Tidy::progressLine(3, 3), std::nullopt);
}

TEST(TidyEngine, TheChosenEngineDecidesWhatIsLookedAtAndLoaded) {
    // llama.cpp's threads, one a core, spin against each other on a larger
    // busy machine: the tool runs on two cores, as on CI.
    testsupport::useTwoCores();
    const TidyHome home;
    const auto tiny = home.folder / "tiny.gguf";
    testsupport::TinyLlamaModel::write(tiny);
    const auto damaged = home.folder / "damaged.gguf";
    // The first half of a working model makes a file that exists and can be opened but that
    // llama.cpp refuses to load.
    const std::string bytes = readFile(tiny);
    writeFile(damaged, bytes.substr(0, bytes.size() / 2));
    const std::string text = "so we should ship it on friday because the client is waiting";

    // Qwen asked for and not installed.
    const ToolRun missing = home.murmel({"--model", "qwen"}, text);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, std::string(TidyModel::missingModelMessage) + "\n");
    EXPECT_EQ(missing.out, "");

    // The local model asked for: the model file is never looked at.
    const ToolRun apple = home.murmel({"--model", "apple", "--model-file", damaged.string()}, text);
    EXPECT_EQ(apple.status, 1);
    EXPECT_EQ(apple.err, noLocalModel);
    EXPECT_EQ(apple.out, "");

    // A model file alone is Qwen, loaded under the file's own name.
    const ToolRun loaded = home.murmel({"--model-file", tiny.string(), "--json"}, text);
    // What the tiny model writes is not fixed, so the run may end with 0 or, when nothing was
    // tidied, with 1. The JSON is printed in both cases, so the checks below hold either way.
    EXPECT_TRUE(loaded.status == 0 || loaded.status == 1) << loaded.err;
    EXPECT_TRUE(loaded.err.starts_with("Loading tiny.gguf\u2026\n")) << loaded.err;
    const auto document = nlohmann::json::parse(loaded.out);
    std::vector<std::string> keys;
    for (const auto& item : document.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"changes", "engine", "parts", "text"}));
    EXPECT_EQ(document.at("engine"), "qwen");

    // A file llama.cpp cannot load is the load failure, after the loading line.
    const ToolRun refused = home.murmel({"--model-file", damaged.string()}, text);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "Loading damaged.gguf\u2026\nError: llama.cpp could not load damaged.gguf\n");
    EXPECT_EQ(refused.out, "");

    // Any other engine is the parser's refusal.
    const ToolRun unknown = home.murmel({"--model", "gpt"}, text);
    EXPECT_EQ(unknown.status, 64);
    EXPECT_EQ(unknown.out, "");
}

TEST(TidyEngine, AnInstalledQwenIsPreferredUnlessAnotherEngineIsAskedFor) {
    const TidyHome home;
    const std::string text = "so we ship it on friday";
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        // Told to the probe by TIDY_PROBE_QWEN; no model file is put in the home. The
        // "~/model.gguf" of the last case does not exist either, and the scripted run still
        // succeeds.
        bool installed;
        std::string engine;
        // Expected even when the local model is asked for; only the case with a model file goes
        // without the lookup.
        bool lookedUp;
        std::string loading;  // the loading line of a qwen run
    } cases[] = {
        {"installed, no choice", {}, true, "qwen", true, "Loading Qwen3.5 9B\u2026"},
        {"not installed, no choice", {}, false, "apple", true, "Loading Qwen3.5 9B\u2026"},
        {"installed, the local model asked for", {"--model", "apple"}, true, "apple", true, "Loading Qwen3.5 9B\u2026"},
        {"a model file alone: no installed check", {"--model-file", "~/model.gguf"}, false, "qwen", false,
         "Loading model.gguf\u2026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments{"--json"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ToolRun run =
            home.probe(arguments, text, {{"TIDY_PROBE_QWEN", c.installed ? "installed" : "notInstalled"}});
        ASSERT_EQ(run.status, 0) << run.err;
        // The loading line is the same in the first three cases whichever engine runs, so the
        // engine can be told only from the JSON.
        EXPECT_EQ(nlohmann::json::parse(run.out).at("engine"), c.engine);
        const auto lines = linesOf(run.err);
        // Either model is said to load, once, before it is asked anything.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) { return line.starts_with("Loading "); }),
                  1)
            << run.err;
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.loading), lines.end()) << run.err;
        EXPECT_EQ(run.err.find("(model looked up)") != std::string::npos, c.lookedUp) << run.err;
    }
}

// The name is the header's name with the size added when it lacks one. The size comes from the
// size label, as 1.7B does, or from the file name, as 360M does out of
// "SmolLM2-360M-Instruct-Q8_0.gguf". "Tiny Chat 1B" already has its size and stays as it is.
TEST(TidyEngine, AChatModelInstalledInQwensPlaceIsNamedAsItsFileNamesIt) {
    testsupport::useTwoCores();
    const struct {
        std::string file;
        std::string nameKey;    // its "general.name"
        std::string sizeLabel;  // its "general.size_label"; empty: none
        std::string name;       // as the tool names it
    } cases[] = {
        // Two sizes of one family whose header names leave the size out.
        {"SmolLM2-360M-Instruct-Q8_0.gguf", "SmolLM2 Instruct", "", "SmolLM2 Instruct 360M"},
        {"smollm2-instruct.gguf", "SmolLM2 Instruct", "1.7B", "SmolLM2 Instruct 1.7B"},
        {"chat.gguf", "Tiny Chat 1B", "", "Tiny Chat 1B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Each case needs a new home, because an install without --force keeps a model that is
        // already there.
        const TidyHome home;
        testsupport::TinyLlamaModel::write(home.folder / "tiny.gguf");
        llamatestsupport::rewriteTexts(home.folder / "tiny.gguf", home.folder / c.file,
                                       {{"general.name", c.nameKey},
                                        {"general.size_label", c.sizeLabel},
                                        {"tokenizer.chat_template", llamatestsupport::chatMLTemplate}});
        const ToolRun installed =
            testsupport::runMurmel({"setup", "--tidy-model", "--from", (home.folder / c.file).string()},
                                   home.environment());
        ASSERT_EQ(installed.status, 0) << installed.err;
        EXPECT_EQ(installed.out, "Ready: Tidy Up model (" + c.name + ").\n");
        // The install leaves no lock file, and the file keeps its own name.
        const fs::path models = home.folder / "Support" / "Models" / "tidy";
        EXPECT_FALSE(fs::exists(models / ".install.lock"));
        EXPECT_TRUE(fs::is_regular_file(models / c.file));
        EXPECT_FALSE(fs::exists(TidyModel::file(models)));

        // The status is not checked, since the tiny model may leave the text as it was; the
        // loading line comes before any reply and is enough to show the name.
        const ToolRun tidied = home.murmel({"--json"}, "so we ship it on friday");
        EXPECT_TRUE(tidied.err.starts_with("Loading " + c.name + "\u2026\n")) << tidied.err;

        const ToolRun doctor = testsupport::runMurmel({"doctor"}, home.environment());
        EXPECT_NE(doctor.out.find("Tidy Up model (" + c.name + "): installed"), std::string::npos) << doctor.out;
    }
}

// A model installed by an earlier version lies under the pinned file's name,
// its record naming no file: it is still the installed model, and the next
// install of another model takes its place and removes it; a removal
// removes what is installed under either name.
TEST(TidyEngine, AModelInstalledUnderThePinnedNameStillLoadsAndIsReplacedWhole) {
    testsupport::useTwoCores();
    const TidyHome home;
    const fs::path models = home.folder / "Support" / "Models" / "tidy";
    // Writes a tiny model with the given name and the size label 1B, then installs it with the
    // extra setup arguments, so "First Chat" is shown as "First Chat 1B". The calls share one
    // home, so each meets what the one before left installed.
    const auto variant = [&](const std::string& file, const std::string& name, std::vector<std::string> more) {
        testsupport::TinyLlamaModel::write(home.folder / "tiny.gguf");
        llamatestsupport::rewriteTexts(home.folder / "tiny.gguf", home.folder / file,
                                       {{"general.name", name},
                                        {"general.size_label", "1B"},
                                        {"tokenizer.chat_template", llamatestsupport::chatMLTemplate}});
        std::vector<std::string> arguments{"setup", "--tidy-model", "--from", (home.folder / file).string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return testsupport::runMurmel(arguments, home.environment());
    };
    const ToolRun first = variant("first-chat.gguf", "First Chat", {});
    ASSERT_EQ(first.status, 0) << first.err;
    // As an earlier version left it: the file under the pinned name, the
    // record without a file name.
    fs::rename(models / "first-chat.gguf", TidyModel::file(models));
    nlohmann::json record = nlohmann::json::parse(readFile(TidyModel::recordFile(models)));
    // Makes sure that the record did name the file; otherwise the erase below would change nothing
    // and the test would not cover a record without a name.
    ASSERT_EQ(record.at("fileName"), "first-chat.gguf");
    record.erase("fileName");
    writeFile(TidyModel::recordFile(models), record.dump());

    const ToolRun tidied = home.murmel({"--json"}, "so we ship it on friday");
    // Finding the model now depends on the pinned name alone, as the record names no file and
    // "first-chat.gguf" is gone.
    EXPECT_TRUE(tidied.err.starts_with("Loading First Chat 1B\u2026\n")) << tidied.err;
    EXPECT_NE(testsupport::runMurmel({"doctor"}, home.environment()).out.find("Tidy Up model (First Chat 1B): installed"),
              std::string::npos);

    // An installed model is kept unless the install is forced.
    const ToolRun second = variant("second-chat.gguf", "Second Chat", {"--force"});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_TRUE(fs::is_regular_file(models / "second-chat.gguf"));
    // The old model lay under the pinned name, so its absence shows that the install removed what
    // it replaced and did not just add a file beside it.
    EXPECT_FALSE(fs::exists(TidyModel::file(models)));
    const ToolRun again = home.murmel({"--json"}, "so we ship it on friday");
    EXPECT_TRUE(again.err.starts_with("Loading Second Chat 1B\u2026\n")) << again.err;

    const ToolRun removed = testsupport::runMurmel({"setup", "--remove-tidy-model"}, home.environment());
    EXPECT_EQ(removed.out, "Removed: Tidy Up model.\n") << removed.err;
    std::vector<std::string> left;
    // The folder itself has to outlast the removal, as directory_iterator throws on a missing one.
    // Nothing may be left in it, neither a model under either name nor the record.
    for (const auto& entry : fs::directory_iterator(models)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{}) << left.size();
}

}  // namespace TidyTests
}  // namespace auren
