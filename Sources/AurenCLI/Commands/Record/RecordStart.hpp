#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "AurenCLI/Commands/Record/RecordStartCheck.hpp"
#include "AurenCLI/Commands/Record/RecordingDeviceClaim.hpp"
#include "AurenCLI/Entry/Command.hpp"
#include "AurenCLI/Entry/MeetingLanguageOptions.hpp"
#include "AurenCLI/Entry/RecognitionOptions.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/ClosedEnum.hpp"
#include "AurenCore/Recorder/StopReason.hpp"
#include "AurenCore/Session/AudioSource.hpp"
#include "AurenMeeting/Finishing/MeetingPostProcessor/PostProcessingOptions.hpp"
#include "AurenMeeting/Live/Recording/RecordingDependencies.hpp"
#include "AurenMeeting/Live/Recording/RecordingOptions.hpp"
#include "AurenMeeting/Live/Recording/RecordingOutcome.hpp"
#include "AurenSpeech/Service/SpeechService.hpp"

namespace auren {

// murmel record start [options]
//
// Records one meeting in the foreground: the options become the options of
// one recording, which the recording workflow runs until it has stopped
// (Ctrl-C, SIGTERM, a closed terminal's SIGHUP, --duration, a stop request,
// or by itself) and is saved; then it says what happened. Exits 0 when the
// recording was saved cleanly (129, 128 + SIGHUP, when a hangup stopped it),
// 1 when it failed or its transcription needs a retry, 3 when it was saved
// but stopped by itself or its post-processing failed or was partly done.
// While it records, SIGINT, SIGTERM and SIGHUP ask it to stop and save
// instead of ending the process; once the audio is saved, one ends the
// process by its default action, after a line that says where the audio is
// and how to finish the transcript.
class RecordStart final : public Command {
public:
    static constexpr const char* name = "start";
    static constexpr const char* abstract = "Start a foreground recording. Ctrl-C saves and stops.";
    static const char* const discussion;

    // --screen: what the recording's screen capture records.
    enum class Screen { off, display, main };

    // What the command runs on: the speech service that resolves the default
    // locale, and the recording itself (the workflow with its dependencies,
    // from the options and the post-processing hook; none: no
    // post-processing), and whether the screen can be captured (a recording
    // asked to capture it when it cannot says so once and records audio
    // only). `live()` records with the live dependencies, a signal
    // stop source and the console reporter.
    struct Services {
        // What one recording gave: its outcome, and the signal that stopped
        // it (none when something else did).
        struct Recorded {
            RecordingOutcome outcome;
            std::optional<int> stopSignal{};
        };

        SpeechService speech;
        // Records with the post-processing hook and the work that follows
        // the saved audio meanwhile for it (each none without
        // post-processing).
        std::function<Recorded(const RecordingOptions&, RecordingDependencies::PostProcess,
                               RecordingDependencies::FollowSavedAudio)>
            record;
        // Why the screen cannot be captured ("no X11 display"), none when it
        // can; absent: it can.
        std::function<std::optional<std::string>()> screenUnavailable{};
        // The post-processing hook a recording's hook runs for the options
        // it builds; absent: the tool's own (makePostProcessHook).
        std::function<RecordingDependencies::PostProcess(const PostProcessingOptions&)> makePostProcessHook{};
        // What the computer answers about the options before the recording
        // starts (the speech models of its languages, the running
        // applications); absent: nothing is known and nothing is refused.
        std::function<RecordStartCheck::Conditions(const RecordingOptions&)> conditions{};
        // Claims the recording's devices until the claim goes; absent:
        // nothing is claimed.
        std::function<RecordingDeviceClaim(const RecordingOptions&)> claimDevices{};
        // Whether the final-transcript model is installed; absent: it is not.
        std::function<bool()> finalTranscriptModelInstalled{};

        static Services live();
        // The live answers: each language's asset status from `speech` (a
        // language the engine refuses keeps its sentence; any other failure
        // leaves it unknown), and the applications the sound server knows.
        static RecordStartCheck::Conditions liveConditions(const SpeechService& speech,
                                                           const RecordingOptions& options);
    };

    // Makes the recordings folder (and the folders above it) when missing,
    // before anything measures its free space; one that cannot exist fails
    // with "Cannot create the recordings folder <path>: <reason>".
    static void prepareRecordingsFolder(const std::filesystem::path& root, const SystemEnv& env);

    // What a returned outcome makes the command print on standard error, in
    // order, and how it ends: with the status alone, or by failing with
    // `error` (status 1).
    struct Report {
        std::vector<std::string> notes;
        std::optional<std::string> error;
        int status = 0;

        bool operator==(const Report&) const = default;
    };

    explicit RecordStart(Services services);

    void configure(CLI::App& app) override;
    void validate() override;
    void run() override;

    // The recording's options from the parsed ones, the resolved languages
    // (asking the speech service for the default locale when neither
    // --languages nor --locale was given) and the vocabulary.
    RecordingOptions recordingOptions(std::vector<std::string> vocabulary) const;

    // The strings of --vocabulary-file, consumed (empty without it); a file
    // that does not exist or is not a vocabulary is a ValidationError with
    // the reader's sentence.
    std::vector<std::string> readVocabulary() const;

    // The report of a returned outcome: the message of a failed or partial
    // post-processing, or of one that left the speakers unlabelled without
    // failing; "Saved <folder>"; with `finalTranscriptModel` (the Whisper
    // model is installed) and a transcript, the line that names `session
    // deep-transcribe` for the folder; then the rule that decides the status.
    // A transcription that needs a retry is the error, with retryNote().
    // `stopSignal`: the signal that stopped the recording; a hangup turns the
    // status of a clean save into 128 + SIGHUP, as for any command a closed
    // terminal ends.
    static Report report(const RecordingOutcome& outcome, std::optional<int> stopSignal = std::nullopt,
                         bool finalTranscriptModel = false, const std::filesystem::path& sessionsFolder = {});

    // How to transcribe a meeting whose live transcription was left
    // incomplete: "Run murmel session deep-transcribe <session> to transcribe
    // the meeting from its saved audio.", without the Whisper model first
    // naming `setup --whisper`; the session by its ID when its folder is
    // "<ID>.auren" in `sessionsFolder` (where the tool looks IDs up), else by
    // its path as one shell word.
    static std::string retryNote(const RecordingOutcome& outcome, bool finalTranscriptModel,
                                 const std::filesystem::path& sessionsFolder);

    // The line for a run whose word fixes could not ask the local model
    // because it is not installed (the word-fix stage's message names that
    // reason, kept in postprocess.json): the command that installs it.
    static std::optional<std::string> wordFixNote(const PostProcessingRecord& record);
    static constexpr std::string_view wordFixModelMissing =
        "Words the word list may have heard wrong were not checked: the Tidy Up model is not installed. Run murmel "
        "setup --tidy-model to install it (about 5.7 GB).";

    // Whether post-processing skipped the speaker labelling (diarizing was
    // skipped and no labels were aligned), as it does without speaker models.
    static bool labellingSkipped(const PostProcessingRecord& record);

    // The sentence for a recording that stopped by itself (low disk, a long
    // sleep, a long pause), none for any other reason.
    static std::optional<std::string> automaticStopExplanation(const StopReason& reason);

    // The options post-processing runs with after a recording: every
    // default but the reason the recording stopped.
    static PostProcessingOptions postProcessingOptions(const std::optional<StopReason>& stopReason);

private:
    // The hook handed to the recording: reads the reason the session's
    // recording stopped and runs the post-processing hook made for that,
    // with the echo check's windows searched while it recorded.
    RecordingDependencies::PostProcess recordingPostProcessHook(
        std::shared_ptr<const EchoDelayWindowCache> echoWindows) const;

    Services services_;

    std::optional<std::string> name_;
    bool defaultName_ = false;
    AudioSource source_ = AudioSource::microphoneAndSystem;
    RecognitionOptions recognition_;
    MeetingLanguageOptions meetingLanguages_;
    std::optional<std::string> directory_;
    std::optional<double> duration_;
    bool recordOnly_ = false;
    bool noPostprocess_ = false;
    std::optional<std::string> app_;
    std::optional<std::string> sessionID_;
    bool noLiveText_ = false;
    bool othersInRoom_ = false;
    std::optional<std::string> microphone_;
    std::optional<std::int64_t> expectedSpeakers_;
    std::optional<std::string> vocabularyFile_;
    Screen screen_ = Screen::off;
};

constexpr std::array<EnumCase<RecordStart::Screen>, 3> enumCases(RecordStart::Screen) {
    return {{{RecordStart::Screen::off, "off"},
             {RecordStart::Screen::display, "display"},
             {RecordStart::Screen::main, "main"}}};
}

}  // namespace auren
