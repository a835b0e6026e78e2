#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCLI/Entry/Command.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/TextRepair/DeepModelStatus.hpp"
#include "AurenCore/TextRepair/TextTidier.hpp"
#include "AurenCore/TextRepair/WordChanges.hpp"
#include "AurenDictation/Tidy/TidyCommand.hpp"

namespace auren {

// murmel tidy [<file>] [--model <model>] [--json]
//
// Turns dictated text into tidy written text with a language model on this
// computer: the text of a file or of standard input (at most 1,000,000
// bytes, decoded as DocumentText does), tidied part by part by the tidier of
// the chosen engine (TidyCommand::run), printed as text or as the outcome's
// JSON on standard output, with the parts that kept their own text, the
// progress and a summary of the word changes on standard error. Exits 0 when
// some part was tidied, 1 when no model could run or every part kept its own
// text, 64 for input it refuses. Stores nothing.
class Tidy final : public Command {
public:
    static constexpr const char* name = "tidy";
    static constexpr const char* abstract =
        "Tidy dictated text: rejoin sentences a pause split, add paragraphs, lists and quotes.";
    // The largest input; one byte more is read to recognise a longer one.
    static constexpr std::int64_t maximumBytes = 1'000'000;

    // What the command reaches of the machine and of the models.
    struct Services {
        // The descriptor of standard input.
        int input = STDIN_FILENO;
        // The install state of the Qwen model and its file in its models folder.
        std::function<DeepModelStatus()> qwenStatus;
        std::function<std::filesystem::path()> qwenFile;
        std::function<std::string()> qwenName;  // the installed model's name
        // The tidier over the Qwen model loaded from a file with a context of
        // that many tokens; throws the load failure.
        std::function<TextTidier(const std::filesystem::path& file, std::uint32_t contextTokens)> qwenTidier;
        // The context tidying a text with a model file needs
        // (QwenTidy::contextTokens); QwenTidy::maximumContextTokens when unset.
        std::function<std::uint32_t(const std::filesystem::path& file, std::string_view text)> qwenContextTokens;
        // Why the local model cannot tidy a text (a lower-case reason), and
        // its tidier.
        std::function<std::optional<std::string>(std::string_view text)> localUnavailableReason;
        std::function<TextTidier()> localTidier;

        // The Tidy Up model of `setup --tidy-model` in its models folder, read
        // through `env`.
        static Services live(const SystemEnv& env);
    };

    explicit Tidy(Services services);

    void configure(CLI::App& app) override;
    void run() override;

    // The decoded input text, untrimmed. ValidationError for a terminal on
    // standard input, a text over `maximumBytes` and bytes that do not decode
    // or hold only white space; AurenError::io when the file cannot be read.
    std::string input() const;

    // The engine a run uses: --model, else qwen for --model-file, else qwen
    // when it is installed, else apple.
    TidyCommand::Engine engine() const;

    // The tidier of `engine` for `text`. Prints why no model can run and
    // throws ExitCode(1) when none can; a load failure is thrown as it comes.
    TextTidier makeTidier(TidyCommand::Engine engine, std::string_view text) const;

    // The one-line summary of the word changes.
    static std::string changeSummary(const std::vector<WordChanges::Change>& changes);

    // "Tidying part <index + 1> of <count>…" while more than one part is
    // left to go; nothing otherwise.
    static std::optional<std::string> progressLine(int index, int count);

private:
    Services services_;
    std::optional<std::string> file_;
    std::optional<TidyCommand::Engine> model_;
    std::optional<std::string> modelFile_;
    bool json_ = false;
};

}  // namespace auren
