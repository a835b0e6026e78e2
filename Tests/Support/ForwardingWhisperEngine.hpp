#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "AurenWhisper/WhisperEngine.hpp"

namespace auren::testsupport {

// An engine that hands its calls to another, all but chunkAndDecode: that
// one stays WhisperEngine's own, which chunks and then decodes one batch
// through this engine's calls. Tests and benchmarks override the calls they
// watch.
class ForwardingWhisperEngine : public WhisperEngine {
public:
    explicit ForwardingWhisperEngine(std::unique_ptr<WhisperEngine> inner) : inner_(std::move(inner)) {}

    std::vector<SampleRange> chunk(std::span<const float> samples, std::int64_t maxSamples) override {
        return inner_->chunk(samples, maxSamples);
    }
    std::vector<WhisperDecodeOutcome> decodeBatch(const std::vector<std::span<const float>>& spans,
                                                  const WhisperDecodeOptions& options, std::stop_token token) override {
        return inner_->decodeBatch(spans, options, token);
    }
    WhisperResults decodeOne(std::span<const float> samples, const WhisperDecodeOptions& options,
                             std::stop_token token) override {
        return inner_->decodeOne(samples, options, token);
    }
    std::optional<std::vector<std::int32_t>> tokenize(const std::string& text) override { return inner_->tokenize(text); }
    std::optional<std::int32_t> specialTokenBegin() const override { return inner_->specialTokenBegin(); }
    bool knowsLanguage(const std::string& code) const override { return inner_->knowsLanguage(code); }
    std::optional<std::int32_t> timestampTokenBegin() const override { return inner_->timestampTokenBegin(); }
    void watchSpans(WhisperSpanDecoded decoded) override { inner_->watchSpans(std::move(decoded)); }

private:
    std::unique_ptr<WhisperEngine> inner_;
};

}  // namespace auren::testsupport
