#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/TextRepair/DeepModelStatus.hpp"
#include "AurenCore/TextRepair/DeepTranscriber.hpp"
#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"

namespace auren {

// What the caller of a deep transcription supplies: the model, the
// transcriber and the user's vocabulary. Every function may be called from
// any thread and keeps no state of the caller.
struct DeepTranscriptionDependencies {
    // The engine identifier of the offered transcriber, compared with the
    // engine of the meeting's transcript.
    std::string engine;
    std::function<DeepModelStatus()> modelStatus;
    // Loads the model; may take long; a stop request ends it with
    // CancellationError.
    std::function<std::unique_ptr<DeepTranscriber>(std::stop_token)> makeTranscriber;
    // The terms of the user's word list; may throw.
    std::function<std::vector<std::string>()> wordList;
    // Names of people the system knows.
    std::function<std::vector<std::string>()> names;
    // Why the model on disk is not accepted (one sentence naming the file),
    // when something of it is there; may be empty.
    std::function<std::optional<std::string>()> modelProblem{};
    // How messages name the offered transcriber's model.
    std::string displayName = std::string(DeepTranscriptionModel::displayName);

    // The missing-model text, followed by modelProblem's sentence when it
    // gives one.
    std::string missingModelMessage() const;

    // For callers that never transcribe again: the built-in engine, a model
    // that is not installed, a transcriber that cannot be made
    // (AurenError::unavailable with the missing-model text), no words and no
    // names. Made once, on first use.
    static const DeepTranscriptionDependencies& none();
};

}  // namespace auren
