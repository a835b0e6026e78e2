#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/TextRepair/DeepTranscribedSegment.hpp"
#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"
#include "AurenCore/TextRepair/DeepTranscriptionRequest.hpp"

namespace auren {

// A final-transcript engine. Every call blocks and may throw whatever the
// engine fails with.
class DeepTranscriber {
public:
    // Called with the fraction of the request done, and 1.0 when finished;
    // may be called from any thread.
    using Progress = std::function<void(double)>;

    virtual ~DeepTranscriber() = default;

    // The engine string stored as the backend of the transcripts it makes
    // ("whisper:<model>" for the built-in model).
    virtual std::string engine() const = 0;

    // How messages name the model it runs ("Whisper large-v3 turbo" unless
    // told otherwise).
    virtual std::string displayName() const { return std::string(DeepTranscriptionModel::displayName); }

    // The number of model tokens `text` takes as a prompt. Throws when the
    // engine cannot count (its tokenizer is not loaded).
    virtual std::int64_t promptTokenCount(const std::string& text) = 0;

    // The request's segments in time order, times from its first sample. A
    // stop request ends the work with CancellationError.
    virtual std::vector<DeepTranscribedSegment> transcribe(const DeepTranscriptionRequest& request,
                                                           const Progress& progress, std::stop_token stopToken) = 0;
};

}  // namespace auren
