/*
 * Provides the fixed set of dependencies for callers without a deep transcriber, and the message
 * shown when the model is missing.
 */
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptionDependencies.hpp"

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"

namespace auren {

const DeepTranscriptionDependencies& DeepTranscriptionDependencies::none() {
    // The values follow the field order of the struct; `modelProblem` and `displayName` are not
    // listed and keep their defaults.
    static const DeepTranscriptionDependencies value{
        std::string(DeepTranscriptionModel::engine),
        [] { return DeepModelStatus::notInstalled; },
        [](std::stop_token) -> std::unique_ptr<DeepTranscriber> {
            throw AurenError::unavailable(std::string(DeepTranscriptionModel::missingModelMessage));
        },
        [] { return std::vector<std::string>{}; },
        [] { return std::vector<std::string>{}; }};
    return value;
}

std::string DeepTranscriptionDependencies::missingModelMessage() const {
    std::string message(DeepTranscriptionModel::missingModelMessage);
    // The function itself may be unset, as in none(), and calling an empty std::function throws
    // std::bad_function_call.
    if (modelProblem)
        if (const std::optional<std::string> problem = modelProblem()) message += " " + *problem;
    return message;
}

}  // namespace auren
