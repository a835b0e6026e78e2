#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/JSON/OpenStringCode.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingSummaryKey.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingSummaryRecord.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummaryModel.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummaryStats.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummarizeCommand.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren {

// The body of `session summarize` (the app's background jobs run it for each
// finished meeting): the meeting read and summarised without session locks,
// then the summary checked again and published under the processing lease,
// the speaker lock and the people store's lock. The command line holds the
// machine-wide job lock around `run`, prints the outcome and exits with its
// code. The speaker revision the summary schedule compares is in
// Summary/SessionSummarizeCommand.hpp.
namespace SessionSummarizeCommand {

// What the people store says about naming speakers at one moment.
struct VoiceInputs {
    std::map<std::string, std::string> names{};  // person id -> display name
    bool recognition = true;                     // whether recognised voices may name speakers
    std::string selfName{};                      // the user's own name in prompts and keys

    // The store loaded (its load errors thrown unchanged), then `from`.
    static VoiceInputs read(const SpeakerProfileStore& store,
                            const std::function<std::optional<std::string>()>& fullName = {});
    // The people's names, whether recognition may name them, and the display
    // name of the first person who is the user; without one the account's
    // full name (`fullName`, by default the password entry's) cleaned as a
    // typed name, else "Me".
    static VoiceInputs from(const SpeakerProfileDatabase& database, const SpeakerProfileStore& store,
                            const std::function<std::optional<std::string>()>& fullName = {});

    bool operator==(const VoiceInputs&) const = default;
};

// The model a meeting in one language is summarised with, or why there is
// none (a reason that can follow "Meetings are not summarized: ").
struct ModelChoice {
    struct Unavailable {
        std::string reason;
        bool operator==(const Unavailable&) const = default;
    };
    std::variant<MeetingSummaryModel, Unavailable> choice;

    static ModelChoice available(MeetingSummaryModel model) { return {std::move(model)}; }
    static ModelChoice unavailable(std::string reason) { return {Unavailable{std::move(reason)}}; }
};

// How a run ended; any string decodes, so a newer tool's status survives.
struct Status : OpenStringCode<Status> {
    using OpenStringCode::OpenStringCode;
    static const Status written;       // a summary was written
    static const Status current;       // the stored summary is up to date
    static const Status noTranscript;  // no transcript, or no words to summarise
    static const Status unavailable;   // the model cannot be used for this meeting
    static const Status busy;          // the meeting, a lock or the model is busy
    static const Status changed;       // the transcript or the speaker names changed under the run
    static const Status unreadable;    // a file cannot be read
    static const Status failed;        // anything else
    static const Status cancelled;     // the run was stopped; nothing was written

    // Whether the app's background jobs try the meeting again later: busy,
    // changed, unreadable and cancelled; every other status is final.
    bool retriesLater() const;
};
inline const Status Status::written{"written"};
inline const Status Status::current{"current"};
inline const Status Status::noTranscript{"noTranscript"};
inline const Status Status::unavailable{"unavailable"};
inline const Status Status::busy{"busy"};
inline const Status Status::changed{"changed"};
inline const Status Status::unreadable{"unreadable"};
inline const Status Status::failed{"failed"};
inline const Status Status::cancelled{"cancelled"};

// The longest summary request ID a record keeps, in user-perceived characters.
inline constexpr std::int64_t answersRequestLimit = 64;

struct Request {
    std::filesystem::path session;
    bool force = false;  // summarise again even when the stored summary is current
    std::string selfName{};
    std::map<std::string, std::string> profileNames{};
    bool applyRecognition = true;
    // Used at publish time when there is no people store; any thread.
    std::function<VoiceInputs()> voiceInputsNow{};
    // When given, the publish step reads the people again under its lock.
    std::shared_ptr<const SpeakerProfileStore> profileStore{};
    // The app's summary request this run answers, kept in the summary.
    std::optional<std::string> answersRequest{};
    // When given, told a line before each request put to the model, from
    // any thread.
    std::function<void(const std::string& line)> progress{};
    // The wall clock of `createdAt`, of the stored summary's checks and of
    // the recorder's liveness.
    std::reference_wrapper<const SystemEnv> env;
};

struct Outcome {
    std::optional<std::string> sessionID{};  // none only when the manifest cannot be read
    Status status = Status::failed;
    std::optional<std::string> transcriptID{};    // the revision the run worked on
    std::optional<MeetingSummaryRecord> summary{};  // written or current
    std::optional<MeetingSummaryStats> stats{};     // every save step after a model run
    bool exportsUpdated = false;
    std::string message{};
    std::int32_t exitCode = 1;  // 0 written or current, 3 written without the transcript files, 1 otherwise

    bool operator==(const Outcome&) const = default;
};

// `status`, `exportsUpdated`, `message` and `exitCode` always; the others
// when present. Decoding requires those four.
void to_json(nlohmann::json& j, const Outcome& value);
void fromJSON(const JSONReader& reader, Outcome& value);

// The model for a meeting's main language (a language code).
using ModelFunction = std::function<ModelChoice(const std::string& language)>;

// Summarises the request's meeting unless its stored summary is current, and
// publishes the summary and the transcript files. Blocks; `model` is called
// at most once, only when a new summary is made. Each model call is limited
// to `callTimeout`. A stop of `stop` ends the run "cancelled" up to the first
// write. Never throws: every failure is an outcome.
Outcome run(const Request& request, std::chrono::nanoseconds callTimeout, const ModelFunction& model,
            std::stop_token stop = {});

// The status of an error met reading the people store: failed for
// AurenError unavailable (a newer version's file), else unreadable.
Status peopleStoreStatus(const std::exception_ptr& error);

// The sentences of the outcomes.
inline constexpr const char* stillRecordingMessage =
    "This meeting is still recording; it is summarized once it is saved.";
inline constexpr const char* noTranscriptMessage = "This meeting has no transcript to summarize.";
inline constexpr const char* noWordsMessage = "This meeting's transcript has no words to summarize.";
inline constexpr const char* readChangedMessage = "The transcript changed while it was read; try again.";
inline constexpr const char* summarizeChangedMessage = "The transcript changed while it was summarized; try again.";
inline constexpr const char* namesChangedMessage =
    "The speaker labels or people's names changed while the meeting was summarized; try again.";
inline constexpr const char* currentMessage = "The summary is up to date.";
inline constexpr const char* writtenMessage = "Summarized the meeting.";
inline constexpr const char* republishedMessage = "Rewrote the transcript files with the summary.";
inline constexpr const char* cancelledMessage = "Summarizing was cancelled; nothing was written.";
inline constexpr const char* leaseBusyMessage = "Another Murmel command is working on this meeting; try again.";
inline constexpr const char* timedOutMessage = "The local model did not answer in time.";
inline constexpr const char* modelBusyMessage = "The local model is busy; try again later.";
inline constexpr const char* badRequestIDMessage =
    "The summary request ID must be 1 to 64 characters long; nothing was summarized.";

}  // namespace SessionSummarizeCommand

}  // namespace auren
