/*
 * The builders at the top each make one input or effect value with its less interesting fields
 * filled in, so a test names just what it is about. The helpers below them drive a real
 * RecorderMachine through its handle calls into a known phase: recording, waiting, paused or
 * asleep. The waiting, paused and sleeping helpers all start from recordingMachine, whose epoch
 * starts at time 0, so a time passed to them should be later than that. Effects returned while
 * setting up are dropped, and a test sees just those of its own later inputs.
 */
#pragma once

// Short forms of the recorder machine's inputs and effects for tests, and a
// readable printout of effects for failure messages.

#include <ostream>
#include <string>
#include <vector>

#include "AurenCore/Base/NumberText.hpp"
#include "AurenCore/Base/Overloaded.hpp"
#include "AurenCore/JSON/ClosedEnum.hpp"
#include "AurenMeeting/Live/Recorder/RecorderMachine.hpp"

namespace auren {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RecorderEffect and not move into testsupport. The visitor has no catch-all case: a new kind of
// effect stops the build here until it gets its own text.
inline void PrintTo(const RecorderEffect& effect, std::ostream* out) {
    std::visit(Overloaded{
                   [&](const RecorderEffect::StopCapture& e) { *out << "stopCapture(" << e.reason.rawValue << ")"; },
                   [&](const RecorderEffect::StartCapture& e) { *out << "startCapture(" << e.epoch << ")"; },
                   [&](const RecorderEffect::RecordEvent& e) {
                       *out << "recordEvent(" << e.kind << ", {";
                       // Empty before the first pair and a comma from then on, so two details
                       // print as {a: 1, b: 2} and none print as {}.
                       const char* separator = "";
                       for (const auto& [key, value] : e.details) {
                           *out << separator << key << ": " << value;
                           separator = ", ";
                       }
                       *out << "})";
                   },
                   [&](const RecorderEffect::Acknowledge& e) {
                       *out << "acknowledge(" << e.ack.id << ", " << rawValue(e.ack.command) << ", "
                            << rawValue(e.ack.result) << ", " << e.ack.message.value_or("-") << ")";
                   },
                   [&](const RecorderEffect::Warn& e) {
                       *out << "warn(" << e.warning.code.rawValue << ", " << e.warning.message << ")";
                   },
                   [&](const RecorderEffect::ClearWarning& e) { *out << "clearWarning(" << e.code.rawValue << ")"; },
                   [&](const RecorderEffect::HoldPowerAssertion& e) {
                       *out << "holdPowerAssertion(" << (e.hold ? "true" : "false") << ")";
                   },
                   [&](const RecorderEffect::Finish& e) { *out << "finish(" << e.reason.rawValue << ")"; },
                   [&](const RecorderEffect::AllowSleep&) { *out << "allowSleep"; },
               },
               effect.value);
}

namespace testsupport {

using Effects = std::vector<RecorderEffect>;

// The session ID and sender are the same in every request, so two requests differ just in ID,
// command and label.
inline ControlRequest request(std::string id, ControlCommand command,
                              std::optional<std::string> label = std::nullopt) {
    ControlRequest request;
    request.id = std::move(id);
    request.sessionID = "7C1E0B52-4A36-4F4B-9D0E-2B8A4C1D9E11";
    request.command = command;
    request.label = std::move(label);
    request.sender = "cli";
    return request;
}

inline RecorderInput control(std::string id, ControlCommand command, double at,
                             std::optional<std::string> label = std::nullopt) {
    return RecorderInput::Control{request(std::move(id), command, std::move(label)), at};
}

// The parameters are in order of how often a test sets them, not in the order of Tick's fields:
// tick(5) gives Tick{5, true, nullopt, {}}, an open lid with no free space reading and no frame
// times.
inline RecorderInput tick(double at, std::optional<std::int64_t> freeBytes = std::nullopt,
                          std::map<std::string, double> lastFrameAt = {}, bool lidOpen = true) {
    return RecorderInput::Tick{at, lidOpen, freeBytes, std::move(lastFrameAt)};
}

// The date is the machine's own placeholder and not the clock's time, so an expected
// acknowledgement does not depend on when the test runs. The same holds for warn below.
inline RecorderEffect ack(std::string id, ControlCommand command, ControlResult result,
                          std::optional<std::string> message = std::nullopt) {
    return RecorderEffect::Acknowledge{
        ControlAck{std::move(id), command, result, std::move(message), RecorderMachine::placeholderDate}};
}

inline RecorderEffect event(std::string kind, std::map<std::string, std::string> details) {
    return RecorderEffect::RecordEvent{std::move(kind), std::move(details)};
}

inline RecorderEffect warn(const RecorderWarningCode& code, std::string message) {
    return RecorderEffect::Warn{RecorderWarning{code, std::move(message), RecorderMachine::placeholderDate}};
}

inline RecorderEffect clearWarning(const RecorderWarningCode& code) {
    return RecorderEffect::ClearWarning{code};
}

inline RecorderEffect stopCapture(const GapReason& reason) {
    return RecorderEffect::StopCapture{reason};
}

inline RecorderEffect startCapture(int epoch) {
    return RecorderEffect::StartCapture{epoch};
}

inline RecorderEffect finish(const StopReason& reason) {
    return RecorderEffect::Finish{reason};
}

// A machine whose current epoch started at `at` with the recording's tracks
// and delivered its first frame then.
inline RecorderMachine recordingMachine(std::vector<std::string> tracks = {"mic"}, double at = 0) {
    // The tracks are copied here, not moved, because the CaptureStarted input below needs them
    // again.
    RecorderMachine machine(tracks, TrackWatchdog{});
    // Epoch 0 is written out because the machine is new; after a restart use startCurrentEpoch,
    // which asks the machine for its epoch.
    machine.handle(RecorderInput::CaptureStarted{0, tracks, at, false});
    machine.handle(RecorderInput::CaptureRunning{0, at});
    return machine;
}

// Starts the machine's current epoch (after a restart) and, when `running`,
// delivers its first frame, both at `at`.
inline void startCurrentEpoch(RecorderMachine& machine, double at, bool running = true) {
    machine.handle(RecorderInput::CaptureStarted{machine.epoch(), machine.tracks(), at, false});
    if (running) machine.handle(RecorderInput::CaptureRunning{machine.epoch(), at});
}

// A failure of the machine's current epoch at `at`.
inline Effects fail(RecorderMachine& machine, double at, std::string message = "The device went away.") {
    // The epoch is read from the machine at the call, so the failure belongs to the capture that
    // is current then, however many restarts came before. The effects are returned for tests that
    // check the reaction.
    return machine.handle(RecorderInput::CaptureEnded{machine.epoch(), CaptureEnd::failed(std::move(message)), at});
}

// The machine moved into phase waiting: a running epoch fails twice.
inline RecorderMachine waitingMachine(double at = 100) {
    RecorderMachine machine = recordingMachine();
    fail(machine, at);                    // restarts at once
    // With false the new epoch gets no first frame, so the second failure follows the first with
    // no running capture in between.
    startCurrentEpoch(machine, at, false);
    fail(machine, at);                    // waits 0.5 s
    return machine;
}

// The machine paused at `at`.
inline RecorderMachine pausedMachine(double at = 100) {
    RecorderMachine machine = recordingMachine();
    machine.handle(control("PAUSE", ControlCommand::pause, at));
    return machine;
}

// The machine asleep since `at`, coming from a running recording.
inline RecorderMachine sleepingMachine(double at = 100) {
    RecorderMachine machine = recordingMachine();
    machine.handle(RecorderInput::WillSleep{at});
    return machine;
}

}  // namespace testsupport
}  // namespace auren
