#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "AurenCLI/Console/ProgressPrinter.hpp"
#include "AurenCLI/Entry/Command.hpp"
#include "AurenCLI/Entry/RecognitionOptions.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenSpeech/Service/SpeechService.hpp"

namespace auren {

// murmel transcribe <input> [--locale <locale>] [--backend <backend>]
//                   [-o <output>] [--json]
//
// Transcribes one local audio file and shows the result as growing
// "[hh:mm:ss] text" lines of the final segments (the default), as one JSON
// transcript on standard output (--json), or written to a new file whose
// path is then printed (-o; it wins over --json, which then only turns the
// lines off). The output file is created whole or not at all and never
// replaces an existing one; an output that exists already or whose folder is
// missing or not writable is refused before any decoding. When standard
// output fails the decoding stops. Without the lines, a terminal on standard
// error is shown how far the transcription has come ("Transcribing: 30%",
// each tenth once, 100% when it is done). Makes no session and stores
// nothing else.
class Transcribe final : public Command {
public:
    static constexpr const char* name = "transcribe";
    static constexpr const char* abstract = "Transcribe an existing local audio file with the live recognizer.";
    // The label of the progress lines.
    static constexpr const char* progressLabel = "Transcribing";

    // Where the progress of a transcription without live lines is shown.
    struct Progress {
        // Whether standard error is a terminal; nothing is shown elsewhere.
        std::function<bool()> errorIsTerminal;
        // The length in seconds that an audio file states; none when it
        // states none or cannot be opened. Without it nothing is shown.
        std::function<std::optional<double>(const std::filesystem::path& file)> duration;
        // Writes one progress line; none: Console::err.
        ProgressPrinter::Write write{};

        // Standard error's own terminal check, and the length from the
        // file's decoder.
        static Progress live();
    };

    explicit Transcribe(SpeechService speech, Progress progress = Progress::live());

    void configure(CLI::App& app) override;
    void validate() override;
    void run() override;

private:
    // Refuses an output file that could not be created.
    static void checkOutput(const std::filesystem::path& output, const SystemEnv& env);

    // The input's length in seconds when its progress is to be shown: no
    // live lines, a terminal on standard error and a length the file states.
    std::optional<double> progressSeconds(const std::filesystem::path& input, bool live) const;

    SpeechService speech_;
    Progress progress_;
    std::string input_;
    RecognitionOptions recognition_;
    std::optional<std::string> output_;
    bool json_ = false;
};

}  // namespace auren
