#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QMenu>
#include <QPointer>

#include "AurenAppModel/Reading/Row/ReadingRowContent.hpp"
#include "AurenApp/Reading/Section/ReadingTextWindow.hpp"
#include "AurenContent/ReadingLibrary/ReadingEntry.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"

class QLabel;
class QMenu;
class QPushButton;
class QWidget;

namespace auren {

class KeyTableView;
class ReadingController;
class ReadingListModel;
class ReadingPlayer;
class ReadingRowDelegate;
class ReadingRowView;
class SectionEmptyView;
class VoicePreview;

// The list half of the Reading section: the "Readings" table with one row
// a reading of the controller, kept current from the controller's changes
// (a full reload), its progress (one shown row refreshed in place) and the
// player's changes (at most two rows, heights changed only when the loaded
// reading changes); the empty state over it; the footer; the one text
// window; and the actions a row or a key asks for, carried out through the
// controller and the player. Row views exist only for the rows in view:
// ReadingRowDelegate's persistent editors, filled from ReadingListModel.
// Main thread only; every task it starts holds it weakly.
class ReadingList final {
public:
    static constexpr int loadedRowHeight = 86;
    static constexpr int rowHeight = 56;
    static constexpr const char* emptyTitle = "No readings yet";
    static constexpr const char* emptyText =
        "Paste a link or drop a document above: it becomes one audio file you can play here or send to your phone.";

    struct Request {
        std::shared_ptr<ReadingController> controller;
        std::shared_ptr<ReadingPlayer> player;
        std::shared_ptr<VoicePreview> preview;
        std::shared_ptr<Executor> main;
        // Where the text window keeps its frame.
        UserDefaults defaults;
        // Shows a message on the section's line (none hides it).
        std::function<void(const std::optional<std::string>& text, bool problem)> showMessage;
        // The footer's text while the controller has no notice.
        std::function<std::string()> footerText;
        std::function<void()> beep;
        // The desktop's side (ReadingDesktop in the app): show a file in the
        // file manager, open a folder, attach a file to a new e-mail (none:
        // not offered).
        std::function<void(const std::string& path)> showItem;
        std::function<void(const std::string& path)> openFolder;
        std::function<bool(const std::string& path)> email;
        // Whether a path exists; run off the main thread.
        std::function<bool(const std::string& path)> exists;
    };

    explicit ReadingList(Request request);
    ~ReadingList();
    ReadingList(const ReadingList&) = delete;
    ReadingList& operator=(const ReadingList&) = delete;

    // The views the pane lays out.
    KeyTableView* table() const noexcept { return table_; }
    SectionEmptyView* emptyView() const noexcept { return emptyView_; }
    QLabel* footer() const noexcept { return footer_; }
    QPushButton* openFolderButton() const noexcept { return openFolder_; }

    const std::vector<ReadingEntry>& rows() const noexcept;
    // The reading of the selected row, if any.
    std::optional<ReadingEntry> selectedEntry() const;
    // The row view of row `index`, only when one is made.
    ReadingRowView* viewAt(int index) const;
    ReadingTextWindow* textWindow() const { return textWindow_.data(); }

    // The full refresh from the controller, the selection kept by id.
    void reload();
    void reloadRow(const UUID& id);
    void playerChanged();
    // Selects the reading's row and scrolls it into view.
    void select(const UUID& id);
    // The player's state for one reading; none unless it is the loaded one.
    std::optional<ReadingRowPlayback> playback(const UUID& id) const;

    // Plays, pauses or resumes a reading.
    void play(const UUID& id, std::optional<double> from);
    void playSelected();
    void perform(const ReadingRowAction& action, const UUID& id);
    void showText(const UUID& id);
    void confirmDelete(const UUID& id);
    // Shares the selected reading; whether there was one to share.
    bool shareSelected();
    // Makes a private copy of a finished reading and offers it in a menu
    // at `anchor`: Copy File, Send by Email…, Show in File Manager.
    bool share(const UUID& id, QWidget* anchor);
    void reveal(const UUID& id);
    void chooseChapterFolder(const UUID& id);
    void makeChapterFiles(const ReadingEntry& entry, const std::string& folder);
    // Shows the folder the audio files are saved in.
    void openFolder();
    // The share menu while it is open.
    QMenu* shareMenu() const { return shareMenu_.data(); }
    // The main window closes: the text window closes and a text request
    // still under way is dropped.
    void windowClosed();

private:
    void wire();
    bool stopPlaybackOfGoneFile();
    // What the row of `entry` shows.
    ReadingRowInput rowInput(const ReadingEntry& entry) const;
    // Opens the row views of the rows in view and fills them anew.
    void makeVisibleViews();
    void applyHeights();
    std::optional<int> indexOf(const UUID& id) const;
    void presentTextWindow(const ReadingEntry& entry, std::string text, std::optional<ReadingTimeline> timeline);
    void remove(const UUID& id);

    static Task<void> playTask(std::weak_ptr<bool> alive, ReadingList* list, UUID id, std::optional<double> from,
                               std::string title);
    static Task<void> textTask(std::weak_ptr<bool> alive, ReadingList* list, ReadingEntry entry,
                               std::uint64_t request);
    void showShareMenu(const std::string& copy, QWidget* anchor);
    static Task<void> shareTask(std::weak_ptr<bool> alive, ReadingList* list, ReadingEntry entry,
                                QPointer<QWidget> anchor);
    static Task<void> revealTask(std::weak_ptr<bool> alive, ReadingList* list, ReadingEntry entry);
    static Task<void> chaptersTask(std::weak_ptr<bool> alive, ReadingList* list, ReadingEntry entry,
                                   std::string folder);
    static Task<void> folderTask(std::weak_ptr<bool> alive, ReadingList* list, std::string folder, bool isDefault);
    static Task<void> removeTask(std::weak_ptr<bool> alive, ReadingList* list, UUID id, int noted);

    const Request request_;
    // Held weakly by every task and callback: gone with the list.
    const std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    KeyTableView* table_;
    ReadingListModel* model_;
    ReadingRowDelegate* delegate_;
    SectionEmptyView* emptyView_;
    QLabel* footer_;
    QPushButton* openFolder_;
    QPointer<ReadingTextWindow> textWindow_;
    QPointer<QMenu> shareMenu_;
    std::uint64_t textRequest_ = 0;
    std::optional<UUID> lastPlayerEntry_;
};

}  // namespace auren
