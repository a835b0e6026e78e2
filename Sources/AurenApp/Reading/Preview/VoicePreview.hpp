#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "AurenAppModel/Reading/Preview/PreviewPlayback.hpp"
#include "AurenAppModel/Reading/Preview/SystemSpeaker.hpp"
#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenPocket/Voices/NaturalVoice.hpp"
#include "AurenSynthesis/Speech/VoiceDescriptor.hpp"

namespace auren {

class HelperNaturalRenderer;
class MaintenanceLauncher;
class NaturalVoiceHelpers;

// Lets the user hear a voice before a reading is made with it: a sample
// sentence in the voice's language, or the caller's text, at the chosen
// speed. System voices are spoken live by a system speaker; natural voices
// are rendered by the tool into "preview.caf" in a private scratch folder
// ("auren-preview-<UUID>", 0700, in the per-user temporary folder,
// registered with the natural-voice helpers while it exists) and that file
// is played. One thing plays at a time: `speak` stops what plays first.
// Busy while a speaker, a natural render or a playback is set; every change
// into or out of idle is told through `onChange`. Main executor only; held
// by a shared pointer, since its reports and its render hold it weakly.
class VoicePreview final : public std::enable_shared_from_this<VoicePreview> {
public:
    struct NaturalRender {
        std::string text;
        std::string voiceIdentifier;
        std::optional<float> rate;
        std::filesystem::path file;
    };
    using RenderNatural = std::function<Task<void>(NaturalRender request)>;
    // Starts playing a rendered file; throws when it cannot.
    using StartPlayback =
        std::function<std::shared_ptr<PreviewPlayback>(const std::filesystem::path& file, std::weak_ptr<VoicePreview>)>;
    using MakeSpeaker = std::function<std::shared_ptr<SystemSpeaker>(SystemSpeaker::Ended ended)>;

    struct Services {
        std::shared_ptr<Executor> main;  // required: the app's main executor
        // A new speaker for each system-voice preview; none: a system voice
        // speaker over espeak-ng and flite.
        MakeSpeaker makeSpeaker{};
        // The system voices there are; none: espeak-ng's and flite's.
        std::function<std::vector<VoiceDescriptor>()> systemVoices{};
        // The best system voice for a language; none: the system voices'
        // own choice.
        std::function<std::optional<VoiceDescriptor>(std::string_view language)> bestSystemVoice{};
        // The installed natural-voice packs; none: those under the models
        // root.
        std::function<std::set<NaturalVoicePack>()> installedPacks{};
        // The language to preview in when no voice is named; none: the
        // user's first interface language, else "en-US".
        std::function<std::string()> preferredLanguage{};
        // The registry of scratch folders; none: the app's.
        NaturalVoiceHelpers* helpers = nullptr;
        // The temporary folder's variables.
        Environment environment = processEnvironment();
        // Copied: it need only last the call.
        std::reference_wrapper<const SystemEnv> env;
    };

    static std::shared_ptr<VoicePreview> make(Services services);
    ~VoicePreview();
    VoicePreview(const VoicePreview&) = delete;
    VoicePreview& operator=(const VoicePreview&) = delete;

    // Stops whatever plays, then previews `voiceIdentifier` (a system or
    // natural voice; none: the default voice for the preferred language)
    // at `speed` with `text` (none: the sample sentence). Returns at once.
    void speak(const std::optional<std::string>& voiceIdentifier, double speed,
               const std::optional<std::string>& text = std::nullopt);
    // Stops the current preview, if any, and tells the change.
    void stop();
    bool isBusy() const;

    // The sample sentence of a language identifier, with or without a
    // region; English for a language without one. Never empty.
    static std::string sample(std::string_view language);
    // A render function for `renderNatural` over `renderer`, and over a new
    // helper renderer of `launcher`.
    static RenderNatural renderedBy(std::shared_ptr<HelperNaturalRenderer> renderer);
    static RenderNatural renderedByHelper(std::shared_ptr<MaintenanceLauncher> launcher, const SystemEnv& env);
    // The default playback: the file's contents played by Qt Multimedia's
    // media player; throws AurenError::io "The voice sample could not be
    // played." when it does not start.
    static std::shared_ptr<PreviewPlayback> mediaPlayback(const std::filesystem::path& file,
                                                          std::weak_ptr<VoicePreview> preview);

    // A playback tells its end (played or failed): it clears the current
    // playback only when it is that one.
    void playbackFinished(const PreviewPlayback& playback);

    StartPlayback startPlayback = mediaPlayback;
    // Unset: natural voices are silently not previewed.
    RenderNatural renderNatural{};
    std::function<void()> onChange{};
    std::function<void(const std::string& problem)> onError{};

private:
    explicit VoicePreview(Services services);
    void speakNatural(const NaturalVoice& voice, double speed, const std::optional<std::string>& text);
    void speakSystem(SystemUtterance utterance);
    void ended(SystemSpeaker& speaker);
    void changed();
    // One natural preview's render.
    struct NaturalJob;
    static Task<void> naturalTask(std::weak_ptr<VoicePreview> weak, NaturalJob job);

    const SystemEnv env_;
    Services services_;
    std::shared_ptr<SystemSpeaker> synthesizer_;
    std::optional<LaunchedTask<void>> natural_;
    std::shared_ptr<PreviewPlayback> player_;
    std::map<const SystemSpeaker*, std::shared_ptr<SystemSpeaker>> stopping_;
};

}  // namespace auren
