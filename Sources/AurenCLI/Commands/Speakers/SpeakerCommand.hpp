#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenMeeting/Model/SessionModel/SpeakerSnapshotDiagnostics.hpp"
#include "AurenMeeting/Workspace/Speakers/LoadedSpeakers.hpp"
#include "AurenMeeting/Workspace/Speakers/SpeakerEditCommand.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"

// What every `speakers` command shares: finding and loading a session's
// speaker labels, turning turn arguments into turn IDs, running one change
// and printing what it reports, the snapshot's notes, and the text listing
// of `speakers list`.
namespace auren::SpeakerCommand {

// The labels of the session the argument names (a .auren folder's path, a
// leading "~" expanded, or a session ID in the sessions folder), with the
// people of the support folder's store. The locator's errors and a session
// without usable speaker labels end the command (exit 1); a meeting without a
// transcript because its recording was not finished says so and names
// `murmel session recover` (unfinishedRefusal).
LoadedSpeakers load(std::string_view session);

// The refusal of a meeting without a transcript whose manifest says it was
// still recording, interrupted or processing: wait while its writer is
// active, else recover it. `purpose` follows "no transcript" (" to export"),
// `then` ends the advice to recover (".", ", then label its speakers.").
// None for any other meeting.
std::optional<std::string> unfinishedRefusal(const SessionManifest& manifest, bool writerActive,
                                             std::string_view purpose, std::string_view then);

// The turn each argument names (an ID or a time inside it, on `track` when
// given), in argument order, each turn once. The first argument that names
// no single turn ends the call with its refusal. No arguments give none.
std::vector<std::string> turnIDs(const std::vector<std::string>& arguments, const std::optional<std::string>& track,
                                 const SpeakerProjection& projection);

// The ID of the listed speaker `text` names (SpeakerSelector::speaker); the
// word unknown, which names no speaker, is refused here.
std::string listedSpeaker(std::string_view text, const SpeakerProjection& projection);

// Runs the change on the labels it was worked out on, with the tool's voice
// sample extractor; each result line goes to standard output and each note
// to standard error as it comes. A change that was saved but whose exports or
// voice samples could not be brought in step prints "Error: <sentence>" and
// ends the tool with 3 (partly done: running it again would not do the same);
// every other error propagates (exit 1).
void run(const SpeakerEditCommand::Change& change, const LoadedSpeakers& loaded);

// The snapshot's notes, one a line, on standard error.
void printNotes(const SpeakerSnapshotDiagnostics& diagnostics);

// The text of `speakers list`, one string a line without line ends: the
// header, an empty line, the speaker table and, with `includeTurns`, an
// empty line and the turn table.
std::vector<std::string> listing(const LoadedSpeakers& loaded, bool includeTurns);

// "<name> (<8>…) · run <8> (<engine> <version>) · <n> speakers · <n> turns ·
// <n> changes[ · <n> could not be applied]", singular words for 1.
std::string header(const LoadedSpeakers& loaded);

// "overlap", "reassigned", "split" and "excluded", those that hold, joined
// with ",".
std::string flags(const ProjectedTurn& turn);

// The text on one line (runs of tabs and line breaks become one space),
// shortened to 60 user-perceived characters and "…".
std::string preview(std::string_view text);

}  // namespace auren::SpeakerCommand
