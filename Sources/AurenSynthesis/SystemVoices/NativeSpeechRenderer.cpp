/*
 * Speaks a text into an audio file and answers which voice suits a language. Listing and choosing
 * voices run synchronously on each engine's worker, and an engine that fails there with AurenError
 * counts as having no voices. A render checks its request, resolves the voice, then splits in two:
 * the engine's worker feeds chunks into the queue of a shared RenderOperation while the calling
 * thread takes them out, writes them and publishes the result. Cancellation goes the other way,
 * through one atomic flag that the engine's sink reads.
 */
#include "AurenSynthesis/SystemVoices/NativeSpeechRenderer.hpp"

#include <sys/stat.h>

#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Dictation/DictationLanguage.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenSynthesis/Speech/SpeechRate.hpp"
#include "AurenSynthesis/SystemVoices/EspeakSpeechEngine.hpp"
#include "AurenSynthesis/SystemVoices/FliteSpeechEngine.hpp"
#include "AurenSynthesis/SystemVoices/RenderOperation.hpp"
#include "AurenSynthesis/Voices/VoiceLocale.hpp"
#include "AurenSynthesis/Voices/VoiceSelection.hpp"

namespace auren {

namespace {

constexpr const char* noEnglishVoice = "No installed English speech voice is available.";

// The locale of LC_ALL, LC_MESSAGES or LANG (the first set) as a tag:
// "fr_FR.UTF-8" gives "fr-FR"; nothing for none, "C" or "POSIX".
std::optional<std::string> rendererLocaleTag(const Environment& environment) {
    for (const char* key : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const auto found = environment.find(key);
        // An empty variable counts as unset, so the next one is tried.
        if (found == environment.end() || found->second.empty()) continue;
        // Cuts off the codeset and modifier: "de_DE.UTF-8" and "de_DE@euro" both become "de_DE".
        // Without either mark, find_first_of gives npos and the whole name stays.
        std::string name = found->second.substr(0, found->second.find_first_of(".@"));
        // The first set variable decides alone: with LC_ALL=C and LANG=fr_FR.UTF-8 the answer is
        // nothing, not "fr-FR".
        if (name.empty() || name == "C" || name == "POSIX") return std::nullopt;
        for (char& c : name)
            if (c == '_') c = '-';
        return name;
    }
    return std::nullopt;
}

// Bytes outside A to Z pass unchanged, so the result depends on no locale and UTF-8 sequences stay
// whole.
std::string rendererLowerASCII(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The engine's voices, on its worker; none when the engine cannot start
// (espeak-ng without its data), so that the other engine's voices stay.
std::vector<SystemVoice> rendererEngineVoices(SystemSpeechEngine& engine) {
    try {
        // The caller blocks until the worker has run this, so a listing waits behind a render that
        // is already speaking on the same engine.
        return engine.worker().sync([&engine] { return engine.voices(); });
    } catch (const AurenError&) {
        return {};
    }
}

}  // namespace

NativeSpeechRenderer::Services NativeSpeechRenderer::Services::system(const SystemEnv& env) {
    Services services;
    // Only the address is kept: env must outlive these services and the renderers built from them.
    services.env = &env;
    services.engines = {FliteSpeechEngine::shared(), EspeakSpeechEngine::shared()};
    services.environment = processEnvironment();
    return services;
}

NativeSpeechRenderer::NativeSpeechRenderer(Pronunciations pronunciations, Services services)
    : pronunciations_(std::move(pronunciations)), services_(std::move(services)) {}

std::vector<VoiceDescriptor> NativeSpeechRenderer::voices() const {
    std::vector<VoiceDescriptor> listed;
    for (const auto& engine : services_.engines) {
        const std::vector<SystemVoice> voices = rendererEngineVoices(*engine);
        for (const SystemVoice& voice : voices) {
            // This "<engine>:<voice>" form is what find() takes apart again; change both together.
            listed.push_back(VoiceDescriptor{std::string(engine->engineName()) + ":" + voice.name, voice.displayName,
                                             voice.language, std::string(engine->quality()), false, false});
        }
    }
    return listed;
}

std::optional<NativeSpeechRenderer::FoundVoice> NativeSpeechRenderer::find(std::string_view identifier) const {
    // The first colon splits, so a voice name may hold colons but an engine name may not:
    // "espeak-ng:roa/fr" gives "espeak-ng" and "roa/fr".
    const std::size_t colon = identifier.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view engineName = identifier.substr(0, colon);
    const std::string name(identifier.substr(colon + 1));
    for (const auto& engine : services_.engines) {
        // Only the named engine is asked for its voices, so looking up a flite voice does not
        // start espeak-ng. Both names must match exactly, letter case included.
        if (engine->engineName() != engineName) continue;
        const std::vector<SystemVoice> voices = rendererEngineVoices(*engine);
        for (const SystemVoice& voice : voices) {
            if (voice.name == name) return FoundVoice{engine, name};
        }
    }
    return std::nullopt;
}

void NativeSpeechRenderer::checkVoice(std::string_view identifier) const {
    if (!find(identifier)) throw AurenError::unavailable("Speech voice is unavailable: " + std::string(identifier));
}

std::optional<std::string> NativeSpeechRenderer::systemVoiceIdentifier(std::string_view language) const {
    const auto code = VoiceLocale::languageCode(language);
    if (!code) return std::nullopt;
    // flite speaks only English, and better than espeak-ng: it goes first
    // for English, last for every other language.
    std::vector<std::shared_ptr<SystemSpeechEngine>> order;
    // The two loops use opposite tests, so each engine lands in the order once. For "en" the first
    // loop takes flite and the second the rest; for "fr" the first takes the engines that are not
    // flite, and flite follows.
    for (const auto& engine : services_.engines) {
        if ((engine->engineName() == "flite") == (*code == "en")) order.push_back(engine);
    }
    for (const auto& engine : services_.engines) {
        if ((engine->engineName() == "flite") != (*code == "en")) order.push_back(engine);
    }
    for (const auto& engine : order) {
        std::optional<std::string> name;
        try {
            // The engine gets the whole tag, not just the code, so that it can prefer a voice of
            // the same region.
            name = engine->worker().sync([&] { return engine->voiceFor(language); });
        } catch (const AurenError&) {
            // An engine that cannot start has no voice to offer.
        }
        if (name) return std::string(engine->engineName()) + ":" + *name;
    }
    return std::nullopt;
}

std::optional<VoiceDescriptor> NativeSpeechRenderer::bestVoice(std::string_view language) const {
    return VoiceSelection::best(language, voices(), DictationLanguage::preferredLanguages(services_.environment),
                                DictationLanguage::currentRegion(services_.environment),
                                systemVoiceIdentifier(language));
}

std::string NativeSpeechRenderer::defaultVoiceIdentifier() const {
    const auto locale = rendererLocaleTag(services_.environment);
    // "en-GB" is kept; "fr-FR", a bare "en" and no locale at all become "en-US".
    const std::string language = locale && locale->starts_with("en-") ? *locale : "en-US";
    if (auto identifier = systemVoiceIdentifier(language)) return *identifier;
    // Second try, for a locale's English that no engine had a voice for.
    if (auto identifier = systemVoiceIdentifier("en-US")) return *identifier;
    throw AurenError::unavailable(noEnglishVoice);
}

// Everything that can be refused is refused before a file is made or the engine is given work.
// From the creation of the operation on, errors while receiving or writing chunks go through
// complete(), which removes the temporaries.
RenderedAudio NativeSpeechRenderer::render(const SpeechRenderRequest& request, std::stop_token stop) const {
    if (Unicode::isBlank(request.text)) throw AurenError::invalidInput("Speech text is empty.");
    if (request.output.empty() || !request.output.has_filename()) {
        throw AurenError::invalidInput("Speech output must be a file URL.");
    }
    struct stat existing {};
    // lstat does not follow links, so even a dangling symbolic link counts as existing. This only
    // fails early, before any speech is made; a file that appears during the render is left to the
    // exclusive rename at publication.
    if (::lstat(request.output.c_str(), &existing) == 0) {
        throw AurenError::invalidInput("Speech output already exists: " + request.output.string());
    }
    std::string extension = request.output.extension().string();
    // extension() keeps its dot: ".M4A" becomes "M4A" here and "m4a" below. A name without an
    // extension stays empty and is refused.
    if (!extension.empty()) extension.erase(0, 1);
    extension = rendererLowerASCII(extension);
    if (extension != "wav" && extension != "caf" && extension != "m4a") {
        throw AurenError::invalidInput("Unsupported speech output format ." + extension + "; use wav, caf, or m4a.");
    }
    SpeechRate::validate(request.rate);

    std::optional<FoundVoice> voice;
    if (request.voiceIdentifier) {
        voice = find(*request.voiceIdentifier);
        if (!voice) throw AurenError::unavailable("Speech voice is unavailable: " + *request.voiceIdentifier);
    } else {
        voice = find(defaultVoiceIdentifier());
        // defaultVoiceIdentifier() throws when it has no voice; this covers an identifier that the
        // engine's list, asked again by find(), does not contain.
        if (!voice) throw AurenError::unavailable(noEnglishVoice);
    }

    // The provider is called for each render, so a changed list applies from the next one.
    const PronunciationList pronunciations = pronunciations_ ? pronunciations_() : PronunciationList();
    EngineUtterance utterance{pronunciations.respelled(request.text).text, voice->name, request.rate};
    // No temporary exists yet, so throwing here leaves nothing to clean up.
    if (stop.stop_requested()) throw CancellationError();

    std::filesystem::path folder = request.output.parent_path();
    // A bare "speech.wav" has an empty parent path, which could not be opened as a folder.
    if (folder.empty()) folder = ".";
    RenderOperation::removeKilledRenders(folder, *services_.env);
    RenderOperation::Files files;
    // An m4a output is first recorded as CAF and encoded afterwards. The name must keep the shape
    // that removeKilledRenders() recognises, or leftovers would stay; lying beside the output
    // keeps the publishing rename on one file system.
    files.temporary = folder / (".auren-" + newUUIDString() + "." + (extension == "m4a" ? "caf" : extension));
    files.output = request.output;
    files.fileExtension = extension;
    const SystemEnv& env = *services_.env;
    ExclusivePublisher::ExclusiveRename rename = services_.exclusiveRename;
    if (!rename) {
        rename = [&env](const std::string& source, const std::string& destination) {
            return ExclusivePublisher::systemExclusiveRename(source, destination, env);
        };
    }
    // Shared, because after a stop the worker's job may still be running when this call has
    // returned.
    auto operation = std::make_shared<RenderOperation>(std::move(files), std::move(rename), env);

    // A stop request reaches the engine through its sink's answer and wakes
    // this thread at once.
    const std::stop_callback onStop(stop, [operation] { operation->cancelRequested = true; });
    // The job holds no reference to the engine: were it the last one, the
    // engine would end on its own worker, whose queue cannot join itself.
    // The engine's owners let go of it here or elsewhere, and its destructor
    // waits for this job.
    SystemSpeechEngine* const engine = voice->engine.get();
    engine->worker().async([operation, engine, utterance = std::move(utterance)] {
        // Stopped before the engine's turn came: it never speaks.
        if (operation->cancelRequested) {
            operation->chunks.close(std::make_exception_ptr(CancellationError()));
            return;
        }
        try {
            engine->synthesize(utterance, [&operation](const EngineChunk& chunk) {
                // Asked before the copy, to spare it once cancelled, and again after it, so that a
                // stop arriving meanwhile ends the synthesis without another chunk.
                if (operation->cancelRequested) return false;
                operation->chunks.offer(RenderChunk{std::vector<std::int16_t>(chunk.samples.begin(), chunk.samples.end()),
                                                    chunk.sampleRate, chunk.channels});
                return !operation->cancelRequested.load();
            });
            operation->chunks.close();
        } catch (...) {
            // An exception must not leave the worker's job; the queue carries it to the calling
            // thread.
            operation->chunks.close(std::current_exception());
        }
    });

    try {
        while (auto chunk = operation->chunks.next(stop)) operation->accept(*chunk);
    } catch (...) {
        // The engine stops at its next chunk; this render ends now.
        operation->cancelRequested = true;
        // The flag is set first, so the engine's sink already answers stop when the queue is
        // cancelled.
        operation->chunks.cancel();
        // With an error complete() does not return: it cleans up and throws.
        return operation->complete(std::current_exception());
    }
    return operation->complete(nullptr);
}

}  // namespace auren
