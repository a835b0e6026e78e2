// What the tool tells its user names only what this build has: every
// "murmel <command> <subcommand>" a text names is a command of the built
// tree, every --option named after it is one of that command's, every other
// --option is one of some command's, and no text names a window or a menu
// item of the desktop app, which this build does not have.
//
// The texts read are the help of every command of the tree the tool is built
// from, and the sentences the tool can print: the string literals of the
// tool's own sources (Sources/AurenCLI) and of the module files those sources
// include (each header with the .cpp of the same name), where the sentences
// of the bodies the commands run are kept. Literals side by side in the code
// are read as the one text the compiler makes of them; comments are not read.
#include <CLI/CLI.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "AurenCLI/Commands/RootCommand.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace ToolMentionsTests {

namespace fs = std::filesystem;

// One command of the tree: its long options (with those of the commands
// above it, which its command line takes too), its subcommands and its help.
struct CommandNode {
    std::string path;  // "murmel session rename"
    std::set<std::string> options;
    std::map<std::string, CommandNode> subcommands;
    std::string help;
};

CommandNode nodeOf(const CLI::App& app, const std::string& path, std::set<std::string> options) {
    CommandNode node;
    node.path = path;
    for (const CLI::Option* option : app.get_options()) {
        for (const std::string& name : option->get_lnames()) options.insert("--" + name);
    }
    node.options = options;
    node.help = app.help();
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
        node.subcommands.emplace(sub->get_name(), nodeOf(*sub, path + " " + sub->get_name(), options));
    }
    return node;
}

struct Tree {
    CommandNode root;
    std::set<std::string> everyOption;  // the long options of every command
};

void collectOptions(const CommandNode& node, std::set<std::string>& options) {
    options.insert(node.options.begin(), node.options.end());
    for (const auto& [name, sub] : node.subcommands) collectOptions(sub, options);
}

// The tree the tool is built from: the same table the executable parses with.
const Tree& builtTree() {
    static const Tree tree = [] {
        const auto commands = RootCommand::makeTree();
        Tree made{nodeOf(commands->root(), "murmel", {}), {}};
        collectOptions(made.root, made.everyOption);
        return made;
    }();
    return tree;
}

// ---- Reading the code's string literals -------------------------------------

struct Literal {
    int line;  // where it starts
    std::string text;
};

// The text of a plain literal's body, its common escapes read.
std::string unescaped(const std::string& body) {
    std::string text;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '\\' || i + 1 == body.size()) {
            text += body[i];
            continue;
        }
        const char next = body[++i];
        switch (next) {
            case 'n': text += '\n'; break;
            case 't': text += '\t'; break;
            default: text += next; break;  // \" \\ \' and the rest as written
        }
    }
    return text;
}

// The string literals of a C++ source, those written side by side (with only
// white space or comments between them) joined into one.
std::vector<Literal> stringLiterals(const std::string& source) {
    std::vector<Literal> literals;
    bool joinable = false;  // nothing but space and comments since the last literal
    int line = 1;
    std::size_t i = 0;
    const auto add = [&](int start, std::string text) {
        if (joinable && !literals.empty()) {
            literals.back().text += text;
        } else {
            literals.push_back({start, std::move(text)});
        }
        joinable = true;
    };
    const auto advanceTo = [&](std::size_t end) {
        for (; i < end && i < source.size(); ++i) line += source[i] == '\n' ? 1 : 0;
    };
    while (i < source.size()) {
        const char c = source[i];
        const bool lineStart = i == 0 || source[i - 1] == '\n';
        if (c == '\n' || c == ' ' || c == '\t' || c == '\r') {
            advanceTo(i + 1);
        } else if (source.compare(i, 2, "//") == 0 || (lineStart && c == '#')) {
            // A comment, or a preprocessor line (its include paths are no text).
            advanceTo(source.find('\n', i) == std::string::npos ? source.size() : source.find('\n', i));
        } else if (source.compare(i, 2, "/*") == 0) {
            const std::size_t end = source.find("*/", i + 2);
            advanceTo(end == std::string::npos ? source.size() : end + 2);
        } else if (c == 'R' && i + 1 < source.size() && source[i + 1] == '"' &&
                   (i == 0 || !(std::isalnum(static_cast<unsigned char>(source[i - 1])) || source[i - 1] == '_') ||
                    source[i - 1] == '8' || source[i - 1] == 'u' || source[i - 1] == 'U' || source[i - 1] == 'L')) {
            const std::size_t open = source.find('(', i + 2);
            if (open == std::string::npos) break;
            const std::string close = ")" + source.substr(i + 2, open - i - 2) + "\"";
            const std::size_t end = source.find(close, open + 1);
            if (end == std::string::npos) break;
            const int start = line;
            const std::string body = source.substr(open + 1, end - open - 1);
            advanceTo(end + close.size());
            add(start, body);
        } else if (c == '"') {
            std::size_t end = i + 1;
            while (end < source.size() && source[end] != '"' && source[end] != '\n') end += source[end] == '\\' ? 2 : 1;
            const int start = line;
            const std::string body = source.substr(i + 1, end - i - 1);
            advanceTo(end + 1);
            add(start, unescaped(body));
        } else if (c == '\'' && (i == 0 || !std::isalnum(static_cast<unsigned char>(source[i - 1])))) {
            // A character literal; a quote after a digit separates digits.
            std::size_t end = i + 1;
            while (end < source.size() && source[end] != '\'' && source[end] != '\n') {
                end += source[end] == '\\' ? 2 : 1;
            }
            advanceTo(end + 1);
            joinable = false;
        } else {
            advanceTo(i + 1);
            joinable = false;
        }
    }
    return literals;
}

// ---- What a text names --------------------------------------------------------

// Words that follow "murmel" in a sentence about the tool itself, not in a
// command line ("the murmel tool is newer than this app").
const std::set<std::string> proseWords{"tool", "was", "is", "has", "could", "can", "cannot", "needs", "itself"};

// The places of the desktop app, each regex's first group the name: its
// windows, lists, sections, panels and menus ("the Meetings list", "in the
// Review window"), its menu items ("Choose Update Transcript Files", "Label
// Speakers") and the windows named by a bare name ("in Review", "in
// Settings").
const std::vector<std::regex>& appPlaces() {
    static const std::vector<std::regex> places{
        std::regex(R"(\b(?:[Tt]he|[Ii]n|[Ff]rom|of|to|on) ((?:[A-Z][a-z]+ )+)"
                   R"((?:window|list|section|menu|panel|pane|sidebar|toolbar|sheet))\b)"),
        std::regex(R"(\bChoose ([A-Z][A-Za-z]*(?: [A-Z][A-Za-z]*)*))"),
        std::regex(R"((?:[a-z,]|\bthe) (Review|Settings)\b)"),
        std::regex(R"(\b(Update Transcript Files|Label Speakers|Screen Text|Confirm All)\b)"),
    };
    return places;
}

// The sentence that starts at `from`: up to a full stop, semicolon or
// question mark before a space or the end, or a line break.
std::string sentenceFrom(const std::string& text, std::size_t from) {
    static const std::regex end(R"([.;?!](?:\s|$)|\n)");
    std::smatch match;
    const std::string rest = text.substr(from);
    return std::regex_search(rest, match, end) ? rest.substr(0, static_cast<std::size_t>(match.position(0))) : rest;
}

// What `text` names that the tree lacks, one line each; the places of the
// desktop app only with `places`.
std::vector<std::string> namesTheTreeLacks(const Tree& tree, const std::string& text, bool places = true) {
    std::vector<std::string> faults;
    std::vector<std::pair<std::size_t, std::size_t>> commandLines;  // what the named commands' options span

    static const std::regex named(R"(\bmurmel((?: [a-z][a-z0-9-]*)+))");
    for (auto match = std::sregex_iterator(text.begin(), text.end(), named); match != std::sregex_iterator();
         ++match) {
        std::vector<std::string> words;
        std::istringstream stream((*match)[1].str());
        for (std::string word; stream >> word;) words.push_back(word);
        if (proseWords.contains(words.front())) continue;
        const CommandNode* node = &tree.root;
        std::string path = "murmel";
        bool found = true;
        for (const auto& word : words) {
            if (node->subcommands.empty()) break;  // a command: the sentence's own words follow
            const auto sub = node->subcommands.find(word);
            path += " " + word;
            if (sub == node->subcommands.end()) {
                faults.push_back("names the command " + path + ", which this build lacks");
                found = false;
                break;
            }
            node = &sub->second;
        }
        // The options of the sentence are the named command's, and none to
        // check when it is not a command.
        const std::size_t from = static_cast<std::size_t>(match->position(0));
        const std::string sentence = sentenceFrom(text, from);
        commandLines.emplace_back(from, from + sentence.size());
        if (!found) continue;
        static const std::regex option(R"((?:^|[^\w-])(--[a-z][a-z0-9-]*))");
        for (auto flag = std::sregex_iterator(sentence.begin(), sentence.end(), option);
             flag != std::sregex_iterator(); ++flag) {
            if (!node->options.contains((*flag)[1].str())) {
                faults.push_back("names " + (*flag)[1].str() + " of " + node->path + ", which has no such option");
            }
        }
    }

    static const std::regex option(R"((?:^|[^\w-])(--[a-z][a-z0-9-]*))");
    for (auto flag = std::sregex_iterator(text.begin(), text.end(), option); flag != std::sregex_iterator(); ++flag) {
        const auto at = static_cast<std::size_t>(flag->position(1));
        bool ofANamedCommand = false;
        for (const auto& [from, to] : commandLines) ofANamedCommand = ofANamedCommand || (at >= from && at < to);
        if (!ofANamedCommand && !tree.everyOption.contains((*flag)[1].str())) {
            faults.push_back("names the option " + (*flag)[1].str() + ", which no command of this build has");
        }
    }

    if (!places) return faults;
    std::set<std::string> placesNamed;
    for (const auto& place : appPlaces()) {
        for (auto match = std::sregex_iterator(text.begin(), text.end(), place); match != std::sregex_iterator();
             ++match) {
            if (!placesNamed.insert((*match)[1].str()).second) continue;
            faults.push_back("names " + (*match)[1].str() + ", a place of the desktop app, which this build lacks");
        }
    }
    return faults;
}

// Each fault of `text` as "<where>: <fault>" followed by the text.
void expectNamesOnlyWhatTheTreeHas(const Tree& tree, const std::string& where, const std::string& text) {
    for (const auto& fault : namesTheTreeLacks(tree, text)) ADD_FAILURE() << where << ": " << fault << ":\n" << text;
}

// ---- The sources read -----------------------------------------------------------

// The tool's own sources, and the module files they include with the .cpp
// beside each header.
std::vector<fs::path> toolSources() {
    const fs::path sources = AUREN_SOURCES_DIR;
    std::set<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(sources / "AurenCLI")) {
        const auto extension = entry.path().extension();
        if (entry.is_regular_file() && (extension == ".cpp" || extension == ".hpp")) files.insert(entry.path());
    }
    static const std::regex include(R"(#include "([^"]+)\.hpp")");
    std::set<fs::path> modules;
    for (const auto& file : files) {
        const std::string text = testsupport::readFile(file);
        for (auto match = std::sregex_iterator(text.begin(), text.end(), include); match != std::sregex_iterator();
             ++match) {
            const std::string stem = (*match)[1].str();
            if (stem.starts_with("AurenCLI/")) continue;
            for (const char* extension : {".hpp", ".cpp"}) {
                if (fs::is_regular_file(sources / (stem + extension))) modules.insert(sources / (stem + extension));
            }
        }
    }
    files.insert(modules.begin(), modules.end());
    return {files.begin(), files.end()};
}

// Literals that name what this build lacks and are never printed, with why.
struct KeptText {
    std::string file;  // below the repository
    std::string text;
    std::string why;
};
const std::vector<KeptText>& keptTexts() {
    static const std::vector<KeptText> kept{
        {"Sources/AurenMeeting/Workspace/Sessions/SessionRecoveryCommand.hpp",
         "Speaker models are not installed. Install them from Settings, or run murmel setup --speakers.",
         "the skip message records of earlier versions hold, compared with them, never printed"},
    };
    return kept;
}

// ---- Tests ------------------------------------------------------------------------

// The check itself, on texts with a known answer: a planted fault is found
// and named, and what the tree has passes.
TEST(ToolMentions, APlantedNameTheBuildLacksIsFoundAndNamed) {
    const struct {
        std::string what;
        std::string source;  // C++ code whose literals are read
        std::vector<std::string> faults;
    } cases[] = {
        // Commands and their options.
        {"a command the tree has", R"t("Run murmel session rename <ID> --generated.")t", {}},
        {"a group alone", R"t("See murmel session --help.")t", {}},
        {"a group and a word that is none of its commands", R"t("See murmel session for the commands.")t",
         {"names the command murmel session for, which this build lacks"}},
        {"a command followed by the sentence's words", R"t("Run murmel session languages on this meeting.")t", {}},
        {"the tool named in prose", R"t("The murmel tool is newer than this app.")t", {}},
        {"a command the tree lacks", R"t("Add it first: murmel frobnicate add \"Term\" --heard-as.")t",
         {"names the command murmel frobnicate, which this build lacks"}},
        {"a subcommand the tree lacks", R"t("Run murmel session frobnicate.")t",
         {"names the command murmel session frobnicate, which this build lacks"}},
        {"an option of another command", R"t("Run murmel session rename --no-transcribe again.")t",
         {"names --no-transcribe of murmel session rename, which has no such option"}},
        {"an option of the command above it", R"t("Run murmel setup --help.")t", {}},
        {"an option of the next sentence", R"t("Run murmel session list. Then --generated renames it.")t", {}},
        {"an option no command has", R"t("Use --frobnicate.")t",
         {"names the option --frobnicate, which no command of this build has"}},
        {"options of other commands in a help text",
         R"t("recorded or imported without one (--record-only, --no-transcribe)")t", {}},
        // Places of the desktop app.
        {"a list of the app", R"t("The Meetings list shows the title.")t",
         {"names Meetings list, a place of the desktop app, which this build lacks"}},
        {"windows of the app by name", R"t("the name shows in Review and in Settings.")t",
         {"names Review, a place of the desktop app, which this build lacks",
          "names Settings, a place of the desktop app, which this build lacks"}},
        {"a menu item of the app", R"t(" Choose Update Transcript Files to try again.")t",
         {"names Update Transcript Files, a place of the desktop app, which this build lacks"}},
        {"words that only look like places",
         R"t("Cannot list the folder. Also list every turn. Review the words.")t", {}},
        // How the code is read.
        {"a sentence split over literals",
         "\"Add it first: murmel \"\n    // a comment between\n    \"frobnicate add.\"",
         {"names the command murmel frobnicate, which this build lacks"}},
        {"a raw literal", "R\"x(Run murmel frobnicate add.)x\"",
         {"names the command murmel frobnicate, which this build lacks"}},
        {"a comment", "// Run murmel words add.\n/* the Meetings list */ \"ok\"", {}},
        {"literals apart", "std::string(\"murmel \") + name + \"words add\"", {}},
        {"digit separators and characters", "f(32'820'977, '\"', \"murmel frobnicate\")",
         {"names the command murmel frobnicate, which this build lacks"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> faults;
        for (const auto& literal : stringLiterals(c.source)) {
            const auto found = namesTheTreeLacks(builtTree(), literal.text);
            faults.insert(faults.end(), found.begin(), found.end());
        }
        EXPECT_EQ(faults, c.faults);
    }
}

TEST(ToolMentions, TheTreeIsTheOneTheToolParses) {
    const Tree& tree = builtTree();
    ASSERT_TRUE(tree.root.subcommands.contains("session"));
    const CommandNode& session = tree.root.subcommands.at("session");
    for (const char* name : {"rename", "delete", "clean-audio", "import", "languages"}) {
        EXPECT_TRUE(session.subcommands.contains(name)) << name;
    }
    EXPECT_TRUE(session.subcommands.at("import").options.contains("--no-transcribe"));
    EXPECT_TRUE(session.subcommands.at("rename").options.contains("--help"));
    EXPECT_TRUE(tree.root.subcommands.contains("words"));
    EXPECT_FALSE(tree.root.subcommands.contains("frobnicate"));
}

TEST(ToolMentions, EveryHelpTextNamesOnlyWhatTheBuildHas) {
    std::vector<const CommandNode*> pending{&builtTree().root};
    std::size_t read = 0;
    while (!pending.empty()) {
        const CommandNode* node = pending.back();
        pending.pop_back();
        expectNamesOnlyWhatTheTreeHas(builtTree(), node->path + " --help", node->help);
        ++read;
        for (const auto& [name, sub] : node->subcommands) pending.push_back(&sub);
    }
    EXPECT_GT(read, 40u);
}

TEST(ToolMentions, EverySentenceTheToolCanPrintNamesOnlyWhatTheBuildHas) {
    const auto files = toolSources();
    ASSERT_GT(files.size(), 100u);
    std::set<std::string> keptSeen;
    for (const auto& file : files) {
        const std::string name = fs::relative(file, fs::path(AUREN_SOURCES_DIR).parent_path()).string();
        for (const auto& literal : stringLiterals(testsupport::readFile(file))) {
            const auto kept = std::find_if(keptTexts().begin(), keptTexts().end(), [&](const KeptText& text) {
                return text.file == name && text.text == literal.text;
            });
            if (kept != keptTexts().end()) {
                keptSeen.insert(kept->text);
                continue;
            }
            expectNamesOnlyWhatTheTreeHas(builtTree(), name + ":" + std::to_string(literal.line), literal.text);
        }
    }
    // A kept text that is gone is taken off the list.
    for (const auto& kept : keptTexts()) EXPECT_TRUE(keptSeen.contains(kept.text)) << kept.file << ": " << kept.text;
}

// The README describes the desktop app too: only its commands and options
// are read.
TEST(ToolMentions, TheReadmeNamesOnlyCommandsAndOptionsTheBuildHas) {
    const std::string readme = testsupport::readFile(fs::path(AUREN_SOURCES_DIR).parent_path() / "README.md");
    ASSERT_NE(readme.find("murmel record start"), std::string::npos);
    // Its paragraphs are wrapped: read them with single spaces.
    const std::string flat = std::regex_replace(readme, std::regex(R"([ \t]*\n[ \t]*(?!\n))"), " ");
    for (const auto& fault : namesTheTreeLacks(builtTree(), flat, false)) ADD_FAILURE() << "README.md: " << fault;
}

}  // namespace ToolMentionsTests
}  // namespace auren
