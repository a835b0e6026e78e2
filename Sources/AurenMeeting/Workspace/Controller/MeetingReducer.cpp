/*
 * Turns one event at a time into a change of state_ and a list of effects. Status reads carry most
 * of the flow: statusRead sifts them, then hands over to follow while the recorder lives, to
 * exited once it has recorded its end, or to labellingStopped when it vanishes while finishing.
 * Child exits and ticks cover the cases no status tells, such as a recorder that dies or hangs
 * before writing one. The stop and hint flags outlive the state they were set in and are cleared
 * together when a meeting is started or reattached.
 */
#include "AurenMeeting/Workspace/Controller/MeetingReducer.hpp"

#include <chrono>
#include <utility>

#include "AurenCore/PostProcessing/PostProcessingState.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingFormat.hpp"

namespace auren {

namespace {

using namespace std::chrono_literals;

// Serves twice: as the age limit in isFresh, and in statusRead as the grace given to a dead
// recorder that was finishing.
constexpr auto meetingFreshFor = 10s;
constexpr auto meetingPermissionHintAfter = 5s;
constexpr auto meetingStartTimeout = 120s;

const char* const meetingStoppedUnexpectedly =
    "The recorder stopped unexpectedly. Recover the saved audio from Meetings.";
const char* const meetingStoppedBeforeStart = "The recorder stopped before recording started.";
const char* const meetingStoppedBeforeItStarted = "The recording was stopped before it started.";

// Decides between Finishing and Active. Every other phase, stopping included, counts as Active, so
// callers must deal with exited before they ask.
bool meetingIsFinishingPhase(RecorderPhase phase) {
    return phase == RecorderPhase::transcribing || phase == RecorderPhase::postprocessing;
}

}  // namespace

MeetingReducer::MeetingReducer() : MeetingReducer(defaultLogFolder) {}

MeetingReducer::MeetingReducer(std::string logFolder) : logFolder_(std::move(logFolder)) {}

MeetingReducer::MeetingReducer(MeetingState state, std::optional<std::string> meetingName, std::string logFolder)
    : state_(std::move(state)), meetingName_(std::move(meetingName)), logFolder_(std::move(logFolder)) {}

std::vector<MeetingEffect> MeetingReducer::reduce(const MeetingEvent& event) {
    return std::visit(
        [this](const auto& e) -> std::vector<MeetingEffect> {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, MeetingEvent::StartRequested>) {
                return start(e);
            } else if constexpr (std::is_same_v<E, MeetingEvent::Launched>) {
                // A launch report that arrives after the state has left Starting is dropped, as
                // there is no pid field to fill.
                if (auto* starting = std::get_if<MeetingState::Starting>(&state_.value)) starting->pid = e.pid;
                return {};
            } else if constexpr (std::is_same_v<E, MeetingEvent::LaunchFailed>) {
                // The failure carries no session, so statusRead returns early and only a
                // dismissal, a new start or a reattachment leaves it.
                if (state_.is<MeetingState::Starting>()) state_ = MeetingState::Failed{std::nullopt, e.message};
                return {};
            } else if constexpr (std::is_same_v<E, MeetingEvent::StatusRead>) {
                return statusRead(e);
            } else if constexpr (std::is_same_v<E, MeetingEvent::ChildExited>) {
                return childExited(e);
            } else if constexpr (std::is_same_v<E, MeetingEvent::Tick>) {
                return tick(e);
            } else if constexpr (std::is_same_v<E, MeetingEvent::MarkerRequested>) {
                return sendWhileActive(ControlCommand::marker, e.label);
            } else if constexpr (std::is_same_v<E, MeetingEvent::Reattached>) {
                return reattach(e);
            } else if constexpr (std::is_same_v<E, MeetingEvent::ReviewOpened>) {
                // Answered without looking at state_, since the reviewed session need not be the
                // one being followed.
                return {MeetingEffect::ClearNamingOffer{e.sessionID}};
            } else if constexpr (std::is_same_v<E, MeetingEvent::StopConfirmed>) {
                return stop();
            } else if constexpr (std::is_same_v<E, MeetingEvent::PauseRequested>) {
                return sendWhileActive(ControlCommand::pause, std::nullopt);
            } else if constexpr (std::is_same_v<E, MeetingEvent::ResumeRequested>) {
                return sendWhileActive(ControlCommand::resume, std::nullopt);
            } else {
                // A new event alternative without its own branch lands here and fails to compile,
                // instead of being treated as a dismissal.
                static_assert(std::is_same_v<E, MeetingEvent::DismissFailure>);
                if (state_.is<MeetingState::Failed>()) state_ = MeetingState::Idle{};
                return {};
            }
        },
        event.value);
}

void MeetingReducer::resetFlags() {
    permissionHintShown_ = false;
    stopRequested_ = false;
    stoppedWhileStarting_ = false;
}

// Accepted from Idle and also from Failed, so an undismissed failure does not block the next
// meeting. The two refusals leave the running meeting's state, name and flags untouched.
std::vector<MeetingEffect> MeetingReducer::start(const MeetingEvent::StartRequested& event) {
    if (state_.is<MeetingState::Starting>() || state_.is<MeetingState::Active>()) {
        return {MeetingEffect::Announce{"A meeting is already recording."}};
    }
    if (state_.is<MeetingState::Finishing>()) {
        return {MeetingEffect::Announce{"The last meeting is still being saved. Start the next one when it finishes."}};
    }
    // The request time becomes `since`, from which tick measures both of its delays.
    state_ = MeetingState::Starting{event.sessionID, event.at, std::nullopt};
    meetingName_ = event.settings.name;
    resetFlags();
    return {MeetingEffect::Launch{event.settings, event.sessionID}};
}

// What an exit means depends on the state: before recording it is a failed start or the awaited
// result of a stop, while Active a loss, while Finishing a labelling that broke off. The Failed
// states set here keep the session, so an exited status read later can still turn them into a
// saved meeting.
std::vector<MeetingEffect> MeetingReducer::childExited(const MeetingEvent::ChildExited& event) {
    if (const auto* starting = state_.as<MeetingState::Starting>()) {
        if (stopRequested_) {
            state_ = MeetingState::Idle{};
            return {MeetingEffect::Announce{meetingStoppedBeforeItStarted}};
        }
        // The recorder's own last output explains a failed start best; a missing or blank tail
        // falls back to the fixed sentence.
        std::string message = event.logTail ? Unicode::trimmedWhitespace(*event.logTail) : std::string();
        if (message.empty()) message = meetingStoppedBeforeStart;
        state_ = MeetingState::Failed{starting->sessionID, std::move(message)};
        return {};
    }
    if (const auto* active = state_.as<MeetingState::Active>()) {
        state_ = MeetingState::Failed{active->sessionID, meetingStoppedUnexpectedly};
        return {};
    }
    if (const auto* finishing = state_.as<MeetingState::Finishing>()) {
        std::optional<RecorderPhase> lastPhase;
        if (finishing->status) lastPhase = finishing->status->phase;
        // The ID is copied because labellingStopped replaces the state that `finishing` points
        // into.
        return labellingStopped(std::string(finishing->sessionID), lastPhase);
    }
    return {};
}

std::vector<MeetingEffect> MeetingReducer::tick(const MeetingEvent::Tick& event) {
    const auto* starting = state_.as<MeetingState::Starting>();
    // Once a stop was asked during the start, neither the hint nor the time-out applies: the child
    // has already been told to end and may only be waiting for the prompt to be answered.
    if (starting == nullptr || stoppedWhileStarting_) return {};
    const auto waited = event.at - starting->since;
    // Tested before the hint, so a first tick at 130 s fails at once without announcing a wait.
    // With ticks at 5, 6 and 120 s, the first gives the hint, the second nothing, the third the
    // failure.
    if (waited >= meetingStartTimeout) {
        // Copied first, since the assignment below destroys the Starting value that `starting`
        // points to.
        std::string id = starting->sessionID;
        state_ = MeetingState::Failed{id, "The recorder did not start within 2 minutes. Details: " + logFolder_ +
                                              "/recorder-" + id + ".log"};
        return {MeetingEffect::TerminateChild{std::move(id)}};
    }
    if (waited >= meetingPermissionHintAfter && !permissionHintShown_) {
        permissionHintShown_ = true;
        return {MeetingEffect::Announce{"Waiting for permission\u2026"}};
    }
    return {};
}

// Only Idle and Failed give way, so a meeting being followed is never displaced. Unlike
// statusRead, this does not test freshness, and it takes a status still in phase starting as
// Active.
std::vector<MeetingEffect> MeetingReducer::reattach(const MeetingEvent::Reattached& event) {
    if (!state_.is<MeetingState::Idle>() && !state_.is<MeetingState::Failed>()) return {};
    if (event.status.sessionID != event.sessionID || event.status.phase == RecorderPhase::exited) return {};
    if (meetingIsFinishingPhase(event.status.phase)) {
        state_ = MeetingState::Finishing{event.sessionID, event.status};
    } else {
        state_ = MeetingState::Active{event.sessionID, event.status};
    }
    meetingName_ = event.status.name;
    resetFlags();
    return {};
}

// While Starting, the child is ended directly; once Active, the recorder is sent a stop command so
// that it can close the meeting itself. The state stays as it is in both cases and moves only when
// an exit or a status arrives.
std::vector<MeetingEffect> MeetingReducer::stop() {
    if (stopRequested_) return {};
    if (const auto* starting = state_.as<MeetingState::Starting>()) {
        stopRequested_ = true;
        stoppedWhileStarting_ = true;
        return {MeetingEffect::TerminateChild{starting->sessionID},
                MeetingEffect::Announce{
                    "Stopping. If the system is asking for permission, the recorder stops once you answer the prompt."}};
    }
    if (const auto* active = state_.as<MeetingState::Active>()) {
        // The recorder is already stopping, so no command is sent and the flag stays unset.
        if (active->status.phase == RecorderPhase::stopping) return {};
        stopRequested_ = true;
        return {MeetingEffect::Send{ControlCommand::stop, std::nullopt, active->sessionID}};
    }
    return {};
}

// Shared by marker, pause and resume. After a stop request these are dropped, as the recording is
// about to end.
std::vector<MeetingEffect> MeetingReducer::sendWhileActive(ControlCommand command, std::optional<std::string> label) {
    const auto* active = state_.as<MeetingState::Active>();
    if (active == nullptr || stopRequested_) return {};
    return {MeetingEffect::Send{command, std::move(label), active->sessionID}};
}

bool MeetingReducer::isFresh(const std::optional<RecorderStatus>& status, RecorderLiveness liveness, Date at) {
    if (!status) return false;
    if (liveness != RecorderLiveness::capturing && liveness != RecorderLiveness::processing) return false;
    // The limit is exclusive: an age of 9.9 s passes, 10 s does not. A status stamped later than
    // `at` has a negative age and passes.
    return at - status->updatedAt < meetingFreshFor;
}

// The phase alone picks the state, so Finishing can go back to Active and Failed can become
// either. Flags are left alone, which keeps a pending stop request in force across the change.
void MeetingReducer::follow(const std::string& sessionID, const RecorderStatus& status) {
    if (meetingIsFinishingPhase(status.phase)) {
        state_ = MeetingState::Finishing{sessionID, status};
    } else {
        state_ = MeetingState::Active{sessionID, status};
    }
}

// Filters first, then decides by current state. In each state the exited phase is tested before
// freshness or liveness, because a finished recorder writes no more: its last status may be 30 s
// old and its process dead, yet it still tells how the meeting ended.
std::vector<MeetingEffect> MeetingReducer::statusRead(const MeetingEvent::StatusRead& event) {
    const std::optional<std::string> followed = state_.sessionID();
    if (!followed) return {};  // idle, or a failure without a session
    const std::string session = *followed;
    const auto& status = event.status;
    // A status of another session voids the whole read, its liveness included.
    if (status && status->sessionID != session) return {};
    // Taken even from a stale status, as labellingStopped may need the name after the recorder is
    // gone.
    if (status) meetingName_ = status->name;
    const bool fresh = isFresh(status, event.liveness, event.at);
    const bool dead = event.liveness == RecorderLiveness::dead;
    const bool exitedPhase = status && status->phase == RecorderPhase::exited;

    if (state_.is<MeetingState::Starting>()) {
        // Liveness is not consulted here; a recorder that dies before its first status is caught
        // by childExited or by the time-out in tick.
        if (!status) return {};
        if (exitedPhase) return exited(*status);
        if (!fresh || status->phase == RecorderPhase::starting) return {};
        follow(session, *status);
        return {};
    }
    if (state_.is<MeetingState::Active>()) {
        if (exitedPhase) return exited(*status);
        if (dead) {
            state_ = MeetingState::Failed{session, meetingStoppedUnexpectedly};
            return {};
        }
        // isFresh is false without a status, so `status` holds a value here.
        if (fresh) follow(session, *status);
        return {};
    }
    if (const auto* finishing = state_.as<MeetingState::Finishing>()) {
        if (exitedPhase) return exited(*status);
        if (!dead) {
            if (fresh) follow(session, *status);
            return {};
        }
        // Prefers the status just read and falls back on the last one kept. With neither there is
        // no time to measure the grace from, and the meeting ends at once.
        const std::optional<RecorderStatus> reference = status ? status : finishing->status;
        if (!reference) return labellingStopped(session, std::nullopt);
        // With a last write 4 s ago the death is ignored for now; a read at 10 s or later ends the
        // meeting.
        if (event.at - reference->updatedAt < meetingFreshFor) return {};  // time to write its exit
        return labellingStopped(session, reference->phase);
    }
    // Failed with a session.
    if (!status) return {};
    if (exitedPhase) {
        const auto& exit = status->exit;
        // These exits confirm the failure already shown, so its message stays.
        if (exit && (exit->reason == StopReason::startFailed || exit->archiveStatus == ArchiveStatus::failed)) return {};
        return exited(*status);
    }
    // A recorder given up as lost that writes a fresh status again is followed again.
    if (!fresh || status->phase == RecorderPhase::starting) return {};
    follow(session, *status);
    return {};
}

// The order of the tests matters: an interrupted recorder comes first, then a start cut short by
// the user, then a start that failed by itself. Whatever remains counts as saved, including a
// status without an exit record.
std::vector<MeetingEffect> MeetingReducer::exited(const RecorderStatus& status) {
    const auto& exit = status.exit;
    const bool settled = state_.is<MeetingState::Failed>() || state_.is<MeetingState::Idle>();
    if (exit && exit->reason == StopReason::interrupted) {
        if (state_.is<MeetingState::Starting>() || state_.is<MeetingState::Active>()) {
            state_ = MeetingState::Failed{status.sessionID, meetingStoppedUnexpectedly};
            return {};
        }
        if (const auto* finishing = state_.as<MeetingState::Finishing>()) {
            // The status itself says exited, so the phase that was cut off has to come from the
            // kept state.
            std::optional<RecorderPhase> lastPhase;
            if (finishing->status) lastPhase = finishing->status->phase;
            return labellingStopped(status.sessionID, lastPhase);
        }
        return {};
    }
    const bool startFailed =
        exit && (exit->reason == StopReason::startFailed || exit->archiveStatus == ArchiveStatus::failed);
    // Under a second of audio after a stop during the start counts as never recorded: 0.4 s ends
    // in Idle with an announcement, while 12 s goes on to be reported as saved.
    if (stoppedWhileStarting_ && (startFailed || status.recordedSeconds < 1)) {
        if (settled) return {};
        state_ = MeetingState::Idle{};
        return {MeetingEffect::Announce{meetingStoppedBeforeItStarted}};
    }
    if (startFailed) {
        if (settled) return {};
        // Dropping the session makes this failure final for later status reads.
        state_ = MeetingState::Failed{std::nullopt, exit->message.value_or(meetingStoppedBeforeStart)};
        return {};
    }
    // Also reached from Failed: a proper exit replaces the failure with the saved summary.
    state_ = MeetingState::Idle{};
    const bool speakersReady = exit && exit->postprocessing &&
                               (*exit->postprocessing == PostProcessingState::succeeded ||
                                *exit->postprocessing == PostProcessingState::partial);
    std::vector<MeetingEffect> effects{MeetingEffect::Finished{status.sessionID, summary(status), speakersReady}};
    // Added after Finished, since effects run in order. Partial labelling is enough for the offer.
    if (speakersReady) effects.emplace_back(MeetingEffect::OfferNaming{status.sessionID, status.name});
    return effects;
}

// Ends in Idle rather than Failed because the recording itself was over. Only a break during
// transcription asks the user to recover the meeting; any other phase, or none known, is reported
// as saved without speaker labels.
std::vector<MeetingEffect> MeetingReducer::labellingStopped(const std::string& sessionID,
                                                            std::optional<RecorderPhase> lastPhase) {
    const std::string id = sessionID;  // may refer into the state replaced below
    state_ = MeetingState::Idle{};
    const std::string name = meetingName_.value_or("the meeting");
    std::string text = lastPhase == RecorderPhase::transcribing
                           ? "Murmel stopped while saving " + name + ". Recover it from Meetings."
                           : "Saved " + name +
                                 ". Speaker labelling stopped; Murmel will retry it, or use Label Speakers in Meetings.";
    return {MeetingEffect::Finished{id, std::move(text), false}};
}

// The limits in these sentences are plain text, not read from any setting.
std::optional<std::string> MeetingReducer::stopExplanation(const StopReason& reason) {
    if (reason == StopReason::diskLow) return "It stopped because free disk space fell below 500 MB.";
    if (reason == StopReason::sleepTimeout) return "It ended where the computer went to sleep for 15 minutes or more.";
    if (reason == StopReason::pauseTimeout) return "It ended after staying paused for 6 hours.";
    if (reason == StopReason::captureFailed) return "It ended after audio stayed unavailable for 10 minutes.";
    return std::nullopt;
}

std::string MeetingReducer::summary(const RecorderStatus& status) {
    // A recorder that reported no recorded time is described by its elapsed time instead.
    const double duration = status.recordedSeconds > 0 ? status.recordedSeconds : status.elapsedSeconds;
    std::string text = "Saved " + status.name + " (" + MeetingFormat::clock(duration) + ").";
    if (!status.exit) return text;
    const RecorderExit& exit = *status.exit;
    const auto add = [&text](const std::string& sentence) { text += " " + sentence; };
    if (auto explanation = stopExplanation(exit.reason)) add(*explanation);
    // At most one archive sentence is added; a status outside these three adds none.
    if (exit.archiveStatus == ArchiveStatus::transcriptionIncomplete) {
        add("Part of the transcript is missing; transcribe the saved audio again later.");
    } else if (exit.archiveStatus == ArchiveStatus::audioOnly) {
        add("No transcript was made.");
    } else if (exit.archiveStatus == ArchiveStatus::incomplete) {
        add("The recording ended with an error: " + exit.message.value_or("unknown error") + ".");
    }
    if (exit.postprocessing) {
        if (*exit.postprocessing == PostProcessingState::succeeded) {
            add(exit.postprocessingMessage.value_or("Speakers labelled."));
        } else {
            // Partial lands here too, so it reads as unfinished unless the recorder supplied its
            // own message.
            add(exit.postprocessingMessage.value_or("Speaker labelling did not finish."));
        }
    }
    return text;
}

// Works on the path text alone, without touching the disk. Trailing slashes of `home` are removed
// first, so "/home/user/" and "/home/user" act alike.
std::string MeetingReducer::logFolderText(const std::filesystem::path& logs, const std::filesystem::path& home) {
    std::string folder = logs.string();
    std::string prefix = home.string();
    while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    // An empty or root home would cover every absolute path, so nothing is shortened.
    if (prefix.empty() || prefix == "/") return folder;
    if (folder == prefix) return "~";
    // The slash after the prefix must be there: with home "/home/user", "/home/user/logs" becomes
    // "~/logs" but "/home/user2/logs" stays whole.
    if (folder.size() > prefix.size() && folder.compare(0, prefix.size(), prefix) == 0 &&
        folder[prefix.size()] == '/') {
        return "~" + folder.substr(prefix.size());
    }
    return folder;
}

}  // namespace auren
