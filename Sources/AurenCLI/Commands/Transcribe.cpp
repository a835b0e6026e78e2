#include "AurenCLI/Commands/Transcribe.hpp"

#include <CLI/CLI.hpp>

#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Entry/CommandPath.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"

namespace auren {

Transcribe::Transcribe(SpeechService speech) : speech_(std::move(speech)) {}

void Transcribe::configure(CLI::App& app) {
    app.add_option("input", input_, "Path to an audio file.")->required()->type_name("<input>");
    recognition_.configure(app);
    app.add_option_function<std::string>(
           "-o,--output", [this](const std::string& value) { output_ = value; },
           "Write a timestamped JSON transcript to a new file.")
        ->type_name("<output>");
    app.add_flag("--json", json_, "Print JSON on stdout instead of growing timestamped text.");
}

void Transcribe::validate() {
    requireUTF8Path(input_, "<input>");
    if (output_) requireUTF8Path(*output_, "--output");
}

void Transcribe::run() {
    const bool live = !json_ && !output_;
    const std::string locale = recognition_.resolvedLocale(speech_);
    const std::filesystem::path input = commandPath(input_);
    const Transcript transcript = speech_.transcribe(
        input.string(), locale, recognition_.backend,
        [live](const TranscriptUpdate& update) {
            if (live && update.isFinal) Console::segment(update.segment);
        },
        {});
    if (output_) {
        const std::filesystem::path output = commandPath(*output_);
        AtomicFile::create(AurenJSON::encode(transcript, true), output, 0600);
        Console::out(output.string());
    } else if (json_) {
        Console::json(transcript);
    }
}

}  // namespace auren
