#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/TextRepair/DeepTranscribedLabel.hpp"
#include "AurenCore/TextRepair/DeepTranscriber.hpp"
#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"
#include "AurenStorage/Models/PinnedFile.hpp"
#include "AurenWhisper/ChunkDecision.hpp"
#include "AurenWhisper/WhisperCppEngine.hpp"
#include "AurenWhisper/WhisperEngine.hpp"
#include "AurenWhisper/WhisperModels.hpp"

namespace auren {

// The final-transcript engine over a Whisper model. A track is cut into
// spans (the voice activity chunks packed into at most 29 s, with pieces of
// at most 20 s of the stretches the recorded transcript heard words in); a
// track that fits one 30 s window is one span, the whole of it, decoded as
// whisper_full decodes it, without a detector pass. Each span is decoded
// once, with the vocabulary prompt; a span that comes back empty although
// it was loud or held recorded words (and was not silent, below -80 dB) is
// halved at its quietest tenth of a second and decoded again (twice deep at
// most), else marked unheard; a span that fails is decoded alone once more,
// and when it fails again the whole call fails. The words' times are kept
// out of the pauses of each span's audio (WhisperWordPauses). The spans are decoded in order, each
// prompted after the vocabulary with the end of the text before it (what
// prompted the span before, then that span's own words), unless that span
// failed, kept no words, or its words were unlikely or repeated themselves
// (WhisperPreviousText). Calls must not overlap.
class WhisperTranscriber final : public DeepTranscriber {
public:
    // `withPrompt`: the spans are decoded with the request's prompt (see
    // `decodesWithPrompt`, the default); `withPreviousText`: with the text
    // of the span before (see `decodesWithPreviousText`, the default).
    WhisperTranscriber(std::string model, std::unique_ptr<WhisperEngine> engine, bool withPrompt = decodesWithPrompt,
                       bool withPreviousText = decodesWithPreviousText);

    // The installed model `model` under `root` on whisper.cpp. Throws
    // AurenError::unavailable when the model is not installed (by `pin`) or
    // does not load, CancellationError when stopped meanwhile. The install
    // is checked through the file steps of `env`.
    static std::unique_ptr<WhisperTranscriber> load(const std::filesystem::path& root, const std::string& model,
                                                    const WhisperCppSettings& settings, const PinnedFile& pin,
                                                    const SystemEnv& env, std::stop_token stopToken = {});

    std::string engine() const override { return engineName_; }
    std::string displayName() const override { return DeepTranscriptionModel::displayNameOf(model_); }
    std::int64_t promptTokenCount(const std::string& text) override;
    std::vector<DeepTranscribedSegment> transcribe(const DeepTranscriptionRequest& request, const Progress& progress,
                                                   std::stop_token stopToken) override;

    // Whether the spans are decoded with the request's prompt: on real
    // weights the prompt (a meeting's name and vocabulary) lowered the word
    // error rate of speech that says its terms, and cost nothing on speech
    // that does not. Each span is decoded once, with it: a second decode
    // without it to choose from doubled a named meeting's time.
    static constexpr bool decodesWithPrompt = true;

    // Whether each span is prompted with the text before it, as whisper_full
    // prompts each window with the windows before: on whisper-base over a
    // 10-minute meeting of two voices, spans decoded on their own read
    // 2.72 % (a name and a verb spelled anew in every span) against
    // whisper_full's 1.27 %, and 1.03 % with it. The text goes with its
    // segments' timestamps: without them the model wrote whole spans as
    // one segment and began spans with made-up phrases (4.83 %).
    static constexpr bool decodesWithPreviousText = true;

    // Totals over the transcriber's life. Every span is decoded once, so
    // no decode without the prompt is kept (`fallbacks` stays 0) and no
    // choice between two is logged (`chunkLog` stays empty).
    std::int64_t fallbacks() const noexcept { return fallbacks_; }
    std::int64_t splits() const noexcept { return splits_; }
    std::int64_t chunkCount() const noexcept { return chunkCount_; }
    const std::vector<ChunkDecision>& chunkLog() const noexcept { return chunkLog_; }
    static constexpr double maxChunkSeconds = 20.0;

    // "<n> stretch(es) of audio (from <t> s, …) could not be transcribed, so
    // the transcript would leave it out.", a "?" for an unknown start.
    static std::string incompleteMessage(const std::vector<std::optional<double>>& startSeconds);

private:
    struct Span {
        std::int64_t offset = 0;
        std::span<const float> samples;
        std::int64_t recordedWords = 0;
    };
    struct Decoded {
        std::int64_t offset = 0;
        std::int64_t count = 0;
        WhisperResults results;
        bool unheard = false;
    };
    struct Choice {
        const WhisperDecodeOptions& options;
        const std::vector<std::int64_t>& recordedSamples;
        std::int32_t specialTokenBegin = 0;
        std::stop_token stopToken;
    };

    std::optional<std::vector<std::int32_t>> promptTokens(const std::string& prompt);
    // The prompt of the span after `before`: `vocabulary`, then the end of
    // the text that prompted `before` and of the words it kept (as
    // `finished` keeps them); none when they may not prompt it.
    std::optional<std::vector<std::int32_t>> promptAfter(const WhisperSpanBefore& before,
                                                         const std::optional<std::vector<std::int32_t>>& vocabulary,
                                                         std::int32_t specialTokenBegin);
    // The spans' decodes (`results`, one a span), with the empty ones
    // halved and decoded again or marked unheard.
    std::vector<Decoded> decodeKept(const std::vector<Span>& spans, std::vector<WhisperResults> results,
                                    const Choice& choice, int depth);
    std::vector<WhisperResults> decode(const std::vector<Span>& spans, const WhisperDecodeOptions& options,
                                       std::int32_t specialTokenBegin, std::stop_token stopToken);
    // A batch's outcomes made results: failed spans decoded alone once more
    // (the call fails when one fails again), segments clipped to their span.
    std::vector<WhisperResults> finished(const std::vector<Span>& spans, std::vector<WhisperDecodeOutcome> outcomes,
                                         const WhisperDecodeOptions& options, std::int32_t specialTokenBegin,
                                         std::stop_token stopToken);
    std::vector<DeepTranscribedSegment> assembled(const std::vector<Decoded>& decoded);

    std::string model_;
    std::string engineName_;
    std::unique_ptr<WhisperEngine> engine_;
    bool withPrompt_;
    bool withPreviousText_;
    std::int64_t fallbacks_ = 0;
    std::int64_t chunkCount_ = 0;
    std::int64_t splits_ = 0;
    std::vector<ChunkDecision> chunkLog_;
};

}  // namespace auren
