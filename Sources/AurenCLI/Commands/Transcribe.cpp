#include "AurenCLI/Commands/Transcribe.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <cerrno>
#include <stop_token>

#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Entry/CommandPath.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/FolderChain.hpp"
#include "AurenStorage/Files/SystemError.hpp"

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

void Transcribe::checkOutput(const std::filesystem::path& output) {
    const AtomicFile::OpenParent parent = AtomicFile::openParent(output);
    if (AtomicFile::entryType(output)) throw AurenError::invalidInput(parent.name + " already exists and is never replaced.");
    if (::faccessat(parent.fd.get(), ".", W_OK, AT_EACCESS) != 0) {
        throw AurenError::io("Cannot write to folder " + parent.folder.string() + ": " + systemReason(errno) + ".");
    }
}

void Transcribe::run() {
    const bool live = !json_ && !output_;
    std::optional<std::filesystem::path> output;
    if (output_) {
        output = commandPath(*output_);
        checkOutput(*output);
    }
    const std::string locale = recognition_.resolvedLocale(speech_);
    const std::filesystem::path input = commandPath(input_);
    // Once standard output fails nobody reads the lines: the decoding stops.
    std::stop_source stop;
    const Transcript transcript = speech_.transcribe(
        input.string(), locale, recognition_.backend,
        [live, &stop](const TranscriptUpdate& update) {
            if (!live || !update.isFinal) return;
            Console::segment(update.segment);
            if (Console::outputFailure()) stop.request_stop();
        },
        stop.get_token());
    if (output) {
        AtomicFile::create(AurenJSON::encode(transcript, true), *output, 0600);
        Console::out(output->string());
    } else if (json_) {
        Console::json(transcript);
    }
}

}  // namespace auren
