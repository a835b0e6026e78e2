#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Vocabulary/PronunciationList.hpp"
#include "AurenPocket/Synthesis/PocketEngine.hpp"
#include "AurenPocket/Voices/NaturalVoice.hpp"
#include "AurenSpeech/Service/SpeechService.hpp"
#include "AurenSynthesis/NaturalRendering/NaturalSpeechEvent.hpp"
#include "AurenSynthesis/NaturalRendering/NaturalSpeechRenderer.hpp"
#include "AurenSynthesis/SystemVoices/NativeSpeechRenderer.hpp"

namespace auren {

class EngineLogFilter;

// The tool's one binding of the natural voices: the renderer `read` and
// `say` use (the natural voices' engine over the installed packs, the
// hear-back check through the live speech engine, the system voices for
// the paragraphs it cannot read, the user's pronunciations), the packs
// installed as first looked up, a typed voice name made a natural voice or
// a refusal, and the renderer's events printed on standard error.
class NaturalVoicesCLI {
public:
    struct Services {
        const SystemEnv* env = nullptr;
        // Read for the temporary folder, the user's languages and
        // AUREN_NATURAL_CHECK.
        Environment environment;
        std::filesystem::path modelsRoot;
        PocketEngine::Loader loader;
        // What the hear-back check transcribes with.
        SpeechService speech;
        // The system voices of the paragraph fallback.
        NativeSpeechRenderer::Services systemVoices;
        // The installed packs, scanned from the disk.
        std::function<std::set<NaturalVoicePack>()> scanInstalled;
        // The user's pronunciation list, loaded afresh on each call.
        std::function<PronunciationList()> pronunciations;
        // One event line (Console::err in the tool).
        std::function<void(const std::string&)> write;
        // Whether the first renderer keeps the engine's chatter out of
        // standard error.
        bool filterEngineLog = false;

        // The tool's: the host, the process environment, the models root,
        // our engine with its default settings, the live speech engine,
        // flite and espeak-ng, the support folder's pronunciations.
        static Services live(const SystemEnv& env);
    };

    explicit NaturalVoicesCLI(Services services);
    ~NaturalVoicesCLI();
    NaturalVoicesCLI(const NaturalVoicesCLI&) = delete;
    NaturalVoicesCLI& operator=(const NaturalVoicesCLI&) = delete;

    // The process's binding, over Services::live(SystemEnv::host()).
    static NaturalVoicesCLI& process();

    // A renderer that may use the `installed` packs (never looked up again),
    // with its temporary files under `scratch` (none: the private temporary
    // folder), printing its events when `log` is set. Starts a sweep of old
    // natural-voice scratch folders in the private temporary folder on the
    // environment's worker pool. Never fails.
    std::unique_ptr<NaturalSpeechRenderer> renderer(bool log, const std::optional<std::filesystem::path>& scratch,
                                                    std::set<NaturalVoicePack> installed);

    // The packs installed as the first call found them; later calls do not
    // look again.
    std::set<NaturalVoicePack> installedPacks();

    // The natural voice a typed name or identifier means when its pack is
    // installed; none when it names no natural voice. Throws
    // AurenError::unavailable "The English natural voices are not installed.
    // Run murmel setup --natural-voices (about 530 MB)." (French: "…
    // --natural-voices --language fr (about 1.9 GB).") for a missing pack,
    // and "No natural voice is named \"<name>\". See: murmel voices list"
    // for a "pocket:" identifier the catalogue does not offer.
    std::optional<NaturalVoice> resolve(std::string_view name);

    // The user's pronunciation list; its load errors pass on.
    PronunciationList pronunciations() const;

    // How a refusal of a typed voice name ends: where the voices are listed.
    static constexpr const char* voicesListed = ". See: murmel voices list";

    // The sentence of a missing pack, as resolve throws it.
    static std::string notInstalled(NaturalVoicePack pack);
    // False only when AUREN_NATURAL_CHECK is exactly "0".
    static bool checksByDefault(const Environment& environment);
    // The line an event prints; none for a check that passed.
    static std::optional<std::string> eventLine(const NaturalSpeechEvent& event);

    // The folder the renderer's temporary files go in for `scratch`.
    std::filesystem::path temporaryRoot(const std::optional<std::filesystem::path>& scratch) const;

private:
    void filterEngineLogOnce();

    Services services_;
    Mutex mutex_;
    std::optional<std::set<NaturalVoicePack>> installedSnapshot_ AUREN_GUARDED_BY(mutex_);
    bool filterTried_ AUREN_GUARDED_BY(mutex_) = false;
};

}  // namespace auren
