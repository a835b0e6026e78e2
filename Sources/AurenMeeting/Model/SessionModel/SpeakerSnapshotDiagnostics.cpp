/*
 * Gathers what a loaded snapshot could not use into a value of its own and words it for the user.
 * `of` copies fields already in memory and reads no file, so the value stays usable after the
 * snapshot is gone. `notes` works from that value alone, and puts the session path through
 * `shellWord` before placing it in a command the user may paste. `merging` folds in the journal
 * damage another value recorded, so it has to run before `notes` for that damage to be worded.
 */
#include "AurenMeeting/Model/SessionModel/SpeakerSnapshotDiagnostics.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"

namespace auren {

namespace {

bool snapshotDiagnosticsPlainCharacter(char c) {
    // Explicit ranges keep the test independent of the locale: a byte of a non-ASCII UTF-8
    // character fails it, so a path holding one gets quoted. So does a path with a space, `$` or
    // `~`.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("/._+:@%,=-").find(c) != std::string_view::npos;
}

// "<n> <singular>" when n is 1, else "<n> <plural>".
std::string snapshotDiagnosticsCounted(std::int64_t count, std::string_view singular, std::string_view plural) {
    return std::to_string(count) + " " + std::string(count == 1 ? singular : plural);
}

}  // namespace

SpeakerSnapshotDiagnostics SpeakerSnapshotDiagnostics::of(const SpeakerSessionSnapshot& snapshot) {
    // Designated initialisers must follow the order the fields are declared in. A field left out
    // here silently takes its default, so a new condition has to be added to this list too.
    return {.session = snapshot.session,
            .staleEdits = snapshot.projection ? static_cast<std::int64_t>(snapshot.projection->staleEdits.size()) : 0,
            .transcriptChanged = snapshot.transcriptChanged,
            .unreadableLines = snapshot.journal.unreadableLines,
            .tornTail = snapshot.journal.tornTail,
            .runProblem = snapshot.runProblem,
            .recognitionUnreadable = snapshot.recognitionUnreadable,
            .meetingInfoDamaged = snapshot.meetingInfoDamaged,
            .skippedEvents = snapshot.skippedEvents};
}

std::string SpeakerSnapshotDiagnostics::shellWord(const std::string& path) {
    // `all_of` is true for an empty range. Without the first test an empty path would vanish from
    // the command instead of becoming `''`.
    if (!path.empty() && std::all_of(path.begin(), path.end(), snapshotDiagnosticsPlainCharacter)) return path;
    std::string quoted = "'";
    for (const char c : path) {
        if (c == '\'') {
            // Nothing can be escaped inside single quotes, so the quoting is closed, an escaped
            // quote added and the quoting reopened: `it's` becomes `'it'\''s'`.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::vector<std::string> SpeakerSnapshotDiagnostics::notes() const {
    std::vector<std::string> notes;
    const std::string path = shellWord(session.string());
    if (runProblem) {
        // The problem is joined on as it stands, so it has to be a complete sentence with its own
        // full stop.
        notes.push_back(*runProblem +
                        " Speaker labels were left out, so the exports show the transcript without speakers. "
                        "Label speakers again with murmel session diarize --force " +
                        path + ".");
    }
    if (staleEdits > 0) {
        notes.push_back(snapshotDiagnosticsCounted(
            staleEdits, "earlier speaker change could not be applied because the labels changed after it was made.",
            "earlier speaker changes could not be applied because the labels changed after they were made."));
    }
    // With a snapshot that keeps `load`'s invariants, this note and the run problem's never appear
    // together, since a changed transcript implies a usable run.
    if (transcriptChanged) {
        notes.push_back(
            "The transcript changed after speakers were labelled, so the exports show it without speakers. "
            "Label speakers again with murmel session diarize " +
            path + ".");
    }
    if (unreadableLines > 0) {
        notes.push_back(
            snapshotDiagnosticsCounted(
                unreadableLines,
                "speaker change in this meeting could not be read (damaged, or saved by a newer version of Murmel) "
                "and was skipped.",
                "speaker changes in this meeting could not be read (damaged, or saved by a newer version of Murmel) "
                "and were skipped.") +
            " If you use a newer version of Murmel elsewhere, update this one before editing speakers.");
    }
    if (tornTail) {
        notes.emplace_back(
            "The last speaker change in this meeting was cut off while it was being saved and was skipped.");
    }
    if (recognitionUnreadable) {
        notes.emplace_back(
            "The voice matches for this meeting's speakers could not be read and were left out, so no speaker is "
            "named or suggested from a remembered voice.");
    }
    if (meetingInfoDamaged) {
        notes.emplace_back(
            "This meeting's settings (meeting.json) are damaged and were ignored; Murmel assumed the meeting type "
            "from how it was recorded.");
    }
    if (skippedEvents > 0) {
        notes.push_back(snapshotDiagnosticsCounted(skippedEvents,
                                                   "entry of this meeting's event log could not be read and was "
                                                   "skipped, so the exports may miss pauses, gaps, or markers.",
                                                   "entries of this meeting's event log could not be read and were "
                                                   "skipped, so the exports may miss pauses, gaps, or markers."));
    }
    return notes;
}

SpeakerSnapshotDiagnostics SpeakerSnapshotDiagnostics::merging(const SpeakerSnapshotDiagnostics& other) const {
    SpeakerSnapshotDiagnostics merged = *this;
    // The larger count, not the sum, so a line that both values saw is not counted twice: 2 and 3
    // give 3.
    merged.unreadableLines = std::max(unreadableLines, other.unreadableLines);
    merged.tornTail = tornTail || other.tornTail;
    return merged;
}

}  // namespace auren
