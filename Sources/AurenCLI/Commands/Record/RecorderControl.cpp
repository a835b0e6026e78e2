/*
 * Carries one control command from the command line to a recorder and turns the result into a
 * printed line or an exception. send goes through fixed stages: resolve the session folder, check
 * the recorder's liveness, queue the request, wait for its acknowledgement. The recorder is
 * another process and may exit between any two stages, so the liveness check alone is not enough:
 * reportExited looks again when sending fails or no answer comes. appliedText runs only after the
 * recorder has confirmed the request, which is why its own read failures merely shorten the reply.
 */
#include "AurenCLI/Commands/Record/RecorderControl.hpp"

#include <sys/stat.h>

#include <charconv>

#include "AurenCLI/Console/ClockText.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCLI/Entry/CommandPath.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenMeeting/Live/Control/RecorderChannel.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren::RecorderControl {

namespace {

Date now() { return SystemEnv::host().wallNow(); }

// Does not follow a symbolic link, so a link whose target is gone still counts as an entry. Any
// lstat failure, a denied permission included, reads as absent.
bool entryExists(const std::filesystem::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// The whole text must be one number: "12.5" gives 12.5, while "12.5s", " 12.5" and an empty text
// give nothing. from_chars ignores the locale, so the decimal separator is always a point.
std::optional<double> decimalSeconds(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

}  // namespace

// Splits into graphemes, not bytes, so that a first letter of several bytes or with combining
// marks is lower-cased whole. "Already paused" becomes "already paused."; a blank message becomes
// just ".", and one ending in "!" still gets the period.
std::string sentence(const std::string& message) {
    std::string text = Unicode::trimmedWhitespace(message);
    auto characters = Graphemes::split(text);
    if (!characters.empty()) {
        characters.front() = Unicode::lowercased(characters.front());
        text.clear();
        for (const auto& character : characters) text += character;
    }
    if (text.empty() || text.back() != '.') text += '.';
    return text;
}

std::string timestamp(double seconds) { return clockText(seconds, 2); }

std::string appliedText(ControlCommand command, const ControlRequest& request, const std::filesystem::path& session) {
    std::string name = request.sessionID;
    try {
        name = SessionArchive::readManifest(session, SystemEnv::host()).name;
    } catch (...) {
        // The request was applied; an unreadable manifest only means the
        // reply names the session by its ID.
    }
    switch (command) {
        case ControlCommand::stop: return "Stopping " + name + ". The recorder is saving audio and text.";
        case ControlCommand::pause: return "Paused " + name + ".";
        case ControlCommand::resume: return "Resumed " + name + ".";
        // Only a marker goes on past the switch, because its reply needs the time from the
        // journal.
        case ControlCommand::marker: break;
    }
    EventJournal journal;
    try {
        journal = SessionArchive::readEvents(session, SystemEnv::host());
    } catch (...) {
        // The marker was applied; without a readable journal the reply
        // leaves out its time.
    }
    // Searches from the newest event back and matches the request's ID, so a marker added
    // meanwhile by another request is not reported as this one. A matching event whose time is
    // missing or unreadable ends the search, and the reply goes without a time.
    for (auto event = journal.events.rbegin(); event != journal.events.rend(); ++event) {
        if (event->kind != MeetingEventKind::marker) continue;
        const auto requestID = event->details.find("requestID");
        if (requestID == event->details.end() || requestID->second != request.id) continue;
        const auto at = event->details.find("at");
        if (at != event->details.end()) {
            if (const auto seconds = decimalSeconds(at->second)) return "Marker added at " + timestamp(*seconds) + ".";
        }
        break;
    }
    return "Marker added.";
}

bool reportExited(ControlCommand command, const std::filesystem::path& session) {
    std::optional<RecorderStatus> status;
    try {
        status = RecorderChannel::readStatus(session, SystemEnv::host());
    } catch (...) {
        // Without a readable status the exit cannot be confirmed: the
        // caller goes on with its own error.
    }
    if (!status || status->phase != RecorderPhase::exited) return false;
    const std::string reason = status->exit ? status->exit->reason.rawValue : std::string("unknown");
    const std::string text = "The recorder has already exited (" + reason + ").";
    // For stop, an exited recorder is already what was asked for, so it counts as success; the
    // other commands can no longer take effect and fail.
    if (command != ControlCommand::stop) throw AurenError::unavailable(text);
    Console::out(text);
    return true;
}

void send(ControlCommand command, const std::optional<std::string>& label, const std::string& sessionID,
          const std::optional<std::string>& directory, bool noWait) {
    const auto uuid = UUID::parse(sessionID);
    if (!uuid) throw ValidationError("Expected a session UUID from murmel record status.");
    // Spelled afresh from the parsed value, so the folder lookup and the request use one form of
    // the ID however it was typed.
    const std::string id = uuid->uuidString();
    const std::filesystem::path root = directory ? commandPath(*directory) : AurenPaths::sessions();
    const std::filesystem::path session = SessionPaths::folder(id, root);
    // Checked before the liveness so that a mistyped ID or a wrong directory gets its own message
    // instead of one about a recorder.
    if (!entryExists(session)) {
        throw AurenError::invalidInput("No session " + id + " in " + root.string() +
                                       ". List sessions with murmel record status.");
    }
    switch (RecorderChannel::liveness(session, now(), SystemEnv::host())) {
        case RecorderLiveness::exited:
            if (command != ControlCommand::stop) throw AurenError::unavailable("The recorder has already exited.");
            {
                std::string archiveStatus = "unknown";
                try {
                    archiveStatus = SessionArchive::readManifest(session, SystemEnv::host()).status;
                } catch (...) {
                    // The recorder has exited either way; the line says
                    // "unknown" for a manifest that cannot be read.
                }
                Console::out("Audio capture is already stopped: " + archiveStatus + ".");
            }
            return;
        case RecorderLiveness::dead:
            throw AurenError::unavailable(
                "Recorder is no longer running. Recover the saved archive with murmel session recover.");
        // In these three states a recorder may still answer, so the decision to apply, ignore or
        // reject is left to it.
        case RecorderLiveness::capturing:
        case RecorderLiveness::processing:
        case RecorderLiveness::maintenance: break;
    }

    ControlRequest request;
    try {
        request = RecorderChannel::send(command, label, session, id, sender, {.env = SystemEnv::host()});
    } catch (...) {
        // The recorder may have exited since the liveness check, which explains the failure better
        // than the channel's error does. For commands other than stop, reportExited throws from
        // here and its error replaces the caught one; if it returns false, the original is
        // rethrown.
        if (reportExited(command, session)) return;
        throw;
    }
    // Confirms only that the request was queued; whether the recorder applied it stays unknown.
    if (noWait) {
        Console::out("Sent " + std::string(rawValue(command)) + " to " + id + ".");
        return;
    }
    const auto answer = RecorderChannel::waitForAck(request, session, answerWait, SystemEnv::host());
    // No answer within the wait can also mean that the recorder exited first, so that is ruled out
    // before the timeout is reported.
    if (!answer) {
        if (reportExited(command, session)) return;
        Console::err("Recorder did not respond within 3 s; the request stays queued.");
        throw ExitCode(ExitStatus::failure);
    }
    switch (answer->result) {
        case ControlResult::applied: Console::out(appliedText(command, request, session)); return;
        // An ignored request returns normally, so the command succeeds, while a rejected one
        // throws. Both pass the recorder's message through sentence to fit after the colon:
        // "Already paused" prints as "Ignored: already paused."
        case ControlResult::ignored:
            Console::out("Ignored: " + sentence(answer->message.value_or("nothing to do.")));
            return;
        case ControlResult::rejected:
            throw AurenError::unavailable("Rejected: " +
                                          sentence(answer->message.value_or("the recorder refused the request.")));
    }
}

}  // namespace auren::RecorderControl
