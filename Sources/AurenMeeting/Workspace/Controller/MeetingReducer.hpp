#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Recorder/RecorderPhase.hpp"
#include "AurenCore/Recorder/RecorderStatus.hpp"
#include "AurenCore/Recorder/StopReason.hpp"
#include "AurenMeeting/Live/Control/RecorderLiveness.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingEffect.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingEvent.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingState.hpp"

namespace auren {

// Every decision of one meeting's life in the app: starting the recorder,
// following its status.json and its child process, pause, resume, markers
// and stop, and how the user is told the meeting was saved. A pure value: it
// reads no clock, file or process; times come inside the events, outside
// actions leave as effects, at most two a reduction, to be run in order
// before the next event. An event the state does not take changes nothing
// and yields nothing.
//
// The recorder gets 5 s before the user is told once that the app waits for
// permission, and 120 s to start at all; both count from the start request.
// A status counts only when it belongs to the followed session and is
// fresh: written less than 10 s before it was read, by a recorder that is
// capturing or processing.
class MeetingReducer {
public:
    // The recorder logs' folder as users read it, when no other is given.
    static constexpr const char* defaultLogFolder = "~/.local/state/Auren/Logs";

    // Idle, no meeting name, no flags set. `logFolder` is the recorder logs'
    // folder as the time-out message names it (home as "~", logFolderText).
    MeetingReducer();
    explicit MeetingReducer(std::string logFolder);
    // Follows `state` as it stands, with this meeting name and no flags set
    // (an owner picking up a meeting it followed before).
    MeetingReducer(MeetingState state, std::optional<std::string> meetingName,
                   std::string logFolder = defaultLogFolder);

    std::vector<MeetingEffect> reduce(const MeetingEvent& event);

    const MeetingState& state() const noexcept { return state_; }
    // The start settings' name, then the name of every accepted status.
    const std::optional<std::string>& meetingName() const noexcept { return meetingName_; }
    // A stop was asked for this meeting (a stop request sent, or the starting child ended).
    bool stopRequested() const noexcept { return stopRequested_; }
    // That stop was asked while the meeting was still starting.
    bool stoppedWhileStarting() const noexcept { return stoppedWhileStarting_; }
    // Forgets that a stop was asked, so that the next stopConfirmed sends
    // one again: the owner's way back after a stop request it could neither
    // deliver nor replace by ending the recorder.
    void clearStopRequested() noexcept { stopRequested_ = false; }
    const std::string& logFolder() const noexcept { return logFolder_; }

    // The closing text of a meeting that exited normally: "Saved <name>
    // (<clock>).", then the stop explanation, what the archive status says
    // is missing and the outcome of speaker labelling, joined by spaces.
    static std::string summary(const RecorderStatus& status);

    // The sentence on why a recording stopped, for the reasons the user
    // should hear about; none for the others.
    static std::optional<std::string> stopExplanation(const StopReason& reason);

    // A status is fresh when it was read, the recorder is capturing or
    // processing, and it was written less than 10 s before `at`.
    static bool isFresh(const std::optional<RecorderStatus>& status, RecorderLiveness liveness, Date at);

    // The folder `logs` as users read it: `home` and what is below it
    // written from "~" ("~/.local/state/Auren/Logs"); any other folder whole.
    static std::string logFolderText(const std::filesystem::path& logs, const std::filesystem::path& home);

    bool operator==(const MeetingReducer&) const = default;

private:
    std::vector<MeetingEffect> start(const MeetingEvent::StartRequested& event);
    std::vector<MeetingEffect> childExited(const MeetingEvent::ChildExited& event);
    std::vector<MeetingEffect> tick(const MeetingEvent::Tick& event);
    std::vector<MeetingEffect> reattach(const MeetingEvent::Reattached& event);
    std::vector<MeetingEffect> stop();
    std::vector<MeetingEffect> sendWhileActive(ControlCommand command, std::optional<std::string> label);
    std::vector<MeetingEffect> statusRead(const MeetingEvent::StatusRead& event);
    // The end a status of phase `exited` tells.
    std::vector<MeetingEffect> exited(const RecorderStatus& status);
    // The recorder vanished while finishing.
    std::vector<MeetingEffect> labellingStopped(const std::string& sessionID, std::optional<RecorderPhase> lastPhase);
    // The state a fresh status of session `sessionID` moves to.
    void follow(const std::string& sessionID, const RecorderStatus& status);
    void resetFlags();

    MeetingState state_{};
    std::optional<std::string> meetingName_{};
    bool permissionHintShown_ = false;
    bool stopRequested_ = false;
    bool stoppedWhileStarting_ = false;
    std::string logFolder_;
};

}  // namespace auren
