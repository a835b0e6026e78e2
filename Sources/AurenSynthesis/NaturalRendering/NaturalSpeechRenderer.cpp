/*
 * Turns a text into a published audio file block by block, as a coroutine that hands its blocking
 * work to offload. render() refuses overlapping renders and removes the temporary afterwards;
 * rendering() confirms the voice, validates the request, opens the sink, then prepares, takes,
 * stretches and writes one block before starting the next, and finally closes and publishes. One
 * RenderState passes through the whole loop, and its statistics reach lastStats_ only once the
 * file is published.
 */
#include "AurenSynthesis/NaturalRendering/NaturalSpeechRenderer.hpp"

#include <fcntl.h>

#include <exception>
#include <set>
#include <span>
#include <stop_token>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenSynthesis/NaturalRendering/NaturalVoiceResolution.hpp"
#include "AurenSynthesis/NaturalRendering/PublicationStop.hpp"
#include "AurenSynthesis/NaturalSpeech/NaturalSpeechSpeed.hpp"
#include "AurenSynthesis/NaturalSpeech/SpokenForm.hpp"
#include "AurenSynthesis/NaturalSpeech/TimeStretch.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalSpeechPlan.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalSpeechSink.hpp"
#include "AurenSynthesis/Speech/SpeechRate.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceCatalog.hpp"

namespace auren {

namespace {

// Changes only the letters A to Z, so the result does not depend on the locale and other bytes
// stay as they are.
std::string naturalRendererLowerASCII(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The words of one block as the voice is given them.
struct NaturalRendererWords {
    std::string text;
    std::vector<std::string> spellings;
};

}  // namespace

// The event lambda reads onEvent_ at each event, so a handler set after construction is still
// told. It captures this, which ties takes_ to this object's address, and takes_ is built from
// services_, which therefore has to be declared before it.
NaturalSpeechRenderer::NaturalSpeechRenderer(Services services, const SystemEnv& env)
    : services_(std::move(services)),
      env_(env),
      takes_(ParagraphTakes::Services{services_.backend, services_.checker, services_.fallback,
                                      [this](const NaturalSpeechEvent& event) {
                                          if (onEvent_) onEvent_(event);
                                      }},
             env) {}

void NaturalSpeechRenderer::checkVoice(std::string_view identifier) const {
    static_cast<void>(NaturalVoiceResolution::voice(identifier, services_.installedPacks()));
}

std::optional<NaturalRenderSettings> NaturalSpeechRenderer::settings(std::string_view identifier) const {
    const std::optional<NaturalVoice> voice = NaturalVoiceCatalog::voice(identifier);
    if (!voice) return std::nullopt;
    NaturalRenderSettings proposed;
    // The checker may be null here, but the fallback is used without a test and must be set.
    proposed.fallbackVoice = services_.fallback->defaultVoice(NaturalVoiceResolution::language(voice->pack));
    proposed.checked = services_.checker != nullptr && services_.checksByDefault;
    proposed.spokenForm = true;
    return proposed;
}

// A pack is remembered only after the resolution has accepted it. A missing pack is thus scanned
// for again at the next render and found if it was installed meanwhile, while the removal of a
// remembered pack goes unnoticed here.
Task<NaturalVoice> NaturalSpeechRenderer::confirmedVoice(std::string identifier) {
    if (const std::optional<NaturalVoice> known = NaturalVoiceCatalog::voice(identifier)) {
        if (confirmedPacks_.contains(known->pack)) co_return *known;
    }
    auto scan = offload([installedPacks = services_.installedPacks](std::stop_token) { return installedPacks(); });
    const std::set<NaturalVoicePack> installed = co_await std::move(scan);
    NaturalVoice voice = NaturalVoiceResolution::voice(identifier, installed);
    confirmedPacks_.insert(voice.pack);
    co_return voice;
}

Task<RenderedAudio> NaturalSpeechRenderer::render(NaturalRenderRequest request) {
    if (!request.voiceIdentifier) throw AurenError::invalidInput("A natural voice must be named.");
    // Both refusals come before the try block, so a refused call cannot clear the flag of the
    // render under way. The flag is set before the first co_await, so a second render on the same
    // executor finds it set.
    if (rendering_) throw AurenError::unavailable("This natural voice renderer is already rendering.");
    rendering_ = true;
    std::filesystem::path temporary;
    std::exception_ptr failure;
    std::optional<RenderedAudio> rendered;
    try {
        auto work = rendering(std::move(request), &temporary);
        rendered = co_await std::move(work);
    } catch (...) {
        // The failure is held, not passed on at once, so that the removal and the reset of the
        // flag below run on both paths.
        failure = std::current_exception();
    }
    // Normally gone already (published, or never made); the result is ignored.
    if (!temporary.empty()) static_cast<void>(env_.files.remove(AT_FDCWD, temporary.c_str(), 0));
    rendering_ = false;
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*rendered);
}

Task<RenderedAudio> NaturalSpeechRenderer::rendering(NaturalRenderRequest request, std::filesystem::path* temporary) {
    auto confirming = confirmedVoice(*request.voiceIdentifier);
    const NaturalVoice voice = co_await std::move(confirming);
    const std::string language = NaturalVoiceResolution::language(voice.pack);
    const NaturalRenderSettings chosen =
        request.settings ? *request.settings : settings(*request.voiceIdentifier).value_or(NaturalRenderSettings{});

    const std::vector<NaturalSpeechPlan::Block> blocks = NaturalSpeechPlan::blocks(request.text);
    if (blocks.empty()) throw AurenError::invalidInput("Speech text is empty.");
    if (request.output.empty() || !request.output.has_filename()) {
        throw AurenError::invalidInput("Speech output must be a file URL.");
    }
    // An output "Talk.WAV" gives ".WAV", then "WAV", then "wav". A name without an extension
    // leaves an empty string, which the format test refuses.
    std::string extension = request.output.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    extension = naturalRendererLowerASCII(extension);
    if (extension != "wav" && extension != "caf" && extension != "m4a") {
        throw AurenError::invalidInput("Unsupported speech output format ." + extension + "; use wav, caf, or m4a.");
    }
    // The rate is the last part of the request to be tested before the sink is opened, so a bad
    // request is refused before any file is made.
    SpeechRate::validate(request.rate);
    const double speed = NaturalSpeechSpeed::factor(request.rate);

    // Checking needs a checker, the setting, and a language that the checker has not turned down
    // in an earlier render. The takes may switch it off for the rest of this render.
    ParagraphTakes::RenderState state;
    state.checking = services_.checker != nullptr && chosen.checked && takes_.canCheck(language);

    // The temporary goes in the output's own folder because a rename cannot cross file systems; a
    // bare "a.wav" has no parent and uses ".". The path is stored through the pointer before the
    // sink opens, so render() can clean up even when the opening fails.
    std::filesystem::path folder = request.output.parent_path();
    if (folder.empty()) folder = ".";
    *temporary = folder / (".auren-" + newUUIDString() + "." + extension);
    const SystemEnv* env = &env_;
    auto opening = offload([path = *temporary, output = request.output, env](std::stop_token) {
        return std::shared_ptr<NaturalSpeechSink>(NaturalSpeechSink::open(path, output, sampleRate, *env));
    });
    const std::shared_ptr<NaturalSpeechSink> sink = co_await std::move(opening);

    auto loading = offload([pronunciations = services_.pronunciations](std::stop_token) {
        return pronunciations ? pronunciations() : PronunciationList();
    });
    // Loaded once and shared read-only, so each block of this render is respelled from the same
    // list.
    const auto list = std::make_shared<const PronunciationList>(co_await std::move(loading));

    for (const NaturalSpeechPlan::Block& block : blocks) {
        if ((co_await currentToken()).stop_requested()) throw CancellationError();
        auto preparing = offload([list, text = block.text, spokenForm = chosen.spokenForm, language,
                                  normalizer = services_.normalizer](std::stop_token) {
            // Respelling comes first, so the spoken-form rules see the user's replacements. The
            // spellings travel with the words because the check of a take needs them too.
            PronunciationList::Respelling respelling = list->respelled(text);
            NaturalRendererWords words{std::move(respelling.text), std::move(respelling.spellings)};
            if (spokenForm) words.text = SpokenForm::text(words.text, language, normalizer.get());
            return words;
        });
        NaturalRendererWords words = co_await std::move(preparing);

        // The takes change `state` through this pointer. It lives in this coroutine's frame, which
        // stays in place while the block is awaited.
        auto taking = takes_.paragraph(ParagraphTakes::Block{std::move(words.text), std::move(words.spellings),
                                                             block.paragraph, voice, chosen.fallbackVoice},
                                       &state);
        auto samples = std::make_shared<const std::vector<float>>(co_await std::move(taking));

        auto writing = offload([sink, samples, speed, pause = block.pauseAfter](std::stop_token) {
            // The speed change comes after the takes have been heard back, so checks judge the
            // voice at its own speed. The pause is appended after stretching and keeps its planned
            // length at any speed.
            const std::vector<float> stretched = TimeStretch::apply(*samples, sink->sampleRate(), speed);
            sink->use([&](NaturalSpeechFileWriter& writer) {
                writer.append(stretched);
                writer.appendSilence(pause);
            });
            return true;
        });
        co_await std::move(writing);
    }

    // The file is closed before it is published, and the frame count, read after the close, covers
    // speech and pauses alike.
    auto closing = offload([sink](std::stop_token) {
        return sink->use([](NaturalSpeechFileWriter& writer) {
            writer.close();
            return writer.frames();
        });
    });
    const std::int64_t frames = co_await std::move(closing);

    // A paragraph cut into several blocks counts once: blocks of paragraphs 0, 0 and 1 give 2.
    std::set<int> paragraphs;
    for (const NaturalSpeechPlan::Block& block : blocks) paragraphs.insert(block.paragraph);
    state.stats.paragraphs = static_cast<std::int64_t>(paragraphs.size());
    state.stats.audioSeconds = static_cast<double>(frames) / sampleRate;
    if (frames < 1) throw AurenError::incomplete("The natural voice produced no audio.");
    const std::stop_token token = co_await currentToken();
    if (token.stop_requested()) throw CancellationError();

    // Carries the task's stop request to the publisher, which asks a function and not a token. It
    // is shared because both the stop callback and the worker's job use it.
    const auto stop = std::make_shared<PublicationStop>();
    {
        const std::stop_callback onStop(token, [stop] { stop->set(); });
        auto publishing = offload([stop, source = *temporary, destination = request.output,
                                   rename = services_.exclusiveRename, env](std::stop_token) {
            // Catches a stop that arrived while the job was waiting for a worker, before the
            // destination is touched.
            if (stop->isSet()) throw CancellationError();
            ExclusivePublisher::PublishRequest publication;
            publication.source = source;
            publication.destination = destination;
            publication.existing = "Speech output already exists";
            publication.exclusiveRename = rename;
            publication.isCancelled = [stop] { return stop->isSet(); };
            ExclusivePublisher::publish(publication, *env);
            return true;
        });
        co_await std::move(publishing);
    }

    // Reached only after publication, so a failed render leaves the earlier statistics in place.
    // No test for cancellation follows, since the output exists by now.
    lastStats_ = state.stats;
    // The duration comes from the frames written: 36000 frames at 24000 a second are 1.5 seconds.
    co_return RenderedAudio{request.output, static_cast<double>(frames) / sampleRate, frames, sampleRate};
}

}  // namespace auren
