#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageDetectionDependencies.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Common/StageRecorder.hpp"
#include "AurenStorage/Session/ProcessingLease.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"

// The records at the boundary of the languages stage, which replays a
// meeting's saved audio once per language and merges the passes into one
// transcript, and the fixed texts its steps share.
namespace auren::LanguageStage {

// What the pipeline hands the stage. Held in memory only.
struct Request {
    std::filesystem::path session;
    SessionManifest manifest;
    std::optional<Transcript> transcript;  // the meeting's current transcript
    std::shared_ptr<ProcessingLease> lease;  // the caller's lease; journal writes and saves run under it
    // Languages asked for explicitly; none for an automatic run.
    std::optional<std::vector<std::string>> requested;
    // With `requested`: word edits and edited speaker labels may be replaced.
    bool force = false;
    // Called, when set, just before the stage publishes. None in production.
    std::function<void()> beforePublish{};
    // Called by `publish`, when set, inside its decision after the refusal
    // check passed. None in production.
    std::function<void()> whilePublishing{};
    // The wall clock that dates the passes and the merged transcript.
    std::reference_wrapper<const SystemEnv> env;
};

// What the stage gives back. Both texts are none when it had nothing to do;
// a merge that lacks a language may carry both.
struct Outcome {
    std::optional<Transcript> transcript;  // the merged one when published, else the request's
    std::optional<std::string> note;       // begins "Transcribed in "
    std::optional<std::string> problem;

    bool operator==(const Outcome&) const = default;
};

// Put after the message of a language the recorded transcript stands in for.
inline constexpr std::string_view standsIn = "The recorded transcript stands in for it.";

// The sentence failure texts begin with: "No transcript was made." without a
// transcript, else "Kept the transcript as it was.".
std::string keepSentence(const std::optional<Transcript>& transcript);

// The stage's logger (category "postprocess").
const Log& log();

// Gives the meeting one transcript in which every passage is in its own
// language: works out the target languages, reuses saved passes and
// transcribes the missing ones, lets a complete recorded transcript stand in
// for a language it cannot transcribe, merges and publishes. Nothing to do
// (no target languages, or an unreadable journal without requested
// languages): the request's transcript back, nothing reported or recorded.
// Otherwise reports progress (stage "languages") and records exactly one
// stage outcome; every refusal and failure ends as that outcome. Blocks
// while models are asked and passes run; a stop ends it with
// CancellationError, nothing recorded, passes saved before kept.
Outcome run(const Request& request, const LanguageDetectionDependencies& dependencies, StageRecorder& recorder,
            std::stop_token stop = {});

}  // namespace auren::LanguageStage
