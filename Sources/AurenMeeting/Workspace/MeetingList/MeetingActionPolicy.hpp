#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>

#include "AurenCore/JSON/ClosedEnum.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"

namespace auren {

// Which commands the meeting list offers for one meeting, whether it may take
// a new name and why not, and the one notion of a meeting that is still live
// that the list, its bulk operations and the audio clean-up share. Pure.
namespace MeetingActionPolicy {

enum class Action {
    recover,         // recover the recording
    labelSpeakers,   // label the speakers (again)
    showInFinder,    // show the session folder in the file manager
    openTranscript,  // open the exported transcript file
    saveTranscript,  // save the transcript
    deleteAudio,     // delete the audio, keeping the transcripts
    deleteMeeting,   // move the meeting's folder to the trash
    cleanUp,         // remove the session's derived/ folder
    rename,          // rename the meeting
};

constexpr std::array<EnumCase<Action>, 9> enumCases(Action) {
    return {{{Action::recover, "recover"},
             {Action::labelSpeakers, "labelSpeakers"},
             {Action::showInFinder, "showInFinder"},
             {Action::openTranscript, "openTranscript"},
             {Action::saveTranscript, "saveTranscript"},
             {Action::deleteAudio, "deleteAudio"},
             {Action::deleteMeeting, "deleteMeeting"},
             {Action::cleanUp, "cleanUp"},
             {Action::rename, "rename"}}};
}

// The actions enabled for the meeting; none without a row. `inUse`: an
// operation of the app holds the session (only showing, opening the export
// and renaming remain); `hasExport`: an exported transcript file can be
// opened. `transcriptFiles` (whether the export files exist) changes
// nothing; it is taken so that every caller can pass what it knows.
std::set<Action> enabled(const std::optional<SessionSummary>& summary, bool inUse, bool hasExport,
                         std::optional<bool> transcriptFiles = std::nullopt);

// Neither damaged nor with an unreadable meeting.json.
bool renames(const SessionSummary& summary);

// Why the meeting may not take a new name; nothing when it may. `hasExport`
// changes nothing.
std::optional<std::string> renameRefusal(const SessionSummary& summary, bool hasExport = false);

// Being recorded or saved, labelled, or held by a recorder or a maintenance
// process.
bool isLive(const SessionSummary& summary);

// The single tests behind `recover`, `labelSpeakers` and `deleteAudio`.
bool recovers(const SessionSummary& summary);
bool labels(const SessionSummary& summary);
bool deletesAudio(const SessionSummary& summary);

}  // namespace MeetingActionPolicy

}  // namespace auren
