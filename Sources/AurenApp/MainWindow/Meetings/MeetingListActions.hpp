#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <QPoint>
#include <QPointer>

#include "AurenApp/MainWindow/Meetings/MeetingFolderReveal.hpp"
#include "AurenAppModel/MainWindow/Meetings/MeetingMenuContents.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingRowActionsView.hpp"
#include "AurenAppModel/MainWindow/Meetings/MeetingsPaneAction.hpp"

class QMenu;
class QModelIndex;
class QUrl;

namespace auren {

class MeetingsPane;

// What the Meetings list does with its gestures and menus: the context menu
// of the list (filled as it opens, for the clicked meeting or the selection
// it lies in), the header's and the meeting screen's action menus, the row
// buttons' actions, a click on the selected meeting's title that starts
// renaming after the double-click interval, Show in File Manager, Copy Path,
// and the bulk deletions planned over several selected meetings. Every item
// is built as data (MeetingMenuContents) and then made a QMenu. What the app
// runs is handed on through the pane's closures. Made by the pane, which it
// outlives never; main thread only.
class MeetingListActions final : public QObject {
public:
    using Command = MeetingMenuItem::Command;

    explicit MeetingListActions(MeetingsPane& pane);
    ~MeetingListActions() override;
    MeetingListActions(const MeetingListActions&) = delete;
    MeetingListActions& operator=(const MeetingListActions&) = delete;

    // How folders reach the file manager (the address of its bus; none:
    // the session bus), how a folder opens when that service is missing
    // (xdg-open by default, calling its second argument when nothing opened
    // it) and files their default app (the desktop's handler by default).
    std::optional<std::string> fileManagerBus;
    std::function<void(const std::filesystem::path& folder, std::function<void()> failed)> openFolder;
    std::function<void(const QUrl&)> openURL;

    // ---- Menus as data ----
    // The context menu's items for a click on `row` (-1: below the rows):
    // the clicked meeting alone when it lies outside the selection (it
    // becomes the selection), the selection when it lies inside, nothing
    // for a day header or no row.
    std::vector<MeetingMenuItem> contextItems(int row);
    std::vector<MeetingMenuItem> meetingItems(const SessionSummary& meeting) const;
    std::vector<MeetingMenuItem> bulkItems() const;
    // The header button's items for the selection; nothing without one.
    std::optional<std::vector<MeetingMenuItem>> selectionItems();
    // The meeting screen's items for the shown meeting; nothing unless it
    // is `sessionID` and listed.
    std::optional<std::vector<MeetingMenuItem>> advancedItems(const std::string& sessionID) const;

    // ---- Menus as shown ----
    QMenu* contextMenu() const { return contextMenu_; }
    // Pops the context menu up for a point of the list's viewport; no menu
    // without a meeting there.
    void contextMenuRequested(const QPoint& point);
    // A QMenu of the items; per-meeting items act on `sessionID`, the others
    // on the selection.
    std::unique_ptr<QMenu> makeMenu(const std::vector<MeetingMenuItem>& items,
                                    const std::optional<std::string>& sessionID);
    // Runs a menu item's command.
    void choose(Command command, const std::optional<std::string>& sessionID);

    // ---- Actions ----
    // The table's single click: arms the click-to-rename.
    void rowClicked(const QModelIndex& index);
    // Drops a pending click-to-rename.
    void cancelPendingRename();
    // One row's button, menu item or accessibility action.
    void rowAction(MeetingRowActionsView::Kind kind, const std::string& sessionID);
    // Several selected meetings at once: recovering or labelling beeps; a
    // deletion is planned and handed on, or a sheet tells that nothing can
    // be deleted.
    void actOnSeveral(MeetingsPaneAction action, MeetingActionPolicy::Action policy);
    // The selected meetings' folders, or the one selected meeting's; a
    // sheet names them when no file manager showed them.
    void showInFileManager();
    // An informational window-modal message on the pane's window.
    void showSheet(const std::string& title, const std::string& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillContextMenu();
    void clearContextMenu();
    // The meeting by ID when listed and, given a policy action, allowed
    // (a beep and fresh buttons otherwise).
    std::optional<SessionSummary> target(const std::string& sessionID,
                                         std::optional<MeetingActionPolicy::Action> policy);
    void reveal(const std::vector<std::filesystem::path>& folders);

    MeetingsPane& pane_;
    QPointer<QMenu> contextMenu_;
    int clickedRow_ = -1;
    // Where the last button release in the list was, in window coordinates,
    // and whether the last press was a double click.
    QPoint lastRelease_;
    bool doubleClick_ = false;
};

}  // namespace auren
