/*
 * Keeps a table of readings in step with a controller and a player, both of which report through
 * callbacks set in `wire`. A controller change replaces all entries and then restores heights,
 * selection and row views; progress replaces one entry; a player change touches the loaded reading
 * and the one loaded before it. The model's entries are what the index lookups, the selection and
 * the heights work from, while the player's loaded id decides which row is tall. Each callback
 * tests a weak pointer to `alive_` before it uses the list.
 */
#include "AurenApp/Reading/Section/ReadingList.hpp"

#include <QAbstractItemView>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <utility>

#include "AurenApp/Reading/Row/ReadingRowView.hpp"
#include "AurenApp/Reading/Section/ReadingDesktop.hpp"
#include "AurenApp/Reading/Section/ReadingListModel.hpp"
#include "AurenApp/Reading/Section/ReadingRowDelegate.hpp"
#include "AurenApp/MainWindow/Widgets/KeyTableView.hpp"
#include "AurenApp/MainWindow/Widgets/SectionEmptyView.hpp"
#include "AurenApp/Reading/Preview/VoicePreview.hpp"
#include "AurenAppModel/Reading/ReadingController.hpp"
#include "AurenContent/ReadingPlayer/ReadingPlayer.hpp"
#include "AurenContent/ReadingPaths/ReadingOutputReach.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"

namespace auren {

namespace {

// The footer's text colour while the controller has a notice.
constexpr const char* readingListOrange = "#ff9500";

}  // namespace

// Members are initialised in the order the class declares them, and this code leans on it:
// `alive_` exists before the model's callback takes a weak pointer to it, the table before the
// model and delegate that get it as parent, and the model before the delegate that refers to it.
ReadingList::ReadingList(Request request)
    : request_(std::move(request)),
      table_(new KeyTableView),
      model_(new ReadingListModel(
          [alive = std::weak_ptr<bool>(alive_), this](const ReadingEntry& entry) {
              if (alive.lock()) return rowInput(entry);
              // The table outlives the list for a moment: what the entry says alone.
              ReadingRowInput alone;
              // Only the entry is filled in, since activity, file and playback would have to be
              // read through the destroyed list.
              alone.entry = entry;
              return alone;
          },
          table_)),
      delegate_(new ReadingRowDelegate(*model_, table_)),
      emptyView_(new SectionEmptyView),
      footer_(new QLabel),
      openFolder_(new QPushButton(QStringLiteral("Open Folder"))) {
    table_->setObjectName(QStringLiteral("readings"));
    table_->setModel(model_);
    table_->setItemDelegate(delegate_);
    table_->setAccessibleName(QStringLiteral("Readings"));
    table_->horizontalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->hide();
    // Fixed keeps the user and the contents from changing row heights; resizeSection in
    // `applyHeights` still can.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(rowHeight);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setShowGrid(false);
    table_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->setMinimumHeight(160);
    table_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    emptyView_->setObjectName(QStringLiteral("readingsEmpty"));
    emptyView_->show(SectionEmptyView::Content{.symbol = std::string("book"),
                                               .title = std::string(emptyTitle),
                                               .text = emptyText,
                                               .action = std::nullopt,
                                               .prominent = false},
                     true);
    footer_->setObjectName(QStringLiteral("readingFooter"));
    footer_->setWordWrap(true);
    QFont small = footer_->font();
    // Scales the font by 11/13, so 13 points become 11. A font set in pixels reports a point size
    // of −1, in which case 11 points are used.
    small.setPointSizeF(small.pointSizeF() > 0 ? small.pointSizeF() * 11.0 / 13.0 : 11);
    footer_->setFont(small);
    openFolder_->setToolTip(QStringLiteral("Show the folder the audio files are saved in"));
    wire();
}

// The controller and the player are shared and may live on, so their callbacks are cleared. The
// text window's `onClose` is cleared before `close`, so that closing does not call back into a
// list being destroyed. `textWindow_` is a QPointer: if closing has already deleted the window, it
// is null and the delete does nothing.
ReadingList::~ReadingList() {
    if (request_.player) {
        request_.player->onChange = nullptr;
        request_.player->onError = nullptr;
    }
    if (request_.controller) {
        request_.controller->onChange = nullptr;
        request_.controller->onProgress = nullptr;
    }
    if (textWindow_) {
        textWindow_->onClose = nullptr;
        textWindow_->close();
        delete textWindow_.data();
    }
}

// Needs a controller and a player, as both are used here without a null test. Each callback slot
// holds one function, so assigning here replaces whatever was set before.
void ReadingList::wire() {
    const std::weak_ptr<bool> alive = alive_;
    request_.controller->onChange = [alive, this] {
        if (alive.lock()) reload();
    };
    request_.controller->onProgress = [alive, this](const UUID& id) {
        if (alive.lock()) reloadRow(id);
    };
    request_.player->onChange = [alive, this] {
        if (alive.lock()) playerChanged();
    };
    request_.player->onError = [alive, this](const std::string& message) {
        if (alive.lock()) request_.showMessage(message, true);
    };
    delegate_->onAction = [alive, this](const UUID& id, const ReadingRowAction& action) {
        if (alive.lock()) perform(action, id);
    };

    // Scrolling, and any change of the viewport's height or the rows',
    // brings rows into view.
    QObject::connect(table_->verticalScrollBar(), &QScrollBar::valueChanged, table_, [alive, this] {
        if (alive.lock()) makeVisibleViews();
    });
    QObject::connect(table_->verticalScrollBar(), &QScrollBar::rangeChanged, table_, [alive, this] {
        if (alive.lock()) makeVisibleViews();
    });
    // Returns true in every case, also when no row is selected.
    table_->onSpace = [alive, this] {
        if (!alive.lock()) return true;
        if (const std::optional<ReadingEntry> entry = selectedEntry()) play(entry->id, std::nullopt);
        return true;
    };
    table_->onDelete = [alive, this] {
        if (!alive.lock()) return;
        if (const std::optional<ReadingEntry> entry = selectedEntry()) confirmDelete(entry->id);
    };
    // Seeks only when the selected reading is the one loaded in the player and has a position;
    // otherwise it returns false and nothing moves.
    table_->onArrow = [alive, this](bool right) {
        if (!alive.lock()) return false;
        const std::optional<ReadingEntry> entry = selectedEntry();
        const std::shared_ptr<ReadingPlayer>& player = request_.player;
        if (!entry || player->entryID() != entry->id) return false;
        const std::optional<ReadingPlayer::Position> position = player->position();
        if (!position) return false;
        // From 70 s the target is 85 or 55. It is not clamped here: from 5 s, back gives −10,
        // which goes to the player as it is.
        const double target = position->current + (right ? 15.0 : -15.0);
        // When the player refuses the seek, the reading is played from the target instead.
        if (!player->seek(entry->id, target)) play(entry->id, target);
        return true;
    };
    QObject::connect(openFolder_, &QPushButton::clicked, openFolder_, [alive, this] {
        if (alive.lock()) openFolder();
    });
    QObject::connect(table_, &QAbstractItemView::doubleClicked, table_, [alive, this] {
        if (alive.lock()) playSelected();
    });
}

const std::vector<ReadingEntry>& ReadingList::rows() const noexcept { return model_->entries(); }

// Returns a copy, so the caller's entry stays valid when a later `reload` replaces the model's
// entries.
std::optional<ReadingEntry> ReadingList::selectedEntry() const {
    const QModelIndexList selected = table_->selectionModel()->selectedRows();
    if (selected.isEmpty()) return std::nullopt;
    const int row = selected.front().row();
    if (row < 0 || static_cast<std::size_t>(row) >= rows().size()) return std::nullopt;
    return rows()[static_cast<std::size_t>(row)];
}

std::optional<int> ReadingList::indexOf(const UUID& id) const {
    for (std::size_t index = 0; index < rows().size(); ++index) {
        if (rows()[index].id == id) return static_cast<int>(index);
    }
    return std::nullopt;
}

ReadingRowView* ReadingList::viewAt(int index) const {
    // A row without an open editor has no index widget, and the cast of null gives null.
    return dynamic_cast<ReadingRowView*>(table_->indexWidget(model_->index(index, 0)));
}

void ReadingList::reload() {
    // Taken before the reset, which drops the table's selection and replaces the entries.
    const std::optional<ReadingEntry> noted = selectedEntry();
    model_->reset(request_.controller->entries());
    // Heights come before `makeVisibleViews`, because they decide which rows are in view.
    applyHeights();
    if (noted) {
        // A reading that has moved is found again by its id; if it is gone, nothing is selected.
        // Unlike `select`, this leaves the current index and the scroll position alone.
        if (const std::optional<int> index = indexOf(noted->id)) {
            table_->selectionModel()->select(model_->index(*index, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
    }
    makeVisibleViews();
    emptyView_->setVisible(rows().empty());
    const std::optional<std::string>& notice = request_.controller->notice();
    // A notice takes the place of the usual footer text, and the colour below changes with it.
    footer_->setText(QString::fromStdString(notice ? *notice : request_.footerText()));
    QPalette palette = footer_->palette();
    palette.setColor(QPalette::WindowText,
                     notice ? QColor(readingListOrange) : table_->palette().color(QPalette::PlaceholderText));
    footer_->setPalette(palette);
    (void)stopPlaybackOfGoneFile();
    if (textWindow_ && !indexOf(textWindow_->entryID())) textWindow_->close();
}

// Replaces the entry in place, so the number and order of rows stay as they are; added, removed or
// moved readings need `reload`. An id missing from the table or from the controller is passed
// over.
void ReadingList::reloadRow(const UUID& id) {
    const std::optional<int> index = indexOf(id);
    if (!index) return;
    const std::optional<ReadingEntry> entry = request_.controller->entry(id);
    if (!entry) return;
    model_->replace(*index, *entry);
}

void ReadingList::playerChanged() {
    // When this unloads the reading, `lastPlayerEntry_` is left as it was, so the next pass still
    // refreshes the row that lost its playback.
    if (stopPlaybackOfGoneFile()) return;
    const std::optional<UUID> loaded = request_.player->entryID();
    std::vector<UUID> ids;
    if (loaded) ids.push_back(*loaded);
    // Going from reading A to B refreshes B and A; a new position within B refreshes B alone;
    // unloading B refreshes B once more to clear its controls.
    if (lastPlayerEntry_ && lastPlayerEntry_ != loaded) ids.push_back(*lastPlayerEntry_);
    // Compared before `lastPlayerEntry_` is overwritten below, or a change of reading would go
    // unnoticed.
    if (loaded != lastPlayerEntry_) applyHeights();
    lastPlayerEntry_ = loaded;
    for (const UUID& id : ids) reloadRow(id);
    // Passes none when the window's reading is not the loaded one, so the window is also told when
    // its playback has ended.
    if (textWindow_) textWindow_->show(playback(textWindow_->entryID()));
}

// With nothing loaded, the empty optional equals no id and all rows get the normal height. Going
// from A to B shrinks A from 86 to 56, grows B from 56 to 86 and leaves the others alone.
void ReadingList::applyHeights() {
    const std::optional<UUID> loaded = request_.player->entryID();
    QHeaderView* const header = table_->verticalHeader();
    for (std::size_t index = 0; index < rows().size(); ++index) {
        const int height = loaded == rows()[index].id ? loadedRowHeight : rowHeight;
        if (header->sectionSize(static_cast<int>(index)) != height) header->resizeSection(static_cast<int>(index), height);
    }
}

// Unloads the player when its reading has left the list or its finished file can't be used; true
// only if it did so. It looks the reading up in the model's entries, so `reload` must have reset
// the model first.
bool ReadingList::stopPlaybackOfGoneFile() {
    const std::shared_ptr<ReadingPlayer>& player = request_.player;
    const std::optional<UUID> loaded = player->entryID();
    if (!loaded) return false;
    const std::optional<int> index = indexOf(*loaded);
    bool gone = !index;
    // While the player plays parts, neither the entry's state nor its finished file is asked
    // about; being in the list is enough.
    if (index && !player->playsParts()) {
        const ReadingEntry& entry = rows()[static_cast<std::size_t>(*index)];
        if (entry.state != ReadingEntry::State::done) {
            gone = true;
        } else if (const auto problem = request_.controller->fileProblem(entry)) {
            // A file still being checked is no verdict yet, so playback goes on; any other problem
            // ends it.
            gone = problem->kind != ReadingController::FileProblem::Kind::checking;
        }
    }
    if (!gone) return false;
    player->unload();
    return true;
}

// While the player has no position, the time fields keep their defaults and only playing and
// waiting are filled in.
std::optional<ReadingRowPlayback> ReadingList::playback(const UUID& id) const {
    const std::shared_ptr<ReadingPlayer>& player = request_.player;
    if (player->entryID() != id) return std::nullopt;
    ReadingRowPlayback playback;
    playback.playing = player->isPlaying();
    playback.waiting = player->isWaiting();
    if (const std::optional<ReadingPlayer::Position> position = player->position()) {
        playback.current = position->current;
        playback.duration = position->duration;
        playback.isFinal = position->isFinal;
    }
    return playback;
}

ReadingRowInput ReadingList::rowInput(const ReadingEntry& entry) const {
    ReadingController& controller = *request_.controller;
    ReadingRowInput input;
    input.entry = entry;
    if (const auto activity = controller.activity().find(entry.id); activity != controller.activity().end()) {
        input.activity = activity->second;
    }
    input.fileProblem = controller.fileProblem(entry);
    // The size is shown only for a file without a problem, so a row never has both.
    if (!input.fileProblem) {
        if (const auto file = controller.finishedFile(entry)) input.size = file->size;
    }
    input.playback = playback(entry.id);
    input.playable = controller.canPlay(entry.id);
    return input;
}

void ReadingList::makeVisibleViews() {
    if (rows().empty()) return;
    const int height = table_->viewport()->height();
    int first = table_->rowAt(0);
    // The max keeps the coordinate at 0 for a viewport without height.
    int last = table_->rowAt(std::max(0, height - 1));
    if (first < 0) first = 0;
    // rowAt gives −1 below the last row. In a viewport 400 high, three rows of 56 end at 168, so
    // rowAt(399) is −1 and `last` becomes 2.
    if (last < 0) last = static_cast<int>(rows().size()) - 1;
    for (int index = first; index <= last && static_cast<std::size_t>(index) < rows().size(); ++index) {
        const QModelIndex at = model_->index(index, 0);
        // A row that already has its view is refreshed through the model; opening an editor is
        // left for rows that have none.
        if (table_->isPersistentEditorOpen(at)) {
            model_->refresh(index);
        } else {
            table_->openPersistentEditor(at);
        }
    }
}

void ReadingList::select(const UUID& id) {
    const std::optional<int> index = indexOf(id);
    if (!index) return;
    const QModelIndex at = model_->index(*index, 0);
    table_->selectionModel()->select(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // NoUpdate moves the current index without touching the selection just made, so keyboard
    // movement goes on from this row.
    table_->selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
    table_->scrollTo(at);
    // Runs after scrollTo, so that the rows now in view, the chosen one among them, get their
    // views even when no scroll was needed.
    makeVisibleViews();
}

}  // namespace auren
