#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Recorder/ControlAck.hpp"
#include "AurenCore/Recorder/ControlRequest.hpp"
#include "AurenCore/Recorder/RecorderStatus.hpp"
#include "AurenMeeting/Live/Control/RecorderLiveness.hpp"

namespace auren {

// The controller's end of the control protocol (see ControlInbox): reading a
// recorder's status.json, judging whether a recorder is behind a session,
// sending it requests, waiting for their answers, withdrawing them, and
// writing the exit record of a recorder that died without one. It keeps no
// state and shares no memory with the recorder: every race is settled by the
// file system (exclusive creation, the closed marker looked at before and
// after writing, and whoever unlinks a request file first owning it).
//
// Every member works on a session folder path and may be called from any
// thread. A liveness check that cannot be made errs towards the session
// being in use: a failed lock check counts as held, an unreadable status as
// no status.
namespace RecorderChannel {

inline constexpr std::int64_t statusByteLimit = 1'048'576;
inline constexpr std::chrono::seconds freshStatus{10};
inline constexpr std::chrono::milliseconds acknowledgementPoll{50};

// The points at which `send` reports its progress, in order.
enum class SendStep { validated, written, inboxChecked, exitSeen, withdrawn };

// Called with each step; may throw to abort the send (a request file written
// before that stays).
using SendObserver = std::function<void(SendStep)>;

// What a send works with besides its request: the observer of its steps
// (none: no one is told) and the environment whose wall clock dates the
// request and judges the recorder's liveness and whose file steps write it.
struct SendServices {
    SendObserver step{};
    std::reference_wrapper<const SystemEnv> env;
};

const Log& log();

// The recorder's status, or nothing when status.json (or the session folder)
// does not exist. Throws the file layer's errors unchanged; "status.json is
// damaged or was not written by Murmel." (invalid input) for a file that does
// not decode; "status.json was written by a newer version of Murmel; update
// Murmel to read it." (unavailable) for a schema version above 1. The file is
// read through the file steps of `env`.
std::optional<RecorderStatus> readStatus(const std::filesystem::path& session, const SystemEnv& env);

// The status in the bytes of a status.json, with readStatus's errors.
RecorderStatus decodeStatus(const std::string& bytes);

// Whether a process of this id exists: an id of at least 1, and signal 0 to
// it succeeding or refused only for permission.
bool processExists(std::int32_t pid);

// Whether a status names a live process: updated less than 10 s before `now`
// (a future date counts as fresh) and its pid a process that exists.
bool hasLiveProcess(const RecorderStatus& status, Date now);

// Who is behind the session (RecorderLiveness); never fails. The locks are
// probed through the lock step of `env`.
RecorderLiveness liveness(const std::filesystem::path& session, Date now, const SystemEnv& env);

// The same for a session folder already open (which stays the caller's): its
// files are looked up through that one descriptor.
RecorderLiveness liveness(int folder, Date now, const SystemEnv& env);

// Whether `liveness` looks at a session folder entry of this name: the
// status and the writer and processing locks. A folder holding none of them
// has no recorder behind it, so its liveness is dead.
bool isLivenessEntry(std::string_view name);

// True when the session is in maintenance and no recorder process is behind
// its status (missing, exited, or a pid that is gone); never fails. The
// locks are probed through the lock step of `env`.
bool maintenanceOnly(const std::filesystem::path& session, Date now, const SystemEnv& env);

// Writes one request into the session's inbox and returns it. The session ID
// must be a UUID; the session's manifest must be readable and its own; the
// inbox must not be closed and the recorder neither exited nor replaced by a
// maintenance command. After writing, a closed inbox or an exited recorder
// makes it withdraw the request again: it fails then unless the recorder had
// already taken it (and, if it has exited, answered it). Errors are
// AurenError sentences, or the file layer's.
ControlRequest send(ControlCommand command, const std::optional<std::string>& label,
                    const std::filesystem::path& session, const std::string& sessionID, const std::string& sender,
                    const SendServices& services);

// The recorder's answer to `request` (the last with its id), polling
// status.json every 50 ms until `timeout` has passed on `env`'s boot clock,
// the recorder's exit (its request file is then removed if still there,
// through `env`'s file steps) or `token`'s stop; nothing when none came.
// Reads at least once; never removes the request on a plain time-out; never
// fails.
std::optional<ControlAck> waitForAck(const ControlRequest& request, const std::filesystem::path& session,
                                     std::chrono::nanoseconds timeout, const SystemEnv& env,
                                     std::stop_token token = {});

// Removes the request's file if it is still in the inbox, through the file
// steps of `env`.
void withdraw(const ControlRequest& request, const std::filesystem::path& session, const SystemEnv& env);

// For a recorder that died without its exit record (no writer lock, a stale
// status or a process that is gone, a phase other than exited): writes the
// status with phase exited, the sequence one higher, `updatedAt` now, no
// progress, and the exit (the manifest's status, else "interrupted"; reason
// "interrupted"; "The recorder stopped unexpectedly."). True when it wrote
// it. The writer lock is checked and the status written through `env`.
// Read, lock-check and write errors pass through.
bool markDeadRecorderExited(const std::filesystem::path& session, Date now, const SystemEnv& env);

// The boot clock (counting through sleep) in nanoseconds: `sentAtNanos`.
std::uint64_t continuousNanoseconds();

}  // namespace RecorderChannel

}  // namespace auren
