#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/JSON/OpenStringCode.hpp"
#include "AurenCore/Session/MeetingInfo.hpp"
#include "AurenCore/Session/MeetingNameSource.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionSummarizeCommandRun.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren {

// The body of `session rename`: gives a meeting the name the user typed, or
// puts back the name it has without the user's choice (its generated title
// shows again, or its default name). The name and its source are committed
// to meeting.json under the session's speaker lock, also while the meeting
// records; the transcript files are rewritten so their heading follows; the
// manifest's copy of the name and a "renamed" event follow afterwards as a
// best effort. The command line prints the outcome; the app runs the tool
// and decodes it (MeetingRenameRun).
namespace SessionRenameCommand {

// How a run ended; any string decodes, so a newer tool's status survives.
struct Status : OpenStringCode<Status> {
    using OpenStringCode::OpenStringCode;
    static const Status renamed;     // a new name or source was committed
    static const Status unchanged;   // the meeting already had this name and source
    static const Status busy;        // another operation holds the meeting
    static const Status unreadable;  // known to readers; this command never ends so
    static const Status failed;      // nothing was committed
};
inline const Status Status::renamed{"renamed"};
inline const Status Status::unchanged{"unchanged"};
inline const Status Status::busy{"busy"};
inline const Status Status::unreadable{"unreadable"};
inline const Status Status::failed{"failed"};

// Commits a name in place of SessionNamingStore::writeLocked (a test's
// stand-in): the name, its source, the session folder and the meeting's
// record as read.
using NamingWriter = std::function<void(const std::string& name, const MeetingNameSource& source,
                                        const std::filesystem::path& session, const MeetingInfo& meeting)>;

struct Request {
    std::filesystem::path session;
    std::optional<std::string> name{};  // none: the generated title or default name back
    // The people's names, recognition and own name for the transcript files;
    // none: read from `profileStore` under its lock.
    std::function<SessionSummarizeCommand::VoiceInputs()> voiceInputs{};
    SpeakerProfileStore profileStore;
    std::filesystem::path jobLock{};  // carried only: a rename takes no machine-wide lock
    std::string timeZone = "UTC";     // an ICU zone id; formats a recording's default name
    std::optional<std::string> expectedID{};  // the id the caller believes the folder holds
    // Its wall clock is the time the stored summary is judged at; the
    // session's locks, reads and writes (and the removal of leftover
    // temporary files) go through its file steps.
    std::reference_wrapper<const SystemEnv> env;

    // Test hooks; each may throw, which ends the run as its step fails.
    std::function<void()> beforeLease{};  // just before the speaker lock is asked for
    std::function<void()> afterLease{};   // first thing once it is held
    // Before each write step: "write", "regenerate", "manifest" and "event".
    std::function<void(const std::string& step)> beforeStep{};
    // The manifest copy stops right after it wrote the name (only logged).
    bool failAfterNameWrite = false;
    // At every check before an export file is written, with the running count.
    std::function<void(std::int64_t count)> exportCheck{};
    NamingWriter namingWriter{};

    // The job lock and time zone are set afterwards when they differ from
    // their defaults.
    Request(std::filesystem::path session, std::optional<std::string> name,
            std::function<SessionSummarizeCommand::VoiceInputs()> voiceInputs, SpeakerProfileStore profileStore,
            const SystemEnv& env)
        : session(std::move(session)),
          name(std::move(name)),
          voiceInputs(std::move(voiceInputs)),
          profileStore(std::move(profileStore)),
          env(env) {}
};

struct Outcome {
    std::optional<std::string> sessionID{};  // the manifest's, before it was read the expected one
    Status status = Status::failed;
    std::optional<std::string> name{};        // the name after the run; none on busy and failed
    std::optional<MeetingNameSource> nameSource{};
    std::optional<std::string> title{};       // the title the meeting now shows
    bool exportsUpdated = false;              // the transcript files were rewritten in this run
    bool renamed = false;                     // a new name or source was committed
    std::string message{};
    std::int32_t exitCode = 1;                // 0 saved or unchanged, 3 saved with a warning, 1 nothing committed

    bool operator==(const Outcome&) const = default;
};

// `status`, `exportsUpdated`, `renamed`, `message` and `exitCode` always;
// the others when present. Decoding requires those five.
void to_json(nlohmann::json& j, const Outcome& value);
void fromJSON(const JSONReader& reader, Outcome& value);

// Renames the request's meeting. Blocks (at most about 2 seconds for each
// wait on the speaker lock). A stop of `stop` is seen once the lock is held,
// before the commit and before the transcript files are rewritten. Never
// throws: every ending is an outcome.
Outcome run(const Request& request, std::stop_token stop = {});

// The sentences of the outcomes.
inline constexpr const char* anotherMeetingMessage = "This folder holds another meeting; nothing was changed.";
inline constexpr const char* startingMessage = "The meeting is starting; try again in a moment.";
inline constexpr const char* notRenamedPrefix = "The meeting was not renamed: ";
inline constexpr const char* renamedMessage = "Renamed the meeting.";
inline constexpr const char* unchangedMessage = "The meeting already has this name.";
inline constexpr const char* durabilityWarning = " The name was saved, but its durability could not be confirmed: ";
inline constexpr const char* exportsWarning = " Its transcript files could not be updated: ";
inline constexpr const char* exportsRetry = " Renaming it the same way again updates them.";
inline constexpr const char* transcriptUnavailableMessage =
    "The transcript is unavailable; its files can be updated after recovery.";
inline constexpr const char* mirrorFailedLog = "The optional meeting-name copy was not updated: %{private}s";

}  // namespace SessionRenameCommand

}  // namespace auren
