#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "AurenCLI/Entry/Command.hpp"
#include "AurenCLI/Entry/RecognitionOptions.hpp"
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
// output fails the decoding stops. Makes no session and stores nothing else.
class Transcribe final : public Command {
public:
    static constexpr const char* name = "transcribe";
    static constexpr const char* abstract = "Transcribe an existing local audio file with the live recognizer.";

    explicit Transcribe(SpeechService speech);

    void configure(CLI::App& app) override;
    void validate() override;
    void run() override;

private:
    // Refuses an output file that could not be created.
    static void checkOutput(const std::filesystem::path& output);

    SpeechService speech_;
    std::string input_;
    RecognitionOptions recognition_;
    std::optional<std::string> output_;
    bool json_ = false;
};

}  // namespace auren
