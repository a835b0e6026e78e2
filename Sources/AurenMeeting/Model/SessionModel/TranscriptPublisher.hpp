#pragma once

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerTranscriptRetarget.hpp"
#include "AurenStorage/Session/ProcessingLease.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren {

// The one way a session's current transcript is replaced, or its speaker
// labels moved onto the transcript that is current. Under the session's
// writer lock and speaker lock the caller decides what to publish from what
// it reads there; the publisher then writes in one fixed order — staged
// speaker files, an extra revision and its event, the change's event, the
// revision made current, the speaker head — so that a failure or a crash at
// any point leaves a readable session whose pointer names the previous or
// the new transcript and whose head names the previous or the new run.
// Logs nothing and words no message of its own.
namespace TranscriptPublisher {

// One journal entry to append; `kind` must not be empty.
struct Event {
    std::string kind;
    std::map<std::string, std::string> details;

    bool operator==(const Event&) const = default;
};

// Turns the failure of a publication into the error the caller reports.
using ErrorMapping = std::function<std::exception_ptr(std::exception_ptr)>;

// A revision kept beside the current one without becoming current.
struct Revision {
    Transcript transcript;
    Event event;
};

// Everything one publication writes. `transcript` has a new id with no
// revision file yet, and `event` names it under "transcriptID".
struct Change {
    Transcript transcript;
    Event event;
    // The speaker labels carried onto `transcript`: staged first, the head
    // moved to its run last.
    std::optional<SpeakerTranscriptRetarget::Plan> retarget{};
    // Written before the change's event.
    std::optional<Revision> revision{};
    // The new head's time; absent: when it is written.
    std::optional<Date> now{};
    // Absent: a failure of the pointer save is reported as it is. Present: a
    // failure once the pointer already names `transcript` is mapped by it
    // (and the steps' afterSave is called after a successful save).
    ErrorMapping committed{};
    // Maps a failure to move the head; absent: reported as it is.
    ErrorMapping headFailed{};
    // `transcript`'s revision when the caller makes it ahead
    // (SessionArchive::stageRevision, or its bytes alone); absent: encoded
    // and written when saved.
    std::function<SessionArchive::StagedRevision()> staged{};
};

// What a decide function returns, `T` being the caller's own result.
template <class T>
struct Keep {
    T value;
};
template <class T>
struct Publish {
    Change change;
    T value;
};
template <class T>
struct RepairHead {
    SpeakerTranscriptRetarget::Plan plan;
    std::optional<Date> now;
    T value;
};
// Keep: write nothing. Publish: write the change. RepairHead: stage the
// plan's speaker files and move the head to its run; no transcript, pointer
// or event. Each returns its value from publish.
template <class T>
using Decision = std::variant<Keep<T>, Publish<T>, RepairHead<T>>;

template <class T>
Decision<T> keep(T value) {
    return Keep<T>{std::move(value)};
}
template <class T>
Decision<T> publish(Change change, T value) {
    return Publish<T>{std::move(change), std::move(value)};
}
template <class T>
Decision<T> repairHead(SpeakerTranscriptRetarget::Plan plan, std::optional<Date> now, T value) {
    return RepairHead<T>{std::move(plan), now, std::move(value)};
}

// The write steps, in the order they run.
enum class Step { stage, revision, event, save, head };

// Called just before each step with its name; a failure counts as a failure
// of that step.
using BeforeStep = std::function<void(Step)>;
// Called right after a successful pointer save of a change with a
// `committed` mapping; a failure counts as a failure of the save.
using AfterSave = std::function<void()>;

// What a publication runs on: the environment whose file steps, test seams
// and locks every write and the session's opening go through and whose wall
// clock stamps a head without a given time, the observation points (none in production) and how
// long the session's writer lock is waited for.
struct Steps {
    std::reference_wrapper<const SystemEnv> env;
    BeforeStep beforeStep{};
    AfterSave afterSave{};
    std::chrono::nanoseconds writerLockRetry = SessionArchive::writerLockRetry;
};

// How long publish waits for the session's speaker lock.
inline constexpr std::chrono::seconds speakerLockWait{2};

// The steps behind publish; not for callers.
namespace internal {
template <class>
struct DecisionValue;
template <class T>
struct DecisionValue<Decision<T>> {
    using type = T;
};

void write(const Change& change, SessionArchive& archive, const std::filesystem::path& session,
           const std::stop_token& stop, const Steps& steps);
void stage(const SpeakerTranscriptRetarget::Plan& plan, const std::filesystem::path& session, const Steps& steps);
void publishHead(const SpeakerTranscriptRetarget::Plan& plan, const std::filesystem::path& session,
                 const std::optional<Date>& now, const Steps& steps);
void throwIfCancelled(const std::stop_token& stop);
}  // namespace internal

// Opens the session for maintenance with the caller's `lease` (writer lock
// waited for steps.writerLockRetry, 1 s by default: "Session archive already
// has an active writer."), takes the speaker lock within 2 s ("Speaker
// labels are being saved by another Murmel window or command; try again."),
// calls `decide` under both and carries out its decision; returns the
// decision's value after both locks are released. `stop` is checked once,
// before the first write (CancellationError). A failure of decide, a hook, a
// store or a mapping leaves what was written so far.
template <class Decide>
auto publish(const std::filesystem::path& session, ProcessingLease& lease, Decide&& decide,
             const std::stop_token& stop, const Steps& steps)
    -> typename internal::DecisionValue<std::invoke_result_t<Decide&>>::type {
    using T = typename internal::DecisionValue<std::invoke_result_t<Decide&>>::type;
    return SessionArchive::withMaintenanceArchive(
        session, lease,
        [&](const std::shared_ptr<SessionArchive>& archive) {
            return SessionArchive::withSpeakerLock(session, speakerLockWait, steps.env, [&]() -> T {
                auto decision = decide();
                if (auto* change = std::get_if<Publish<T>>(&decision)) {
                    internal::write(change->change, *archive, session, stop, steps);
                    return std::move(change->value);
                }
                if (auto* repair = std::get_if<RepairHead<T>>(&decision)) {
                    internal::throwIfCancelled(stop);
                    internal::stage(repair->plan, session, steps);
                    internal::publishHead(repair->plan, session, repair->now, steps);
                    return std::move(repair->value);
                }
                return std::move(std::get<Keep<T>>(decision).value);
            });
        },
        steps.writerLockRetry, steps.env);
}

}  // namespace TranscriptPublisher

}  // namespace auren
