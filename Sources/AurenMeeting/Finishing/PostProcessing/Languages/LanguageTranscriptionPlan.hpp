#pragma once

#include <filesystem>
#include <map>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageDetectionDependencies.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"

namespace auren::LanguageStage {

// Which languages can be transcribed now, and why each other one cannot.
struct TranscriptionPlan {
    std::vector<std::string> languages;         // in the order asked
    std::map<std::string, std::string> reasons;  // by identifier as passed in

    bool operator==(const TranscriptionPlan&) const = default;
};

// The languages whose speech model is installed. Nothing is read for an
// empty list. When the session's audio was deleted (or that cannot be told)
// every language gets a reason and no model is asked about; otherwise the
// models are asked one after the other, each for at most the fixed part of
// `timeouts.speechFinishBase` when limits are given (a check left behind is
// stopped and its answer ignored), a check that fails counting as
// "unsupported". The audio-deleted record is read through `env`. Throws
// only CancellationError, when `stop` is requested.
TranscriptionPlan planTranscriptions(const std::vector<std::string>& languages, const std::filesystem::path& session,
                                     const SessionManifest& manifest,
                                     const LanguageDetectionDependencies& dependencies, const SystemEnv& env,
                                     std::stop_token stop = {});

// The message for a language whose model status is not "installed".
std::string modelProblem(const std::string& language, const std::string& status);

// "<name> was not transcribed: " before a language's failure.
std::string notTranscribed(const std::string& language);

}  // namespace auren::LanguageStage
