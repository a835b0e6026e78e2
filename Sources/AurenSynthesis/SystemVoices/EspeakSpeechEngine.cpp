/*
 * Speaks text through espeak-ng, whose started state, current voice and parameters are shared by
 * the whole process. The methods that use the library start it on first need, and synthesize hands
 * the caller's sink to the library's callback through a thread-local pointer that is set for one
 * call. Nothing here takes a lock, so these methods must run one at a time on the worker.
 */
#include "AurenSynthesis/SystemVoices/EspeakSpeechEngine.hpp"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenSynthesis/Speech/SpeechRate.hpp"
#include "AurenSynthesis/Voices/VoiceLocale.hpp"

namespace auren {

namespace {

// The sink of the synthesis in progress; espeak-ng's callback has no user
// pointer of its own that survives every event, so it reads this, which only
// the worker sets.
struct EspeakSynthesis {
    const SystemSpeechEngine::ChunkSink* sink = nullptr;
    int sampleRate = 0;
    // Set once the sink answers false. It keeps the sink from being called again and tells
    // synthesize that the early end was wanted.
    bool stopped = false;
};

// Points at a local of synthesize, so it is non-null only while espeak_Synth runs.
thread_local EspeakSynthesis* espeakCurrentSynthesis = nullptr;

// Answers 1 to end the synthesis and 0 to go on.
int espeakSynthCallback(short* samples, int count, espeak_EVENT* /*events*/) {
    EspeakSynthesis* synthesis = espeakCurrentSynthesis;
    if (synthesis == nullptr || synthesis->stopped) return 1;
    // espeak-ng also calls with no samples, as at the end of the synthesis; there is nothing to
    // pass on, but it is no reason to stop.
    if (samples == nullptr || count <= 0) return 0;
    // The chunk only borrows the library's buffer, so a sink that keeps samples must copy them
    // before it returns.
    const EngineChunk chunk{std::span<const std::int16_t>(samples, static_cast<std::size_t>(count)),
                            synthesis->sampleRate, 1};
    if (!(*synthesis->sink)(chunk)) {
        synthesis->stopped = true;
        return 1;
    }
    return 0;
}

// "en-us" as "en-US", "en-gb-x-rp" as "en-GB-x-rp": a region subtag of two
// letters in upper case, everything else as espeak-ng writes it.
std::string espeakLanguageTag(std::string_view language) {
    std::string tag(language);
    const std::size_t first = tag.find('-');
    if (first == std::string::npos) return tag;
    const std::size_t second = tag.find('-', first + 1);
    const std::size_t end = second == std::string::npos ? tag.size() : second;
    // Only a two-character second subtag is a candidate, so "es-419" stays as it is.
    if (end - first - 1 == 2) {
        for (std::size_t i = first + 1; i < end; ++i) {
            if (tag[i] >= 'a' && tag[i] <= 'z') tag[i] = static_cast<char>(tag[i] - 'a' + 'A');
        }
    }
    return tag;
}

}  // namespace

std::shared_ptr<EspeakSpeechEngine> EspeakSpeechEngine::shared() {
    static const std::shared_ptr<EspeakSpeechEngine> engine = std::make_shared<EspeakSpeechEngine>();
    return engine;
}

EspeakSpeechEngine::EspeakSpeechEngine() = default;

EspeakSpeechEngine::~EspeakSpeechEngine() { worker_.sync([] {}); }

void EspeakSpeechEngine::initialize() {
    if (initialized_) return;
    // Without the last flag espeak-ng would end the whole process when its data cannot be loaded.
    // The answer is the sample rate in Hz, or an error that is not positive.
    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0) throw AurenError::unavailable("espeak-ng could not be started.");
    espeak_SetSynthCallback(espeakSynthCallback);
    sampleRate_ = rate;
    // Set last, so a failed start is tried again at the next call.
    initialized_ = true;
}

std::vector<SystemVoice> EspeakSpeechEngine::voices() {
    initialize();
    std::vector<SystemVoice> listed;
    const espeak_VOICE** voices = espeak_ListVoices(nullptr);
    for (std::size_t index = 0; voices != nullptr && voices[index] != nullptr; ++index) {
        const espeak_VOICE* voice = voices[index];
        if (voice->identifier == nullptr || voice->name == nullptr || voice->languages == nullptr) continue;
        const std::string_view identifier(voice->identifier);
        if (identifier.starts_with("mb/") || identifier.find("mbrola") != std::string_view::npos) continue;
        // `languages` is a list of a priority byte and a language, ending
        // with an empty language; the first is the voice's own.
        const std::string_view language(voice->languages + 1);
        if (language.empty()) continue;
        // The identifier goes first and becomes the `name` that voiceFor compares and returns; the
        // voice's own name goes second.
        listed.push_back(SystemVoice{std::string(identifier), voice->name, espeakLanguageTag(language)});
    }
    return listed;
}

std::optional<std::string> EspeakSpeechEngine::voiceFor(std::string_view language) {
    initialize();
    const auto code = VoiceLocale::languageCode(language);
    if (!code) return std::nullopt;
    espeak_VOICE wanted{};
    const std::string tag = VoiceLocale::tagForm(language);
    // `wanted` holds only a pointer, so `tag` must live until the selection is done.
    wanted.languages = tag.c_str();
    // This changes the library's current voice, which does not disturb rendering because
    // synthesize selects its own voice each time.
    if (espeak_SetVoiceByProperties(&wanted) != EE_OK) return std::nullopt;
    const espeak_VOICE* current = espeak_GetCurrentVoice();
    if (current == nullptr || current->identifier == nullptr) return std::nullopt;
    // espeak-ng falls back to a voice of another language rather than none.
    for (const SystemVoice& voice : voices()) {
        if (voice.name == current->identifier) {
            if (VoiceLocale::languageCode(voice.language) == code) return voice.name;
            break;
        }
    }
    // Reached when espeak-ng's pick speaks another language or is not among the listed voices; the
    // base class then makes the choice.
    return SystemSpeechEngine::voiceFor(language);
}

int EspeakSpeechEngine::wordsPerMinute(float rate) {
    // lround takes halves away from zero: rate 0.0 has factor 0.5, and 175 * 0.5 = 87.5 becomes
    // 88.
    return static_cast<int>(std::lround(espeakRATE_NORMAL * SpeechRate::speedFactor(rate)));
}

void EspeakSpeechEngine::synthesize(const EngineUtterance& utterance, const ChunkSink& sink) {
    initialize();
    if (espeak_SetVoiceByName(utterance.voice.c_str()) != EE_OK) {
        throw AurenError::unavailable("Speech voice is unavailable: espeak-ng:" + utterance.voice);
    }
    // Set even without a rate, because the library would otherwise keep the one from the previous
    // utterance.
    espeak_SetParameter(espeakRATE, utterance.rate ? wordsPerMinute(*utterance.rate) : espeakRATE_NORMAL, 0);
    EspeakSynthesis synthesis{&sink, sampleRate_, false};
    espeakCurrentSynthesis = &synthesis;
    // The size counts the closing zero byte. Output is synchronous, so the callback has seen all
    // the samples when this returns.
    const espeak_ERROR result = espeak_Synth(utterance.text.c_str(), utterance.text.size() + 1, 0, POS_CHARACTER, 0,
                                             espeakCHARS_UTF8, nullptr, nullptr);
    espeakCurrentSynthesis = nullptr;
    // A stop asked for by the sink is a normal end, whatever the library answers.
    if (result != EE_OK && !synthesis.stopped) throw AurenError::io("espeak-ng could not speak the text.");
}

}  // namespace auren
