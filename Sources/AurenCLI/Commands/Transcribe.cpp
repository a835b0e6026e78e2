/*
 * Transcribes one audio file and delivers the result as live lines, as JSON or in a new file. run
 * refuses a bad output path before it decodes, then passes SpeechService a callback that prints
 * final segments or moves a progress display, never both. The JSON forms are written once the
 * whole transcript has returned.
 */
#include "AurenCLI/Commands/Transcribe.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <exception>
#include <memory>
#include <stop_token>

#include "AurenAudio/Files/AudioFileDecoder.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Entry/CommandPath.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/FolderChain.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren {

Transcribe::Progress Transcribe::Progress::live() {
    Progress progress;
    progress.errorIsTerminal = [] { return ::isatty(STDERR_FILENO) == 1; };
    progress.duration = [](const std::filesystem::path& file) -> std::optional<double> {
        try {
            const AudioFileDecoder decoder(file);
            const auto frames = decoder.lengthFrames();
            // A stated length of 480,000 frames at 48,000 per second gives 10 seconds; the rate
            // test also keeps zero out of the division.
            if (!frames || decoder.sampleRate() <= 0) return std::nullopt;
            return static_cast<double>(*frames) / decoder.sampleRate();
        } catch (const std::exception&) {
            // The transcription reports what is wrong with the file.
            return std::nullopt;
        }
    };
    return progress;
}

Transcribe::Transcribe(SpeechService speech, Progress progress)
    : speech_(std::move(speech)), progress_(std::move(progress)) {}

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

// Creates nothing: it makes a bad path fail before a long transcription, and the file itself is
// made at the end of run.
void Transcribe::checkOutput(const std::filesystem::path& output, const SystemEnv& env) {
    const AtomicFile::OpenParent parent = AtomicFile::openParent(output, env);
    if (AtomicFile::entryType(output, env)) throw AurenError::invalidInput(parent.name + " already exists and is never replaced.");
    // Asks about the folder already opened, not its path again, and AT_EACCESS tests the effective
    // user's rights instead of the real user's.
    if (::faccessat(parent.fd.get(), ".", W_OK, AT_EACCESS) != 0) {
        throw AurenError::io("Cannot write to folder " + parent.folder.string() + ": " + systemReason(errno) + ".");
    }
}

// Empty functions count as "show nothing", since calling one would throw. The length is asked for
// last because the live version opens the file for it.
std::optional<double> Transcribe::progressSeconds(const std::filesystem::path& input, bool live) const {
    // The live lines show the progress themselves.
    if (live || !progress_.errorIsTerminal || !progress_.errorIsTerminal() || !progress_.duration) return std::nullopt;
    const auto seconds = progress_.duration(input);
    // The result is used as a divisor, so zero, negative, infinite and NaN lengths are dropped.
    if (!seconds || !std::isfinite(*seconds) || *seconds <= 0) return std::nullopt;
    return seconds;
}

void Transcribe::run() {
    const bool live = !json_ && !output_;
    std::optional<std::filesystem::path> output;
    if (output_) {
        output = commandPath(*output_);
        checkOutput(*output, SystemEnv::host());
    }
    const std::string locale = recognition_.resolvedLocale(speech_);
    const std::filesystem::path input = commandPath(input_);
    const std::optional<double> seconds = progressSeconds(input, live);
    // The printer exists exactly when `seconds` holds a value, which is what lets the callback
    // below dereference `seconds` after testing `progress` alone.
    const auto progress = seconds ? std::make_unique<ProgressPrinter>(progressLabel, progress_.write) : nullptr;
    if (progress) progress->report(0);
    // Once standard output fails nobody reads the lines: the decoding stops.
    std::stop_source stop;
    // The callback holds references to locals of run. With a 10-second file, a segment ending at 3
    // reports 0.3, and one ending at 10.2 is held at 0.99.
    const Transcript transcript = speech_.transcribe(
        input.string(), locale, recognition_.backend,
        [live, &stop, &progress, &seconds](const TranscriptUpdate& update) {
            // 100% only once the transcription has returned.
            if (progress) progress->report(std::min(update.segment.end / *seconds, 0.99));
            // Updates that are not final still move the progress above but are not printed.
            if (!live || !update.isFinal) return;
            Console::segment(update.segment);
            if (Console::outputFailure()) stop.request_stop();
        },
        stop.get_token());
    if (progress) progress->report(1);
    // The path is printed after the file is created, with access for its owner alone (0600). With
    // neither option nothing is left to print: the lines are already out.
    if (output) {
        AtomicFile::create(AurenJSON::encode(transcript, true), *output, 0600, SystemEnv::host());
        Console::out(output->string());
    } else if (json_) {
        Console::json(transcript);
    }
}

}  // namespace auren
