#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "AurenCLI/Commands/SpeakerModelSetup.hpp"
#include "AurenCLI/Commands/VoiceSupport.hpp"
#include "AurenCLI/Commands/WhisperModelSetup.hpp"
#include "AurenCLI/Entry/Command.hpp"
#include "AurenCLI/Entry/RecognitionOptions.hpp"
#include "AurenLlama/Install/TidyModelFetch.hpp"
#include "AurenLlama/Install/TidyModelInstall.hpp"
#include "AurenLlama/Install/TidyModelPin.hpp"
#include "AurenSpeech/Service/SpeechService.hpp"

namespace auren {

// murmel setup [--locale <locale>] [--backend <backend>] [--speakers]
//              [--whisper [--model <name>]] [--natural-voices] [--tidy-model]
//              [--from <path>]
//              [--remove-tidy-model] [--language <language>] [--force]
//
// Does exactly one thing: by default installs the live recognizer's assets
// for one locale and back end; with one model switch instead installs that
// model set (speaker models, the deep transcription model, a natural Reading
// voice pack, the Tidy Up model, downloaded or copied with --from) or
// removes the Tidy Up model. Progress, notices and the preparing line go to
// standard error; ready messages, credits and "Removed: Tidy Up model." to
// standard output. An installer's error ends the tool with 1 and nothing on
// standard output.
class Setup final : public Command {
public:
    static constexpr const char* name = "setup";
    static constexpr const char* abstract =
        "Install the live recognizer's transcription assets for a locale, the speaker models, or the deep "
        "transcription model.";

    // The installers a run reaches.
    struct Services {
        SpeechService speech;
        VoiceSupport voices;
        SpeakerModelSetup speakers;
        WhisperModelSetup whisper;
        std::filesystem::path tidyRoot;
        TidyModelPin tidyPin;
        TidyModelFetch::Fetch tidyFetch;
        TidyModelInstall::Seams tidySeams;

        static Services live();
    };

    // The options that choose the action.
    struct Choice {
        bool speakers = false;
        bool whisper = false;
        bool naturalVoices = false;
        bool tidyModel = false;
        bool removeTidyModel = false;
        bool force = false;
        std::optional<std::string> from{};
        std::optional<std::string> language{};
        // With --whisper: a model of the pinned table by name.
        std::optional<std::string> model{};
    };

    explicit Setup(Services services);

    void configure(CLI::App& app) override;
    void validate() override;
    void run() override;

    // The message of the first rule `choice` breaks, or nothing.
    static std::optional<std::string> problem(const Choice& choice);

    // The help's discussion; a model set this build cannot install is said
    // to be not available yet.
    static std::string discussion(bool speakers = true, bool naturalVoices = true);
    static constexpr const char* unavailableSpeakersText =
        "--speakers is not available in this build yet: it has no pinned list of the speaker-model files to check "
        "a download against.";
    static constexpr const char* unavailableVoicesText =
        "--natural-voices is not available in this build yet: it cannot install the natural Reading voices.";

    // The line of --remove-tidy-model: "Removed: Tidy Up model." only when
    // there was a model to remove.
    static std::string removedText(const TidyModelInstall::Removal& removal);

private:
    void installTidyModel(std::stop_token token) const;
    // Runs `install` so that Ctrl-C (or SIGTERM, SIGHUP) stops it; a stopped
    // install ends the tool with the signal's status (130 for Ctrl-C).
    static void untilStopped(const std::function<void(std::stop_token)>& install);
    void installSpeechAssets() const;

    Services services_;
    RecognitionOptions recognition_;
    Choice choice_;
};

}  // namespace auren
