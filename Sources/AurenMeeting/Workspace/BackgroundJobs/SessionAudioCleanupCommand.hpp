#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/ClosedEnum.hpp"
#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenMeeting/Workspace/BackgroundJobs/AudioCleanupPolicy.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"

namespace auren {

// The body of `session clean-audio`: deletes one meeting's recorded audio
// when the audio clean-up rule (AudioCleanupPolicy) allows it, finishes a
// deletion that was cut short, or tells why the audio stays. The app starts
// the tool with --json and decodes the Outcome; it never runs this itself.
struct SessionAudioCleanupCommand {
    struct Request {
        std::filesystem::path session;  // the session folder
        std::int64_t olderThanDays = 0;  // the minimum age, in days of 86,400 s
        // The machine-wide job lock file held for the whole run; none: no
        // machine-wide lock is taken.
        std::optional<std::filesystem::path> jobLock;
        Date now{};           // the moment of the decision
        bool dryRun = false;  // decide and report, change nothing
        // The locks are taken and the audio deleted through its file steps.
        std::reference_wrapper<const SystemEnv> env;
    };

    // One JSON object: "sessionID", "result" and, only for `kept`, "reason".
    struct Outcome {
        enum class Result { deleted, finished, kept, wouldDelete, wouldFinish };

        std::string sessionID;
        Result result = Result::kept;
        std::optional<std::string> reason;  // why the audio stays; only with `kept`

        // 3 when the audio was kept, else 0.
        std::int32_t exitCode() const;
        // The sentence the command prints; for `kept`, "Kept the audio: ",
        // the reason (or "the meeting does not qualify") and a full stop.
        std::string summary() const;

        bool operator==(const Outcome&) const = default;
    };

    // The meeting's row as of `now`.
    using RowReader = std::function<SessionSummary(const std::filesystem::path& session, Date now)>;
    // Why the folder still needs its audio (AudioCleanupPolicy::audioNeeded),
    // its files read through `env`.
    using AudioCheck = std::function<std::optional<std::string>(
        const std::filesystem::path& session, const std::optional<std::string>& transcriptID, const SystemEnv& env)>;

    // The catalog's row of the folder, without a job lock state or cache,
    // its job lock probed through the lock step of `env`.
    static SessionSummary catalogRow(const std::filesystem::path& session, Date now, const SystemEnv& env);

    // Takes the job lock (when the request names one; 2 s, then
    // DeepTranscriptionLock::busyMessage), refuses a meeting a writer still
    // holds ("This meeting is still recording."), takes the processing lease
    // (1 s), reads the row, then: audio marked deleted whose deletion was cut
    // short is finished (`wouldFinish` on a dry run) whatever the rule says,
    // audio marked deleted otherwise is kept; audio present is deleted when
    // the rule allows it under this lease (`wouldDelete` on a dry run), else
    // kept with the rule's reason. Releases the lease, then the job lock, on
    // every path. Throws AurenError for the refusals and the errors of the
    // locks, the writer check and the deletion. Blocks the calling thread.
    // The row is read with `read`; when empty, catalogRow on the request's
    // environment.
    static Outcome run(const Request& request, const RowReader& read = {},
                       const AudioCheck& audioNeeded = AudioCheck(AudioCleanupPolicy::audioNeeded));
};

constexpr std::array<EnumCase<SessionAudioCleanupCommand::Outcome::Result>, 5> enumCases(
    SessionAudioCleanupCommand::Outcome::Result) {
    using Result = SessionAudioCleanupCommand::Outcome::Result;
    return {{{Result::deleted, "deleted"},
             {Result::finished, "finished"},
             {Result::kept, "kept"},
             {Result::wouldDelete, "wouldDelete"},
             {Result::wouldFinish, "wouldFinish"}}};
}

void to_json(nlohmann::json& j, const SessionAudioCleanupCommand::Outcome& outcome);
void fromJSON(const JSONReader& reader, SessionAudioCleanupCommand::Outcome& outcome);

}  // namespace auren
