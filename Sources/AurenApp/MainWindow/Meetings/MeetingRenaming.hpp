#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QPointer>

#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"
#include "AurenMeeting/Workspace/SessionCommands/MeetingRenameEdit.hpp"
#include "AurenMeeting/Workspace/SessionCommands/MeetingRenameRequest.hpp"
#include "AurenMeeting/Workspace/SessionCommands/SessionRenameCommand.hpp"

class QDialog;
class QShortcut;

namespace auren {

class MeetingsPane;

// The Meetings section's renames: the editor in a row of the list, or the
// "Rename Meeting" sheet while one meeting's screen shows, the typed text
// made into a request for the owner (nothing sent when it changes nothing),
// Use Generated Title, and what the section shows when the tool's rename
// ended. At most one row editor is open; list reloads wait while it is.
// Owned by its pane; main thread only.
class MeetingRenaming {
public:
    static constexpr const char* sheetTitle = "Rename Meeting";
    static constexpr const char* sheetText = "Leave the name empty to use the generated title or default name.";
    static constexpr const char* sheetPlaceholder = "Leave empty to use the default name";
    static constexpr const char* sheetName = "renameMeetingSheet";
    static constexpr const char* alertName = "meetingRenameAlert";
    static constexpr const char* repairItem = "Update Transcript Files";
    static constexpr int fieldWidth = 340;
    static constexpr int fieldHeight = 24;

    explicit MeetingRenaming(MeetingsPane& pane);
    ~MeetingRenaming();
    MeetingRenaming(const MeetingRenaming&) = delete;
    MeetingRenaming& operator=(const MeetingRenaming&) = delete;

    // Opens the row's editor (the row selected alone and scrolled to), or
    // the sheet while a meeting's screen shows; nothing while an editor is
    // open or when the meeting is not listed.
    void beginRename(const SessionSummary& meeting);
    // The editor closed: saving the typed text, or cancelled without. The
    // rows held back meanwhile are reloaded; a request goes to `runRename`
    // with the meeting as the list has it now.
    void endRename(const std::string& sessionID, const std::optional<std::string>& typed);
    // The sheet on the pane's window; nothing without a window or while it
    // shows a sheet already.
    void renameOnMeetingScreen(const SessionSummary& meeting);
    // Back to the generated title or the default name, when the list
    // allows renaming the meeting.
    void useGeneratedTitle(const std::string& sessionID);
    // The tool's rename ended (`outcome` none when it said nothing
    // readable): a new name shown at once, the list read again, and the
    // alert the outcome calls for.
    void renameEnded(const SessionSummary& meeting, const std::optional<SessionRenameCommand::Outcome>& outcome,
                     const std::optional<std::string>& failure);
    // Ctrl+R: the sheet for the meeting on screen, else the selected
    // meeting's rename as the list's own key does.
    void renameKey();

    // A reload of the rows asked for now: false, and remembered, while an
    // editor is open.
    bool mayReload();

    // An alert through `showSheet`, else the section's own.
    void showAlert(const std::string& title, const std::string& text);

    // "Leave empty to use “<generated title>”", else the default name's.
    static std::string placeholder(const SessionSummary& meeting);

    const std::optional<MeetingRenameEdit>& renaming() const noexcept { return renaming_; }
    bool reloadDeferred() const noexcept { return reloadDeferred_; }
    // The open sheet; null without one.
    QDialog* sheet() const { return sheet_.data(); }

    // Runs the tool's rename for the meeting; unset: nothing is sent.
    std::function<void(const SessionSummary&, const MeetingRenameRequest&)> runRename;
    // Shows an alert on the section's window; unset: a window-modal message
    // box of plain texts.
    std::function<void(const std::string& title, const std::string& text)> showSheet;

private:
    std::optional<SessionSummary> listed(const std::string& sessionID) const;

    // What the editor's and the sheet's closures hold, weakly.
    struct Anchor {
        MeetingRenaming* renaming;
    };

    MeetingsPane& pane_;
    std::shared_ptr<Anchor> anchor_;
    std::optional<MeetingRenameEdit> renaming_;
    bool reloadDeferred_ = false;
    QPointer<QDialog> sheet_;
    QShortcut* key_ = nullptr;
};

}  // namespace auren
