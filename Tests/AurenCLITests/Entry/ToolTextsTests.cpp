// What the tool tells its user: advice that names only what this build has,
// and messages that quote what the user typed without flooding a terminal.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "AurenCLI/Commands/PostProcessing/ToolPostProcessing.hpp"
#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"
#include "AurenDiarization/DiarizationModels.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageTranscriptionPlan.hpp"
#include "Support/StorageTestSupport.hpp"
#include "ToolTestSupport.hpp"

namespace auren {
namespace ToolTextsTests {

using namespace testsupport;

// The words that name a place of the desktop app, which this build has not.
const std::vector<std::string> appPlaces{"Settings", "start panel", "review window", "Label Speakers",
                                         "Update Transcript Files"};

// Every "murmel <command> [<subcommand>]" a text names, as the arguments
// that show its help.
std::vector<std::vector<std::string>> namedCommands(const std::string& text) {
    // Group 1 is the command, group 2 the optional word after it. Both must begin with a
    // lower-case letter, so placeholders and options are left out: "murmel words add TERM" gives
    // words and add, "murmel setup --tidy-model" gives setup alone. Static, so the pattern is
    // compiled once for all calls.
    static const std::regex named(R"(murmel ([a-z][a-z-]*)(?: ([a-z][a-z-]*))?)");
    std::vector<std::vector<std::string>> commands;
    // A default-constructed iterator marks the end. The iterator reads text in place, so text must
    // stay alive and unchanged during the loop.
    for (auto match = std::sregex_iterator(text.begin(), text.end(), named); match != std::sregex_iterator();
         ++match) {
        std::vector<std::string> words{(*match)[1].str()};
        // Without this second group the entry holds one word, so a caller has to check the size
        // before it reads the second.
        if ((*match)[2].matched) words.push_back((*match)[2].str());
        commands.push_back(words);
    }
    return commands;
}

// The help of a command, or empty when the tool has no such command.
std::string helpOf(std::vector<std::string> words) {
    // The list is taken by value, so adding the option leaves the caller's words as they were.
    words.push_back("--help");
    const ToolRun run = runMurmel(words);
    // A failing exit status becomes the empty string, which callers read as a missing command.
    // Only standard output counts as help; what the run wrote on standard error is dropped.
    return run.status == 0 ? run.out : std::string();
}

// Takes advice from two sources, the help of real runs and the message constants, through the same
// two checks: no place of the desktop app is named, and every murmel command a text names answers
// to --help.
TEST(ToolAdvice, EverySentenceNamesWhatThisBuildHas) {
    // The help rows start the tool while this array is being filled, before the loop. A command
    // that has no help arrives as an empty text and is caught by the first check in the loop.
    const struct {
        std::string where;
        std::string text;
    } cases[] = {
        {"record start --help", helpOf({"record", "start"})},
        {"session echo-analyze --help", helpOf({"session", "echo-analyze"})},
        {"session languages --help", helpOf({"session", "languages"})},
        {"session diarize --help", helpOf({"session", "diarize"})},
        {"session fix-words --help", helpOf({"session", "fix-words"})},
        {"setup --help", helpOf({"setup"})},
        {"missing or damaged speaker models", std::string(DiarizationModels::missingModelsMessage)},
        {"no deep transcription model", std::string(DeepTranscriptionModel::missingModelMessage)},
        {"word fixes turned off", aiFixOffReason},
        {"a language model still downloading", LanguageStage::modelProblem("fr-CA", "downloading")},
        {"a language model not installed", LanguageStage::modelProblem("fr-CA", "supported")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        // An empty text would pass the searches below without being tested at all. The assertion
        // leaves the whole test, so the rows after it are not run.
        ASSERT_FALSE(c.text.empty());
        // The search is for the exact letters: "Settings" is refused, while "settings" in the
        // middle of a sentence passes.
        for (const auto& place : appPlaces) EXPECT_EQ(c.text.find(place), std::string::npos) << place << "\n" << c.text;
        for (const auto& command : namedCommands(c.text)) {
            // A word after the command may start the sentence's own words
            // ("murmel session languages on this meeting"): the command alone
            // must exist, and with the word when the command is a group.
            const std::string group = helpOf({command[0]});
            EXPECT_FALSE(group.empty()) << "murmel " << command[0];
            // For a group, whatever lower-case word follows its name is looked up as a subcommand,
            // so a text should not run on in plain words straight after a bare group name. The
            // size check also guards the read of the second word below.
            if (command.size() == 2 && group.find("Subcommands:") != std::string::npos) {
                EXPECT_FALSE(helpOf(command).empty()) << "murmel " << command[0] << " " << command[1];
            }
        }
    }
}

// The expected passages are word for word, sizes and folder names included, so a change to the
// help of setup or record start has to be repeated here.
TEST(ToolAdvice, HelpSaysWhatTheOptionsDoInThisBuild) {
    const std::string setup = helpOf({"setup"});
    const std::string start = helpOf({"record", "start"});
    const struct {
        std::string what;
        // A reference, so the rows share one copy of each help. The strings it refers to are
        // locals declared before the array and outlive it.
        const std::string& help;
        std::string said;
    } cases[] = {
        {"--speakers", setup,
         "--speakers downloads the speaker-labelling models (about 33 MB from Hugging Face, pinned and checked by "
         "SHA-256), converts them for the speaker engine and keeps them in Murmel's data folder (~/.local/share/Auren) "
         "instead of installing transcription assets; the download needs a Hugging Face access token (in HF_TOKEN, or "
         "saved by huggingface-cli login) of an account that accepted the models' conditions, and without one nothing "
         "is downloaded."},
        {"--natural-voices", setup,
         "--natural-voices downloads the natural Reading voices (Kyutai Pocket TTS, through ggml, from Hugging Face) "
         "for English (about 530 MB), or for French with --language fr (about 1.9 GB)"},
        {"exit status without speaker models", start, "the speaker models are not installed) is saved and exits 0"},
        {"--no-postprocess", start, "no speaker labels and no transcript files in exports/"},
    };
    for (const auto& c : cases) {
        // The help wraps its lines: compare with single spaces.
        const std::string flat = std::regex_replace(c.help, std::regex(R"(\s+)"), " ");
        // Only the help is flattened, not the expected passage. That one must hold single spaces
        // itself, also where two adjacent literals join.
        EXPECT_NE(flat.find(c.said), std::string::npos) << c.what << "\n" << c.help;
    }
    // Flattened here too, since a line break inside the phrase would otherwise hide it and let the
    // check pass.
    EXPECT_EQ(std::regex_replace(setup, std::regex(R"(\s+)"), " ").find("--speakers is not available"),
              std::string::npos);
    EXPECT_EQ(std::regex_replace(setup, std::regex(R"(\s+)"), " ").find("--natural-voices is not available"),
              std::string::npos);
}

// Help promises only what this build does: no summary made for the user, the
// command that adds terms, the window a name shows in.
TEST(ToolAdvice, HelpPromisesOnlyWhatThisBuildDoes) {
    // Each row pairs one wanted sentence with the one it must not stand beside, so a command with
    // two such pairs, as session summarize has, takes two rows.
    const struct {
        std::vector<std::string> command;
        std::string said;    // what the help says, in single spaces
        std::string unsaid;  // what it no longer says; empty: nothing
    } cases[] = {
        {{"session", "summarize"},
         "this build makes none by itself, so run it after a meeting, and again when a final transcript replaces the "
         "recorded one.",
         "Murmel makes one after each meeting"},
        {{"session", "summarize"},
         "The transcript files' heading shows the title unless you named the meeting yourself.",
         "The Meetings list shows the title"},
        {{"session", "rename"}, "The name is kept as yours: murmel session list and the transcript files show it,",
         "the Meetings list, Review and the transcript files show it"},
        {{"session", "fix-words"},
         "run this after you add terms (murmel words add TERM --heard-as PHRASE) or after corrections.json in "
         "Murmel's data folder (~/.local/share/Auren) changed.",
         "this build has no command that adds corrections or terms"},
        {{"people"},
         "murmel people calibrate measures the voice distances in your confirmed meetings and, with --apply, turns on "
         "automatic names.",
         ""},
        {{"setup"},
         "With --from FILE it installs a copy of a GGUF file already on this computer instead: that file, checked by "
         "SHA-256, or another chat model that llama.cpp loads, named as its file names it.",
         "checks and copies a copy"},
        {{"tidy"}, "The Tidy Up model (Qwen3.5 9B, or the chat model installed with murmel setup --tidy-model --from "
         "FILE) tidies most languages", "Qwen (Qwen3.5 9B, installed"},
        {{"session", "languages"},
         "A session recorded or imported without a transcript (--record-only, --no-transcribe) gets its first one this "
         "way.",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command.back());
        const std::string help = helpOf(c.command);
        const std::string flat = std::regex_replace(help, std::regex(R"(\s+)"), " ");
        // A missing command gives empty help and fails here, so no separate check for that is
        // needed. The check below could not notice it, because an empty help contains no unwanted
        // sentence.
        EXPECT_NE(flat.find(c.said), std::string::npos) << help;
        // Searching for an empty string succeeds at position 0, so without this guard the rows
        // that have nothing to refuse would fail.
        if (!c.unsaid.empty()) EXPECT_EQ(flat.find(c.unsaid), std::string::npos) << help;
    }
}

// ---- Messages -----------------------------------------------------------------

TEST(ToolMessages, WhatTheUserTypedIsQuotedShortAndEscaped) {
    TemporaryFolder folder;
    const std::string longArgument(10000, 'a');
    // Two terminal sequences, one that clears the screen and one that sets the window title, then
    // a plain x. In the expected messages only the control bytes are written out, as \x1B and
    // \x07; the printable characters stay as typed.
    const std::string escapes = "\x1b[2J\x1b]0;owned\x07x";
    // The length is given because the literal holds NUL bytes: without it the string would end
    // after the first 8 bytes instead of 13.
    writeFile(folder / "note.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\0\0", 13));
    // The test never creates this tidy folder, so the removal row finds nothing to remove and
    // leaves the user's own models folder out of it.
    const std::map<std::string, std::string> environment{{"AUREN_TIDY_MODELS_DIR", (folder / "tidy").string()}};
    // A home of the test's own for the commands that keep the user's lists.
    const std::map<std::string, std::string> home{{"AUREN_SUPPORT_DIR", (folder / "support").string()},
                                                  {"XDG_DATA_HOME", (folder / "data").string()},
                                                  {"XDG_CACHE_HOME", (folder / "cache").string()},
                                                  {"HOME", (folder / "home").string()}};
    const struct {
        std::string what;
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;
        // Left empty, it skips the search and the line count, but not the check for raw escapes.
        std::string err;  // a line standard error holds
        std::string out;  // standard output, whole
    } cases[] = {
        {"a 10,000-character session argument",
         {"session", "languages", longArgument, "--languages", "en-CA"},
         {},
         "Error: " + std::string(80, 'a') + "\u2026 is not a session: give the path to a .auren folder or a session ID.",
         ""},
        {"escape codes in a session argument",
         {"session", "echo-analyze", escapes},
         {},
         "Error: \\x1B[2J\\x1B]0;owned\\x07x is not a session: give the path to a .auren folder or a session ID.",
         ""},
        {"escape codes in a path the tool cannot read",
         {"transcribe", (folder / escapes).string()},
         {},
         "Error: Cannot read the audio file \\x1B[2J\\x1B]0;owned\\x07x: No such file or directory.",
         ""},
        {"an image given to transcribe, with the log on",
         {"transcribe", (folder / "note.png").string()},
         {{"AUREN_LOG", "1"}},
         "Error: Cannot read the audio file note.png: Stream not found.",
         ""},
        {"removing a Tidy Up model that is not there", {"setup", "--remove-tidy-model"}, environment, "",
         "The Tidy Up model is not installed; nothing was removed.\n"},
        {"a 10,000-character term to remove", {"words", "remove", longArgument}, home,
         "Not in the word list: " + std::string(80, 'a') + "\u2026", "The word list has 0 terms.\n"},
        {"escape codes in a term to remove", {"words", "remove", escapes}, home,
         "Not in the word list: \\x1B[2J\\x1B]0;owned\\x07x", "The word list has 0 terms.\n"},
        {"a 10,000-character word to remove", {"pronunciations", "remove", longArgument}, home,
         "Not in the pronunciation list: " + std::string(80, 'a') + "\u2026", "The pronunciation list has 0 entries.\n"},
        {"a 10,000-character dictation to run again", {"history", "rerun", longArgument}, home,
         "Error: No dictation in the history has the ID " + std::string(80, 'a') + "\u2026.", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = runMurmel(c.arguments, c.environment);
        if (!c.err.empty()) {
            // The added line break makes the message end its line. For the long arguments the
            // match also fixes the cut: exactly 80 letters between the opening words and the
            // ellipsis.
            EXPECT_NE(run.err.find(c.err + "\n"), std::string::npos) << run.err;
            // Nothing else reaches the terminal: no library's lines, no raw escape.
            EXPECT_EQ(linesOf(run.err).size(), 1u) << run.err;
        }
        // Outside the condition, so rows that expect no error text are covered as well.
        EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
        EXPECT_EQ(run.out, c.out);
    }

    // What a list holds is shown escaped too: a term that carries an
    // escape sequence is listed with it written out.
    ASSERT_EQ(runMurmel({"words", "add", "Velora\x1b[2J"}, home).status, 0);
    // A second run with the same home, so the term comes from what the first run stored.
    const ToolRun listed = runMurmel({"words", "list"}, home);
    EXPECT_EQ(listed.out, "Velora\\x1B[2J\n");
}

// Without a hub token nothing is asked of the hub: the set-up says how to
// get one.
TEST(ToolMessages, SpeakerSetUpWithoutATokenSaysHowToGetOne) {
    TemporaryFolder folder;
    // Home, cache and data folders all lie in the test's own folder, so a token saved by the
    // person who runs the tests is not picked up from there.
    const ToolRun run = runMurmel({"setup", "--speakers"}, {{"AUREN_SUPPORT_DIR", (folder / "support").string()},
                                                            {"HOME", (folder / "home").string()},
                                                            {"XDG_CACHE_HOME", (folder / "cache").string()},
                                                            {"HF_HOME", ""},
                                                            {"HF_TOKEN_PATH", ""},
                                                            {"HF_TOKEN", ""}});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // Compared whole, so any further line, such as download progress or a library's message, fails
    // the test. The announcement belongs to standard error as well, which is why standard output
    // stays empty.
    EXPECT_EQ(run.err,
              "Downloading speaker models (pyannote/speaker-diarization-community-1@3533c8cf8e36, about 33 MB)…\n"
              "Error: The speaker models need a Hugging Face access token: accept the conditions on "
              "https://huggingface.co/pyannote/speaker-diarization-community-1 while logged in, then set HF_TOKEN to "
              "an access token of that account (or save one with huggingface-cli login) and run murmel setup "
              "--speakers again.\n");
}

}  // namespace ToolTextsTests
}  // namespace auren
