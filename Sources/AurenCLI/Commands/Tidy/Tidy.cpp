/*
 * Reads dictated text, picks an engine, has TidyCommand::run put the text through that engine's
 * tidier and prints the outcome. The option callbacks of configure only store values; run then
 * calls input, engine and makeTidier in that order, so refused text ends the command before any
 * model is loaded. Models and standard input are reached through Services, whose live form binds
 * them to one SystemEnv. Standard output gets just the text or its JSON, while loading, progress,
 * kept parts and the summary go to standard error.
 */
#include "AurenCLI/Commands/Tidy/Tidy.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <cerrno>
#include <memory>
#include <utility>

#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Console/ReadText.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCLI/Entry/CommandPath.hpp"
#include "AurenCLI/Entry/Discussion.hpp"
#include "AurenContent/Documents/DocumentText.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/JSON/ClosedEnum.hpp"
#include "AurenCore/Text/ShownInput.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenCore/TextRepair/TidyModel.hpp"
#include "AurenDictation/OnDevice/OnDeviceTidy.hpp"
#include "AurenLlama/Engine/LlamaModel.hpp"
#include "AurenLlama/Tidy/QwenTidy.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren {

namespace {

std::string tidyDiscussion() {
    return std::string(
               "A language model on this computer rereads the text in parts and rejoins sentences that a pause "
               "split, fixes punctuation and capitals, breaks the text into paragraphs, lists and quotes, and drops "
               "fillers (\"um\") and false starts. It keeps the speaker's words otherwise: a part whose edit leaves "
               "out or adds too many words keeps its own text, and so does a part the model fails on; each is named "
               "on standard error. Nothing leaves this computer and nothing is copied. The tidied text goes to "
               "standard output (with --json, the text, each part, and the words changed). The Tidy Up model (") +
           std::string(TidyModel::displayName) +
           ", or the chat model installed with murmel setup --tidy-model --from FILE) tidies most languages written "
           "with spaces between words; --model apple asks the same local model in smaller parts, in the languages "
           "its dictation fixes take. "
           "Standard error says how many words changed. Exits 0 when the text was tidied, even if some parts kept "
           "their own text, and 1 when no model could run or no part was tidied.";
}

// "place" or "places" after `count`.
std::string tidyPlaces(std::size_t count) { return count == 1 ? "place" : "places"; }

}  // namespace

// The lambdas keep a reference to `env`, so it must outlive these services and the command that
// holds them. Nothing is looked up here: install state, file and name are read anew at each call.
Tidy::Services Tidy::Services::live(const SystemEnv& env) {
    Services services;
    services.qwenStatus = [&env] { return TidyModel::status(TidyModel::root(), env); };
    services.qwenFile = [] { return TidyModel::installedFile(TidyModel::root()); };
    services.qwenName = [] { return TidyModel::installedName(TidyModel::root()); };
    // The load happens inside this call, so its failure reaches the caller of qwenTidier. The
    // tidier receives the model as a shared pointer and needs no other owner for it.
    services.qwenTidier = [&env](const std::filesystem::path& file, std::uint32_t contextTokens) {
        LlamaModel::Settings settings;
        settings.budget = &env.threadBudget();
        return QwenTidy::tidier(std::make_shared<LlamaModel>(file, contextTokens, settings));
    };
    services.qwenContextTokens = [](const std::filesystem::path& file, std::string_view text) {
        return QwenTidy::contextTokens(file, text);
    };
    services.localUnavailableReason = [](std::string_view text) { return OnDeviceTidy::unavailableReason(text); };
    services.localTidier = [] { return OnDeviceTidy::tidier(); };
    return services;
}

Tidy::Tidy(Services services) : services_(std::move(services)) {}

void Tidy::configure(CLI::App& app) {
    app.add_option_function<std::string>(
           "file", [this](const std::string& value) { file_ = value; },
           "A UTF-8 text file, or - (or nothing) for standard input.")
        ->type_name("<file>");
    // The accepted names come from the enum's own cases, so a new engine is offered and accepted
    // without a second list to keep in step.
    std::vector<std::string> engines;
    for (const auto& entry : allCases<TidyCommand::Engine>()) engines.emplace_back(entry.rawValue);
    // Dereferencing the result of fromRawValue relies on the IsMember check below: CLI11 runs it
    // before the callback, so an unknown name is refused and never gets here as an empty optional.
    app.add_option_function<std::string>(
           "--model", [this](const std::string& value) { model_ = *fromRawValue<TidyCommand::Engine>(value); },
           "The model: qwen (the Tidy Up model) or apple (the same local model in the smaller parts of the "
           "dictation fixes). Default: qwen when it is installed, else apple.")
        ->check(CLI::IsMember(engines))
        ->type_name("<model>");
    // The empty group name keeps this option out of the help while it still parses.
    app.add_option_function<std::string>("--model-file", [this](const std::string& value) { modelFile_ = value; })
        ->type_name("<model-file>")
        ->group("");
    app.add_flag("--json", json_, "Print the result as JSON.");
    setDiscussion(app, tidyDiscussion());
}

std::string Tidy::input() const {
    std::string bytes;
    // The extra byte tells a text that just fits from one that was cut: 1,000,000 bytes read pass
    // the size check below, 1,000,001 fail it. Without it a longer text would be silently
    // shortened.
    const std::size_t asked = static_cast<std::size_t>(maximumBytes) + 1;
    if (file_ && *file_ != "-") {
        const std::filesystem::path path = commandPath(*file_);
        const UniqueFD fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd) throw AurenError::io("Cannot open " + path.string() + ": " + systemReason(errno) + ".");
        bytes = readAtMost(fd.get(), asked, path.string());
    } else {
        // At a terminal the read would wait for typing with no prompt, so it is refused first. The
        // check uses the same descriptor that is read next.
        if (::isatty(services_.input) == 1) throw ValidationError("Give a file, or pipe the text on standard input.");
        bytes = readAtMost(services_.input, asked, "standard input");
    }
    // The limit counts bytes, not characters, and is applied before decoding.
    if (static_cast<std::int64_t>(bytes.size()) > maximumBytes) throw ValidationError("The text is larger than 1 MB.");
    auto text = DocumentText::decode(bytes);
    // Trimming serves this test alone; the text is returned with its outer white space.
    // Undecodable bytes and a blank text share one message.
    if (!text || Unicode::trimmedWhitespace(*text).empty()) {
        throw ValidationError("The text is empty or is not UTF-8.");
    }
    return std::move(*text);
}

// An explicit --model wins even beside --model-file; with apple the file is then not looked at.
// The install state is asked for just when neither option is given, and any state other than
// installed selects apple.
TidyCommand::Engine Tidy::engine() const {
    if (model_) return *model_;
    if (modelFile_) return TidyCommand::Engine::qwen;
    return services_.qwenStatus() == DeepModelStatus::installed ? TidyCommand::Engine::qwen
                                                                 : TidyCommand::Engine::apple;
}

TextTidier Tidy::makeTidier(TidyCommand::Engine engine, std::string_view text) const {
    if (engine == TidyCommand::Engine::qwen) {
        std::filesystem::path file;
        std::string name;  // the model as the user knows it
        // A file given by hand needs no installed model, so the status check is skipped and the
        // file's own name is shown.
        if (modelFile_) {
            file = commandPath(*modelFile_);
            name = file.filename().string();
        } else {
            // Needed although engine may have seen the same status: --model qwen arrives here
            // without any check.
            if (services_.qwenStatus() != DeepModelStatus::installed) {
                Console::err(TidyModel::missingModelMessage);
                throw ExitCode(ExitStatus::failure);
            }
            file = services_.qwenFile();
            name = services_.qwenName ? services_.qwenName() : std::string(TidyModel::displayName);
        }
        // Printed before the call below, because that call loads the model and the user would
        // otherwise wait without a word.
        Console::err("Loading " + shownInput(name) + "\u2026");
        // The context is sized for this text and file when the service is set, else the largest
        // one is used.
        return services_.qwenTidier(file, services_.qwenContextTokens ? services_.qwenContextTokens(file, text)
                                                                      : QwenTidy::maximumContextTokens);
    }
    // The text is part of the question, so the same computer can accept one text and refuse
    // another. The reason stands mid-sentence, which is why it comes in lower case and the full
    // stop is added here.
    if (const auto reason = services_.localUnavailableReason(text)) {
        Console::err("Cannot tidy with the local model: " + *reason + ".");
        throw ExitCode(ExitStatus::failure);
    }
    // The local model is the installed one too, loaded for its first part.
    const std::string name = services_.qwenName ? services_.qwenName() : std::string(TidyModel::displayName);
    Console::err("Loading " + shownInput(name) + "\u2026");
    return services_.localTidier();
}

// The two totals count different things: `removed` counts words, `added` counts places. Two
// changes, one dropping two words with length 0 and one replacing a single word with length 2,
// give "Words changed in 2 places: 3 removed, 1 place with words added."
std::string Tidy::changeSummary(const std::vector<WordChanges::Change>& changes) {
    if (changes.empty()) return "No words changed; only punctuation, capitals and line breaks.";
    std::size_t removed = 0;
    std::size_t added = 0;
    for (const auto& change : changes) {
        removed += WordChanges::words(change.removed).size();
        if (change.length > 0) ++added;
    }
    return "Words changed in " + std::to_string(changes.size()) + " " + tidyPlaces(changes.size()) + ": " +
           std::to_string(removed) + " removed, " + std::to_string(added) + " " + tidyPlaces(added) +
           " with words added. Use --json to see them.";
}

// `index` starts at zero: (0, 3) gives "Tidying part 1 of 3…", while (3, 3) and a text of one part
// give nothing.
std::optional<std::string> Tidy::progressLine(int index, int count) {
    if (count <= 1 || index >= count || index < 0) return std::nullopt;
    return "Tidying part " + std::to_string(index + 1) + " of " + std::to_string(count) + "\u2026";
}

void Tidy::run() {
    const std::string text = input();
    const TidyCommand::Engine chosen = engine();
    // The tidier is local to this lambda, so it is gone before the outcome is printed.
    const TidyCommand::Outcome outcome = [&] {
        const TextTidier tidier = makeTidier(chosen, text);
        return TidyCommand::run(text, chosen, tidier, [](int index, int count) {
            if (const auto line = progressLine(index, count)) Console::err(*line);
        });
    }();
    const std::size_t count = outcome.parts.size();
    for (std::size_t index = 0; index < count; ++index) {
        // Holds the reason a part kept its own text and is empty for a tidied part. Numbers start
        // at one, as in the progress lines.
        const auto& kept = outcome.parts[index].kept;
        if (!kept) continue;
        Console::err("Part " + std::to_string(index + 1) + " of " + std::to_string(count) +
                     " is left as it was: " + *kept + ".");
    }
    // Comes before the nothing-tidied check, so standard output carries the result even when the
    // exit status is 1.
    if (json_) {
        Console::json(outcome);
    } else {
        Console::out(outcome.text);
    }
    if (outcome.nothingTidied()) {
        Console::err("Nothing was tidied.");
        throw ExitCode(ExitStatus::failure);
    }
    Console::err(changeSummary(outcome.changes));
}

}  // namespace auren
