#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCLI/Entry/Command.hpp"
#include "AurenCLI/Entry/MeetingLanguageOptions.hpp"
#include "AurenCLI/Entry/RecognitionOptions.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Live/LiveTranscript/LiveSpeechSession.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionImportCommand.hpp"
#include "AurenSpeech/Service/SpeechService.hpp"

namespace auren {

// murmel session import <audio-file> [--name <name>] [--directory <path>]
//     [--locale <locale> | --languages <list>] [--backend <backend>]
//     [--vocabulary-file <path>] [--no-transcribe] [--no-postprocess]
//
// Makes a local audio file a new meeting (SessionImportCommand): its audio
// the microphone track of an in-person meeting, transcribed by the live
// speech engine and its speakers labelled, unless the options leave either
// out. The vocabulary file is read (and left in place) before any audio is.
// Prints "Importing <file>…", the import's progress by tenths and each new
// labelling line on standard error, the outcome's summary there too, then
// the new session's path on standard output once labelling has ended; ends
// with the outcome's exit code (0, or 3 when labelling did not succeed).
// Ctrl-C cancels the work: during the import nothing is kept ("The import was
// cancelled; nothing was imported.", 1), during labelling the session is kept
// (its summary, its path, 3); a second Ctrl-C ends the process at once.
class SessionImport final : public Command {
public:
    static constexpr const char* name = "import";
    static constexpr const char* abstract = "Create a session from an audio file, transcribe it, and label its speakers.";

    static std::string discussion();

    // The largest vocabulary file read.
    static constexpr std::int64_t maximumVocabularyBytes = 1'048'576;

    // What the command runs on besides the body's own defaults.
    struct Services {
        // The locale when neither --locale nor --languages is given.
        SpeechService speech;
        // The transcription's sessions; none: the importer's default engine.
        LiveSpeechFactory makeSpeech;
        // How the labelling after a transcribed import is run and summed up.
        SessionImportCommand::Pipeline pipeline{};
        // The clocks and file steps of the import (`live`: the host's).
        std::reference_wrapper<const SystemEnv> env;
        // Whether the final-transcript model is installed; absent: it is not.
        std::function<bool()> finalTranscriptModelInstalled{};

        static Services live();
    };

    // The line after the outcome's summary that names `session
    // deep-transcribe` for the new session: only when it was `transcribed`
    // and the Whisper model is installed.
    static std::optional<std::string> finalTranscriptLine(const SessionImportCommand::Outcome& outcome,
                                                          bool transcribed, bool finalTranscriptModel);

    // "Importing: <n> %" on standard error for each new tenth of the
    // import's fraction (clamped to at most 1; negative or not a number: 0),
    // from 10 to 100, in rising order, each at most once; a fraction that
    // falls back prints nothing. Safe to call from any thread.
    class ImportProgressPrinter {
    public:
        using Write = std::function<void(const std::string& line)>;
        // `write` defaults to Console::err.
        explicit ImportProgressPrinter(Write write = {});
        void report(double fraction);

    private:
        Write write_;
        Mutex mutex_;
        int last_ AUREN_GUARDED_BY(mutex_) = -1;
    };

    static constexpr const char* cancelNotice = "Cancelling\u2026 (press Ctrl-C again to quit at once)";
    static constexpr const char* vocabularyRefusal =
        "The vocabulary file is not a Murmel vocabulary (schemaVersion 1 with strings).";

    explicit SessionImport(Services services = Services::live());

    void configure(CLI::App& app) override;
    void validate() override;
    void run() override;

private:
    // The strings of the vocabulary file, none without --vocabulary-file.
    std::vector<std::string> readVocabulary() const;
    SessionImportCommand::Request request(std::vector<std::string> vocabulary) const;
    std::int32_t work(const SessionImportCommand::Request& request, std::stop_token stop) const;

    Services services_;
    std::string audioFile_;
    std::optional<std::string> name_;
    std::optional<std::string> directory_;
    RecognitionOptions recognition_;
    MeetingLanguageOptions meetingLanguages_;
    std::optional<std::string> vocabularyFile_;
    bool noTranscribe_ = false;
    bool noPostprocess_ = false;
};

}  // namespace auren
