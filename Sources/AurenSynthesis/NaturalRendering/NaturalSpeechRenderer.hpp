#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Vocabulary/PronunciationList.hpp"
#include "AurenPocket/Synthesis/NaturalSpeechBackend.hpp"
#include "AurenPocket/Synthesis/NaturalSpeechFormat.hpp"
#include "AurenPocket/Voices/NaturalVoice.hpp"
#include "AurenSynthesis/NaturalRendering/NaturalSpeechEvent.hpp"
#include "AurenSynthesis/NaturalRendering/NaturalSpeechStats.hpp"
#include "AurenSynthesis/NaturalRendering/ParagraphTakes.hpp"
#include "AurenSynthesis/NaturalRendering/SpeechChunkChecker.hpp"
#include "AurenSynthesis/NaturalSpeech/SpokenFormNormalizer.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalRenderSettings.hpp"
#include "AurenSynthesis/NaturalVoices/ParagraphFallback.hpp"
#include "AurenSynthesis/Publishing/ExclusivePublisher.hpp"
#include "AurenSynthesis/Speech/RenderedAudio.hpp"

namespace auren {

// What one natural-voice render is asked for.
struct NaturalRenderRequest {
    std::string text;
    // "pocket:en:alba"; none is refused.
    std::optional<std::string> voiceIdentifier;
    // On the system voices' scale, 0.0 … 1.0; none keeps the voice's speed.
    std::optional<float> rate;
    // None: the renderer's own settings for the voice.
    std::optional<NaturalRenderSettings> settings;
    // A new file ending in .wav, .caf or .m4a (any letter case).
    std::filesystem::path output;
};

// Speaks a text into one audio file with a downloaded natural voice, mono at
// 24 kHz: the voice and its installed pack confirmed, the text cut into the
// paragraph plan's blocks, each block's words respelled and put in spoken
// form, its audio taken, heard back, retaken or read by a system voice
// (ParagraphTakes), sped up or slowed down, and written with its pause to a
// hidden temporary beside the output, which is then published without ever
// replacing a file. One render at a time; the render runs as a task of the
// caller's executor (the tool's run loop, the app's event loop), whose
// worker pool does the blocking work, one call at a time.
class NaturalSpeechRenderer {
public:
    static constexpr double sampleRate = NaturalSpeechFormat::sampleRate;
    static constexpr std::uint64_t seed = NaturalSpeechFormat::seed;
    static constexpr double fallbackMargin = ParagraphTakes::fallbackMargin;

    using EventHandler = std::function<void(const NaturalSpeechEvent&)>;

    struct Services {
        std::shared_ptr<NaturalSpeechBackend> backend;
        // None: takes are never heard back.
        std::shared_ptr<SpeechChunkChecker> checker;
        // Whether checks are on when a render is given no settings.
        bool checksByDefault = true;
        std::shared_ptr<ParagraphFallback> fallback;
        // Runs after the spoken-form rules; none: the rules alone.
        std::shared_ptr<SpokenFormNormalizer> normalizer;
        // The user's say-as list, loaded afresh for every render from a
        // worker thread; may throw. Empty: no respellings.
        std::function<PronunciationList()> pronunciations;
        // The natural-voice packs installed, scanned from any thread.
        std::function<std::set<NaturalVoicePack>()> installedPacks;
        // Empty: the host's exclusive rename through the renderer's environment.
        ExclusivePublisher::ExclusiveRename exclusiveRename;
    };

    NaturalSpeechRenderer(Services services, const SystemEnv& env);
    NaturalSpeechRenderer(const NaturalSpeechRenderer&) = delete;
    NaturalSpeechRenderer& operator=(const NaturalSpeechRenderer&) = delete;

    // Scans the installed packs on the calling thread and throws what the
    // voice resolution throws (NaturalVoiceResolution::voice).
    void checkVoice(std::string_view identifier) const;

    // None for an identifier the catalogue does not offer (a system voice);
    // else the fallback's default system voice for the voice's language,
    // checks on when there is a checker and checks are on by default, and
    // the spoken form on.
    std::optional<NaturalRenderSettings> settings(std::string_view identifier) const;

    // Renders the request; the renderer must outlive the task. Refusals,
    // in this order: no voice (invalidInput "A natural voice must be
    // named."), a render under way (unavailable "This natural voice renderer
    // is already rendering."), the voice or its pack, an empty text
    // ("Speech text is empty."), an output that is not a file, its format,
    // the rate, an existing output (the sink's "Speech output already
    // exists: <path>"). Then a file with fewer than one frame fails with
    // incomplete "The natural voice produced no audio.". Cancelling the
    // task ends it with CancellationError. After any failure no temporary
    // remains, no output was made or touched and `lastStats` is unchanged.
    Task<RenderedAudio> render(NaturalRenderRequest request);

    // Told every event of a render, on the render's executor, as it happens.
    void setOnEvent(EventHandler handler) { onEvent_ = std::move(handler); }
    const EventHandler& onEvent() const noexcept { return onEvent_; }

    // The statistics of the last render that succeeded; all zero before.
    const NaturalSpeechStats& lastStats() const noexcept { return lastStats_; }

private:
    // The voice of an identifier, with its pack's installed scan run on the
    // worker pool once per pack.
    Task<NaturalVoice> confirmedVoice(std::string identifier);
    Task<RenderedAudio> rendering(NaturalRenderRequest request, std::filesystem::path* temporary);

    const Services services_;
    const SystemEnv& env_;
    ParagraphTakes takes_;
    EventHandler onEvent_;
    NaturalSpeechStats lastStats_;
    bool rendering_ = false;
    std::set<NaturalVoicePack> confirmedPacks_;
};

}  // namespace auren
