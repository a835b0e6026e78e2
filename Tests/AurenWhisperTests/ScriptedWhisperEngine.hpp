#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenWhisper/WhisperEngine.hpp"

namespace auren::testsupport {

// An engine whose chunks and decodes a test writes. Spans are known by their
// place in the request's samples (`base`, set once the request is built).
// Every call is recorded. A batch decoded in order (`promptAfter` set) is
// one run: each span after the first takes the prompt made of the one
// before it, unless that one failed.
class ScriptedWhisperEngine final : public WhisperEngine {
public:
    struct Call {
        bool batch = false;
        bool prompted = false;
        std::vector<SampleRange> spans;
        std::optional<std::string> language;
        // The prompt each span was decoded with.
        std::vector<std::optional<std::vector<std::int32_t>>> prompts = {};
    };
    // The decode of one span; may throw to fail it.
    using Script = std::function<WhisperResults(SampleRange span, bool prompted, bool alone)>;

    const float* base = nullptr;
    std::vector<SampleRange> chunks;
    Script script = [](SampleRange, bool, bool) { return WhisperResults{}; };
    std::optional<std::int32_t> special = 50257;
    // None: the engine gives no timestamp tokens.
    std::optional<std::int32_t> timestamps;
    std::function<void()> duringBatch;
    std::vector<Call> calls;

    // The detector's passes over a track.
    int chunkCalls = 0;

    std::vector<SampleRange> chunk(std::span<const float>, std::int64_t) override {
        ++chunkCalls;
        return chunks;
    }

    std::vector<WhisperDecodeOutcome> decodeBatch(const std::vector<std::span<const float>>& spans,
                                                  const WhisperDecodeOptions& options, std::stop_token) override {
        Call call{true, options.promptTokens.has_value(), {}, options.language};
        std::vector<WhisperDecodeOutcome> outcomes;
        for (const auto& span : spans) {
            const SampleRange range = rangeOf(span);
            call.spans.push_back(range);
            const bool follows = options.promptAfter && !outcomes.empty() && !outcomes.back().error;
            if (follows) {
                const SampleRange before = call.spans.rbegin()[1];
                const WhisperSpanBefore spanBefore{outcomes.back().results, before.end - before.start,
                                                   call.prompts.back()};
                call.prompts.push_back(options.after(&spanBefore).promptTokens);
            } else {
                call.prompts.push_back(options.promptTokens);
            }
            try {
                outcomes.push_back({script(range, call.prompted, false), nullptr});
            } catch (...) {
                outcomes.push_back({{}, std::current_exception()});
            }
            spanFinished(range.end - range.start);
        }
        calls.push_back(call);
        if (duringBatch) duringBatch();
        return outcomes;
    }

    WhisperResults decodeOne(std::span<const float> samples, const WhisperDecodeOptions& options,
                             std::stop_token) override {
        const SampleRange range = rangeOf(samples);
        calls.push_back({false, options.promptTokens.has_value(), {range}, options.language});
        return script(range, options.promptTokens.has_value(), true);
    }

    // One token per character of the text but the leading space.
    std::optional<std::vector<std::int32_t>> tokenize(const std::string& text) override {
        if (!special) return std::nullopt;
        std::vector<std::int32_t> tokens = {*special + 1};
        for (std::size_t index = 1; index < text.size(); ++index) tokens.push_back(static_cast<unsigned char>(text[index]));
        return tokens;
    }
    std::optional<std::int32_t> specialTokenBegin() const override { return special; }
    std::optional<std::int32_t> timestampTokenBegin() const override { return timestamps; }
    bool knowsLanguage(const std::string& code) const override { return code == "en" || code == "fr"; }

    // The decode batches, without the retries.
    std::vector<Call> batches() const {
        std::vector<Call> result;
        for (const Call& call : calls)
            if (call.batch) result.push_back(call);
        return result;
    }

private:
    SampleRange rangeOf(std::span<const float> samples) const {
        const std::int64_t start = samples.data() - base;
        return {start, start + static_cast<std::int64_t>(samples.size())};
    }
};

// A segment of `count` timed words, one text token each, from `start` in
// steps of 0.3 s.
inline WhisperSegment spokenSegment(int count, float start = 0.5F) {
    WhisperSegment segment;
    segment.start = start;
    for (int index = 0; index < count; ++index) {
        const std::string text = " w" + std::to_string(index);
        segment.text += text;
        segment.words.push_back({text, {100 + index}, start + 0.3F * static_cast<float>(index),
                                 start + 0.3F * static_cast<float>(index) + 0.25F, 0.9F});
    }
    segment.end = segment.words.empty() ? start : segment.words.back().end;
    return segment;
}

// Timed words with the given texts, one text token each.
inline WhisperSegment segmentOf(const std::vector<std::string>& texts, float start = 0.5F) {
    WhisperSegment segment = spokenSegment(static_cast<int>(texts.size()), start);
    segment.text.clear();
    for (std::size_t index = 0; index < texts.size(); ++index) {
        segment.words[index].text = texts[index];
        segment.text += texts[index];
    }
    return segment;
}

}  // namespace auren::testsupport
