/*
 * Speaks English text with flite's voices. initialize registers them once, the listing and
 * choosing methods answer from that list, and synthesize looks a voice up by name, sets streaming
 * and tempo as features on it and lets a callback pass the samples to the sink. Those features sit
 * on the shared voice object, so two renders must not overlap and each one restores them before it
 * returns.
 */
#include "AurenSynthesis/SystemVoices/FliteSpeechEngine.hpp"

#include <flite/flite.h>

#include <algorithm>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenSynthesis/Speech/SpeechRate.hpp"
#include "AurenSynthesis/Voices/VoiceLocale.hpp"

extern "C" {
// Declared by hand with C linkage, so that the names match those in the voice libraries.
cst_voice* register_cmu_us_kal(const char* voxdir);
cst_voice* register_cmu_us_kal16(const char* voxdir);
cst_voice* register_cmu_us_awb(const char* voxdir);
cst_voice* register_cmu_us_rms(const char* voxdir);
cst_voice* register_cmu_us_slt(const char* voxdir);
}

namespace auren {

namespace {

struct FliteSynthesis {
    const SystemSpeechEngine::ChunkSink* sink = nullptr;
    // Tells synthesize that the samples already went out through the callback, so that it does not
    // hand over the finished wave a second time.
    bool streamed = false;
    bool stopped = false;
};

int fliteStreamCallback(const cst_wave* wave, int start, int size, int /*last*/, cst_audio_streaming_info* info) {
    auto* synthesis = static_cast<FliteSynthesis*>(info->userdata);
    if (synthesis->stopped) return CST_AUDIO_STREAM_STOP;
    synthesis->streamed = true;
    if (wave == nullptr || size <= 0) return CST_AUDIO_STREAM_CONT;
    // `start` is where the new piece begins within the wave's samples. The chunk borrows them, so
    // the sink must copy what it keeps.
    const EngineChunk chunk{std::span<const std::int16_t>(wave->samples + start, static_cast<std::size_t>(size)),
                            wave->sample_rate, std::max(1, wave->num_channels)};
    if (!(*synthesis->sink)(chunk)) {
        synthesis->stopped = true;
        return CST_AUDIO_STREAM_STOP;
    }
    return CST_AUDIO_STREAM_CONT;
}

}  // namespace

std::shared_ptr<FliteSpeechEngine> FliteSpeechEngine::shared() {
    static const std::shared_ptr<FliteSpeechEngine> engine = std::make_shared<FliteSpeechEngine>();
    return engine;
}

FliteSpeechEngine::FliteSpeechEngine() = default;

FliteSpeechEngine::~FliteSpeechEngine() { worker_.sync([] {}); }

void FliteSpeechEngine::initialize() {
    if (initialized_) return;
    flite_init();
    const struct {
        const char* name;
        cst_voice* (*registerVoice)(const char*);
    } known[] = {{"kal", register_cmu_us_kal},
                 {"kal16", register_cmu_us_kal16},
                 {"awb", register_cmu_us_awb},
                 {"rms", register_cmu_us_rms},
                 {"slt", register_cmu_us_slt}};
    for (const auto& entry : known) {
        // A voice that fails to register is left out of the list. The table's order matters,
        // because voiceFor falls back to the first voice registered.
        cst_voice* voice = entry.registerVoice(nullptr);
        if (voice != nullptr) registered_.push_back(Registered{SystemVoice{entry.name, entry.name, "en-US"}, voice});
    }
    // Set after the loop, so later calls neither register the voices again nor list them twice.
    initialized_ = true;
}

std::vector<SystemVoice> FliteSpeechEngine::voices() {
    initialize();
    std::vector<SystemVoice> listed;
    for (const Registered& entry : registered_) listed.push_back(entry.voice);
    return listed;
}

std::optional<std::string> FliteSpeechEngine::voiceFor(std::string_view language) {
    initialize();
    // Every voice in the table is en-US, so any other language gets none, as does a tag without a
    // language code.
    if (VoiceLocale::languageCode(language) != "en") return std::nullopt;
    for (const Registered& entry : registered_) {
        if (entry.voice.name == "slt") return entry.voice.name;
    }
    if (registered_.empty()) return std::nullopt;
    return registered_.front().voice.name;
}

float FliteSpeechEngine::durationStretch(float rate) {
    // Stretch is the inverse of speed: factor 2 gives 0.5, half the duration. speedFactor never
    // goes below 0.5, so the stretch is at most 2 and the division is never by zero.
    return static_cast<float>(1.0 / SpeechRate::speedFactor(rate));
}

void FliteSpeechEngine::synthesize(const EngineUtterance& utterance, const ChunkSink& sink) {
    initialize();
    const auto found = std::find_if(registered_.begin(), registered_.end(),
                                    [&](const Registered& entry) { return entry.voice.name == utterance.voice; });
    if (found == registered_.end()) throw AurenError::unavailable("Speech voice is unavailable: flite:" + utterance.voice);
    cst_voice* voice = found->engineVoice;

    FliteSynthesis synthesis{&sink};
    cst_audio_streaming_info* info = new_audio_streaming_info();
    info->asc = fliteStreamCallback;
    // Points at a local, so the feature must be gone from the voice before this method returns.
    info->userdata = &synthesis;
    feat_set(voice->features, "streaming_info", audio_streaming_info_val(info));
    // A voice may carry a stretch of its own. Whether it had one is kept along with the value,
    // since putting back 1.0 is not the same as having no such feature.
    const bool hadStretch = feat_present(voice->features, "duration_stretch") != 0;
    const float previousStretch = hadStretch ? feat_float(voice->features, "duration_stretch") : 1.0F;
    // Without a rate the voice keeps its own stretch.
    if (utterance.rate) feat_set_float(voice->features, "duration_stretch", durationStretch(*utterance.rate));

    // The callback runs inside this call, so `streamed` and `stopped` are final once it returns.
    cst_wave* wave = flite_text_to_wave(utterance.text.c_str(), voice);

    // The voice is shared by every render: put its features back.
    feat_remove(voice->features, "streaming_info");
    if (hadStretch) {
        feat_set_float(voice->features, "duration_stretch", previousStretch);
    } else {
        feat_remove(voice->features, "duration_stretch");
    }
    // A voice that does not stream hands its samples over whole.
    if (wave != nullptr && !synthesis.streamed && !synthesis.stopped && wave->num_samples > 0) {
        const EngineChunk chunk{
            std::span<const std::int16_t>(wave->samples, static_cast<std::size_t>(wave->num_samples)),
            wave->sample_rate, std::max(1, wave->num_channels)};
        // The answer is ignored, because no further samples follow that a stop could hold back.
        sink(chunk);
    }
    // The wave is freed only now, because the chunk above points into its samples.
    if (wave != nullptr) delete_wave(wave);
    // No wave after a stop is a normal end; only without one does it count as a failure.
    if (wave == nullptr && !synthesis.stopped) throw AurenError::io("flite could not speak the text.");
}

}  // namespace auren
