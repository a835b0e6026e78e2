/*
 * Carries out what is asked of a reading in the list, such as playing, sharing or deleting it. A
 * row's wish enters through perform, which selects the row and then asks the controller directly
 * or calls a method that checks the entry and launches a static coroutine on request_.main. Each
 * coroutine gets the list as a raw pointer beside a weak_ptr to alive_, and touches the list after
 * an await only once alive.lock() has succeeded. Outcomes are told through request_.showMessage or
 * a beep. textRequest_ numbers the requests for text, so that a late answer to an older one opens
 * no window.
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

std::string readingListQuoted(const std::string& title) { return "\u201C" + title + "\u201D"; }

}  // namespace

void ReadingList::playSelected() {
    if (const std::optional<ReadingEntry> entry = selectedEntry()) play(entry->id, std::nullopt);
}

// Without a position, a reading the player already holds is toggled in place and nothing is
// loaded. With a position the toggle is skipped, since it would ignore the place asked for. An
// unknown id, or one the controller cannot play, ends in a beep. The preview is stopped first on
// each of these paths, so a voice sample does not run on beside the reading.
void ReadingList::play(const UUID& id, std::optional<double> from) {
    if (request_.preview) request_.preview->stop();
    if (!from && request_.player->toggleLoaded(id)) return;
    const std::optional<ReadingEntry> entry = request_.controller->entry(id);
    if (!request_.controller->canPlay(id) || !entry) {
        request_.beep();
        return;
    }
    (void)launch(request_.main, playTask(alive_, this, id, from, entry->title));
}

// The parameters are taken by value because the coroutine outlives the call that launched it:
// references to the caller's id or title would dangle after the first suspension.
Task<void> ReadingList::playTask(std::weak_ptr<bool> alive, ReadingList* list, UUID id, std::optional<double> from,
                                 std::string title) {
    if (!alive.lock()) co_return;
    // Own references to the controller and the player keep both alive through the await, even if
    // the list is destroyed meanwhile.
    const std::shared_ptr<ReadingController> controller = list->request_.controller;
    const std::shared_ptr<ReadingPlayer> player = list->request_.player;
    std::exception_ptr failure;
    bool played = false;
    try {
        Task<bool> playing = controller->play(id, from, player);
        played = co_await std::move(playing);
    } catch (...) {
        // The failure is only stored here. It is told after the alive check below, because the
        // list may have gone during the await.
        failure = std::current_exception();
    }
    if (!alive.lock()) co_return;
    if (failure) {
        list->request_.showMessage(readingListQuoted(title) + " could not be played: " + errorDescription(failure), true);
    } else if (!played) {
        // The controller answered false without throwing, so there is no error text to show and a
        // beep has to do.
        list->request_.beep();
    }
}

// The row is selected first, so that what follows, such as the share menu's fallback position or
// the row noted by remove, refers to the reading acted on. An id that has no row now selects
// nothing, and the action still goes on to the checks of its own branch.
void ReadingList::perform(const ReadingRowAction& action, const UUID& id) {
    if (const std::optional<int> index = indexOf(id)) {
        table_->selectionModel()->select(model_->index(*index, 0),
                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    ReadingController& controller = *request_.controller;
    switch (action.kind) {
        case ReadingRowAction::Kind::seek:
            // seek answers false when the player could not do it; play then loads the reading and
            // starts at that position.
            if (!request_.player->seek(id, action.position)) play(id, action.position);
            return;
        case ReadingRowAction::Kind::play:
            play(id, std::nullopt);
            return;
        case ReadingRowAction::Kind::stop:
            // A reading in the readOnly set is not stopped from here: the queue is left alone and
            // the fixed answer is shown as a problem.
            if (controller.readOnly().contains(id)) {
                request_.showMessage(std::string(ReadingController::readOnlyAnswer), true);
                return;
            }
            (void)controller.queue().stop(id);
            return;
        case ReadingRowAction::Kind::retry: {
            // The order matters: if the player is playing this reading from its parts, it lets go
            // of them before the controller is asked to retry. A different reading in the player
            // is left alone.
            if (request_.player->entryID() == id && request_.player->playsParts()) request_.player->unload();
            // retry answers with a text only when it refuses; no text means there is nothing to
            // tell.
            if (const std::optional<std::string> refusal = controller.retry(id)) request_.showMessage(*refusal, true);
            return;
        }
        case ReadingRowAction::Kind::showText:
            showText(id);
            return;
        case ReadingRowAction::Kind::deleteReading:
            confirmDelete(id);
            return;
        case ReadingRowAction::Kind::share: {
            // The menu hangs on the row's own third() widget when the row has a view, and
            // otherwise on the table. The result of share is dropped because share beeps for
            // itself on refusal.
            const std::optional<int> index = indexOf(id);
            ReadingRowView* const view = index ? viewAt(*index) : nullptr;
            (void)share(id, view != nullptr ? static_cast<QWidget*>(view->third()) : table_);
            return;
        }
        case ReadingRowAction::Kind::reveal:
            reveal(id);
            return;
        case ReadingRowAction::Kind::chapterFiles:
            chooseChapterFolder(id);
            return;
    }
}

// Answers whether a share was started, which the pane passes on as the answer to its share key.
// Without a selected row it is false and silent; a selected reading that cannot be shared is false
// after a beep from share.
bool ReadingList::shareSelected() {
    const QModelIndexList selected = table_->selectionModel()->selectedRows();
    if (selected.isEmpty()) return false;
    const int row = selected.front().row();
    // The row comes from the selection model and the index below goes into rows(), so it is
    // checked against rows() before use.
    if (row < 0 || static_cast<std::size_t>(row) >= rows().size()) return false;
    ReadingRowView* const view = viewAt(row);
    return share(rows()[static_cast<std::size_t>(row)].id,
                 view != nullptr && view->isVisible() ? static_cast<QWidget*>(view->third()) : table_);
}

// True means that the task was launched, not that a menu appeared: making the copy can still fail,
// and shareTask tells that itself. Only a finished reading whose file shows no problem gets this
// far.
bool ReadingList::share(const UUID& id, QWidget* anchor) {
    const std::optional<ReadingEntry> entry = request_.controller->entry(id);
    if (!entry || entry->state != ReadingEntry::State::done || request_.controller->fileProblem(*entry)) {
        request_.beep();
        return false;
    }
    (void)launch(request_.main, shareTask(alive_, this, *entry, QPointer<QWidget>(anchor)));
    return true;
}

// The anchor is a QPointer because a row's widget can be deleted while the copy is being made; it
// then reads as null instead of dangling.
Task<void> ReadingList::shareTask(std::weak_ptr<bool> alive, ReadingList* list, ReadingEntry entry,
                                  QPointer<QWidget> anchor) {
    if (!alive.lock()) co_return;
    const std::shared_ptr<ReadingController> controller = list->request_.controller;
    std::string copy;
    std::exception_ptr failure;
    try {
        Task<std::string> copying = controller->finishedFiles().shareableCopy(entry);
        copy = co_await std::move(copying);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive.lock()) co_return;
    if (failure) {
        list->request_.showMessage(readingListQuoted(entry.title) + " could not be shared: " + errorDescription(failure),
                                   true);
        co_return;
    }
    // With the anchor deleted or hidden there is no place to open the menu, so the task ends
    // without a message.
    if (!anchor || anchor->window() == nullptr || !anchor->isVisible()) co_return;
    list->showShareMenu(copy, anchor);
}

// Opens the menu for a copy already made, without waiting for a choice. The actions capture the
// path and the callbacks by value and not the list, so they need no alive check. Email and the
// file manager are offered only when the request has a callback for them.
void ReadingList::showShareMenu(const std::string& copy, QWidget* anchor) {
    if (shareMenu_) shareMenu_->close();
    auto* menu = new QMenu(anchor);
    menu->setObjectName(QStringLiteral("readingShareMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Copy File"), menu, [copy] {
        // The clipboard takes ownership of the mime data, hence release(): a smart pointer that
        // kept it would delete it a second time.
        QGuiApplication::clipboard()->setMimeData(ReadingDesktop::copiedFile(copy).release());
    });
    if (request_.email) {
        const std::function<bool(const std::string&)> email = request_.email;
        const std::function<void()> beep = request_.beep;
        menu->addAction(QStringLiteral("Send by Email…"), menu, [email, beep, copy] {
            if (!email(copy)) beep();
        });
    }
    if (request_.showItem) {
        const std::function<void(const std::string&)> showItem = request_.showItem;
        menu->addAction(QStringLiteral("Show in File Manager"), menu, [showItem, copy] { showItem(copy); });
    }
    QRect rect = anchor->rect();
    // visualRect is in viewport coordinates, while mapToGlobal below is called on the table, so
    // the rectangle is moved by the viewport's place in the table. With the viewport at (1, 1), a
    // row whose bottom left is (0, 59) gives (1, 60). Row 0 stands in when nothing is selected.
    if (anchor == table_) {
        const QModelIndexList selected = table_->selectionModel()->selectedRows();
        rect = table_->visualRect(model_->index(selected.isEmpty() ? 0 : selected.front().row(), 0));
        rect.translate(table_->viewport()->pos());
    }
    shareMenu_ = menu;
    menu->popup(anchor->mapToGlobal(rect.bottomLeft()));
}

void ReadingList::reveal(const UUID& id) {
    const std::optional<ReadingEntry> entry = request_.controller->entry(id);
    // The check for output is needed as well as the state, because revealTask dereferences
    // entry.output without looking again.
    if (!entry || entry->state != ReadingEntry::State::done || request_.controller->fileProblem(*entry) ||
        !entry->output) {
        request_.beep();
        return;
    }
    (void)launch(request_.main, revealTask(alive_, this, *entry));
}

// Opens the finished file through the controller before showing it, so that a file that can no
// longer be opened that way gives a beep instead of a file manager window. The path shown is the
// one in the entry copied at launch.
Task<void> ReadingList::revealTask(std::weak_ptr<bool> alive, ReadingList* list, ReadingEntry entry) {
    if (!alive.lock()) co_return;
    const std::shared_ptr<ReadingController> controller = list->request_.controller;
    Task<UniqueFD> opening = controller->openFinishedFile(entry.id);
    const UniqueFD file = co_await std::move(opening);
    if (!alive.lock()) co_return;
    // The descriptor only proves that the file is still the one made.
    if (!file.valid() || !list->request_.showItem) {
        list->request_.beep();
        co_return;
    }
    list->request_.showItem(*entry.output);
}

void ReadingList::chooseChapterFolder(const UUID& id) {
    const std::optional<ReadingEntry> entry = request_.controller->entry(id);
    QWidget* const window = table_->window();
    // window() returns the table itself when it sits in no other widget. Such a table has no
    // surrounding window for the dialog to be modal to, so that case is refused like an unfinished
    // reading.
    if (!entry || entry->state != ReadingEntry::State::done || request_.controller->fileProblem(*entry) ||
        window == nullptr || window == table_) {
        request_.beep();
        return;
    }
    auto* dialog = new QFileDialog(window);
    dialog->setObjectName(QStringLiteral("readingChapterDialog"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Make Chapter Files"));
    dialog->setWindowTitle(QString::fromStdString("Choose where to put a folder of " + readingListQuoted(entry->title) +
                                                  ", with one audio file per chapter and a playlist."));
    if (const std::optional<std::string> folder = request_.controller->preferences().chapterFolder()) {
        dialog->setDirectory(QString::fromStdString(*folder));
    }
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const std::weak_ptr<bool> alive = alive_;
    // A copy, because the dialog stays open after this method returns and the local entry is gone
    // by then. The chapter files are made from the entry as it was when the dialog opened.
    const ReadingEntry chosen = *entry;
    // The connection's context is the dialog and not the list, so destroying the list does not cut
    // it; the alive check has to come before request_ is used.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [alive, this, chosen](const QString& folder) {
        if (folder.isEmpty()) return;
        if (!alive.lock()) return;
        try {
            request_.controller->preferences().setChapterFolder(folder.toStdString());
        } catch (const std::exception&) {
            // Not remembering the folder does not stop the chapter files.
        }
        makeChapterFiles(chosen, folder.toStdString());
    });
    dialog->open();
}

// The progress message is shown before the launch, so that the outcome from chaptersTask replaces
// it and not the other way round.
void ReadingList::makeChapterFiles(const ReadingEntry& entry, const std::string& folder) {
    request_.showMessage("Making chapter files of " + readingListQuoted(entry.title) + "…", false);
    (void)launch(request_.main, chaptersTask(alive_, this, entry, folder));
}

// makeChapterFiles answers with the path of what it made. That path goes into the closing message
// and, where the request can show items, to the file manager too.
Task<void> ReadingList::chaptersTask(std::weak_ptr<bool> alive, ReadingList* list, ReadingEntry entry,
                                     std::string folder) {
    if (!alive.lock()) co_return;
    const std::shared_ptr<ReadingController> controller = list->request_.controller;
    std::string made;
    std::exception_ptr failure;
    try {
        Task<std::string> making = controller->finishedFiles().makeChapterFiles(entry, folder);
        made = co_await std::move(making);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive.lock()) co_return;
    const std::string title = readingListQuoted(entry.title);
    if (failure) {
        list->request_.showMessage("Chapter files of " + title + " could not be made: " + errorDescription(failure),
                                   true);
        co_return;
    }
    list->request_.showMessage("Chapter files of " + title + " are in " + made + ".", false);
    if (list->request_.showItem) list->request_.showItem(made);
}

// The folder and whether it is the default are read together now, so the message chosen later fits
// the folder that was checked even if the preferences change in between.
void ReadingList::openFolder() {
    const ReadingPreferences& preferences = request_.controller->preferences();
    (void)launch(request_.main, folderTask(alive_, this, preferences.folder(), preferences.isDefaultFolder()));
}

Task<void> ReadingList::folderTask(std::weak_ptr<bool> alive, ReadingList* list, std::string folder,
                                   bool isDefault) {
    if (!alive.lock()) co_return;
    bool exists = false;
    try {
        // The look at the disk is offloaded because it can block, for instance on a network mount.
        // The callback is copied into the lambda on this side, so the worker does not reach into
        // the list. A missing callback counts as a folder that does not exist.
        Task<bool> checking = offload([folder, check = list->request_.exists](std::stop_token) {
            return check ? check(folder) : false;
        });
        exists = co_await std::move(checking);
    } catch (...) {
        // A check that threw is treated like a missing folder, so the user still gets one of the
        // two messages below.
        exists = false;
    }
    if (!alive.lock()) co_return;
    if (exists) {
        if (list->request_.openFolder) list->request_.openFolder(folder);
        co_return;
    }
    const std::string shown = ReadingOutput::homeAbbreviated(folder);
    // A missing default folder is expected before the first reading and is told as plain
    // information. A missing folder the user chose is told as a problem.
    if (isDefault) {
        list->request_.showMessage(shown + " does not exist yet; it is made with the first reading.", false);
    } else {
        list->request_.showMessage(shown + ", chosen in Settings › Reading, is not available. Connect its disk, "
                                           "or choose another folder there.",
                                   true);
    }
}

void ReadingList::showText(const UUID& id) {
    const std::optional<ReadingEntry> entry = request_.controller->entry(id);
    if (!entry) return;
    // Each request takes the next number, and textTask goes on only while its own is still the
    // newest. If text 4 is slow and text 5 is asked for meanwhile, the answer to 4 is dropped
    // because 4 != 5.
    textRequest_ += 1;
    (void)launch(request_.main, textTask(alive_, this, *entry, textRequest_));
}

Task<void> ReadingList::textTask(std::weak_ptr<bool> alive, ReadingList* list, ReadingEntry entry,
                                 std::uint64_t request) {
    if (!alive.lock()) co_return;
    const std::shared_ptr<ReadingController> controller = list->request_.controller;
    const std::string title = readingListQuoted(entry.title);
    std::optional<ReadableDocument> document;
    std::exception_ptr failure;
    try {
        Task<std::optional<ReadableDocument>> reading = controller->savedText(entry.id);
        document = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive.lock() || list->textRequest_ != request) co_return;
    if (failure) {
        list->request_.showMessage("The text of " + title + " could not be read: " + errorDescription(failure), true);
        co_return;
    }
    // No exception and no document is an answer of its own: the controller has no text saved for
    // this reading.
    if (!document) {
        list->request_.showMessage("The text of " + title +
                                       " was not kept: an earlier version of Murmel made it, and kept only its audio.",
                                   true);
        co_return;
    }
    std::string text = document->plainText();
    // text is moved only after this load has ended, because the timeline is built from it.
    Task<std::optional<ReadingTimeline>> loading = ReadingTimeline::load(entry, text);
    std::optional<ReadingTimeline> timeline = co_await std::move(loading);
    // The second await needs its own check. Besides a newer request, the reading may have been
    // deleted meanwhile, and then no window should open for it.
    if (!alive.lock() || list->textRequest_ != request || !controller->entry(entry.id)) co_return;
    list->presentTextWindow(entry, std::move(text), std::move(timeline));
}

// At most one text window is kept. If it already shows this reading it is only brought forward,
// and the newly loaded text and timeline are dropped; if it shows another, it is closed and
// replaced.
void ReadingList::presentTextWindow(const ReadingEntry& entry, std::string text,
                                    std::optional<ReadingTimeline> timeline) {
    if (textWindow_ && textWindow_->entryID() == entry.id) {
        textWindow_->bringForward();
        return;
    }
    if (textWindow_) textWindow_->close();
    auto* window = new ReadingTextWindow(ReadingTextWindow::Request{
        .entryID = entry.id,
        .title = entry.title,
        .text = std::move(text),
        .timeline = std::move(timeline),
        .length = entry.duration,
        .defaults = request_.defaults,
    });
    const std::weak_ptr<bool> alive = alive_;
    const UUID id = entry.id;
    window->onPlay = [alive, this, id] {
        if (alive.lock()) play(id, std::nullopt);
    };
    window->onSeek = [alive, this, id](double position) {
        // Works like the seek action in perform: the player moves if it can, and otherwise play
        // loads the reading at that position.
        if (alive.lock() && !request_.player->seek(id, position)) play(id, position);
    };
    const QPointer<ReadingTextWindow> weakWindow(window);
    window->onClose = [alive, this, weakWindow] {
        // deleteLater and not delete, because this callback can run while the window is still
        // inside its own close.
        if (weakWindow) weakWindow->deleteLater();
        // The comparison keeps a late close of a replaced window from clearing the pointer to its
        // successor.
        if (alive.lock() && textWindow_ == weakWindow) textWindow_ = nullptr;
    };
    textWindow_ = window;
    window->show(playback(id));
    window->bringForward();
}

// Raising the counter also drops a text that is still loading, which would otherwise open a window
// after the main one has closed.
void ReadingList::windowClosed() {
    if (textWindow_) textWindow_->close();
    textRequest_ += 1;
}

void ReadingList::confirmDelete(const UUID& id) {
    const std::optional<ReadingEntry> entry = request_.controller->entry(id);
    if (!entry) return;
    // The wording is for a reading that is neither running nor done. An active one is tested
    // before a done one, and each replaces this text.
    const char* informative = "What was rendered so far is deleted, and the reading leaves this list.";
    if (entry->isActive()) {
        informative = "The reading stops, what was rendered so far is deleted, and it leaves this list.";
    } else if (entry->state == ReadingEntry::State::done) {
        informative = "The audio file moves to the Trash, and the reading leaves this list.";
    }
    QWidget* const window = table_->window();
    auto* alert = new QMessageBox(window);
    alert->setObjectName(QStringLiteral("readingDeleteAlert"));
    alert->setIcon(QMessageBox::Warning);
    // The question contains the reading's title, so plain text is forced: a title such as
    // <b>Notes</b> appears as written instead of being rendered.
    alert->setTextFormat(Qt::PlainText);
    alert->setText(QString::fromStdString("Delete " + readingListQuoted(entry->title) + "?"));
    alert->setInformativeText(QString::fromUtf8(informative));
    QPushButton* const deleteButton = alert->addButton(QStringLiteral("Delete"), QMessageBox::AcceptRole);
    alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    alert->setDefaultButton(deleteButton);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    const std::weak_ptr<bool> alive = alive_;
    // Only a press of the Delete button itself removes. Cancel, which Escape also triggers as the
    // only button with the reject role, fails the comparison, and the alert deletes itself on
    // closing.
    QObject::connect(alert, &QMessageBox::buttonClicked, alert, [alive, this, id, deleteButton](QAbstractButton* button) {
        if (button == deleteButton && alive.lock()) remove(id);
    });
    alert->open();
}

// The selected row is noted before the removal, since the selection can be lost with the row. The
// player lets go of the reading before the controller starts to remove it.
void ReadingList::remove(const UUID& id) {
    const QModelIndexList selected = table_->selectionModel()->selectedRows();
    const int noted = selected.isEmpty() ? -1 : selected.front().row();
    if (request_.player->entryID() == id) request_.player->unload();
    (void)launch(request_.main, removeTask(alive_, this, id, noted));
}

Task<void> ReadingList::removeTask(std::weak_ptr<bool> alive, ReadingList* list, UUID id, int noted) {
    if (!alive.lock()) co_return;
    const std::shared_ptr<ReadingController> controller = list->request_.controller;
    Task<ReadingController::DeleteOutcome> removing = controller->remove(id);
    const ReadingController::DeleteOutcome outcome = co_await std::move(removing);
    if (!alive.lock()) co_return;
    if (outcome.kind == ReadingController::DeleteOutcome::Kind::failed) {
        list->request_.showMessage(outcome.text, true);
        co_return;
    }
    // A removal that worked may still bring a text, which is then shown as a problem. Without one
    // this clears the message line.
    list->request_.showMessage(outcome.text, outcome.text.has_value());
    // Selects a neighbour only if nothing is selected now, so a choice made during the await
    // stands. With noted 4 and four rows left, min(4, 3) gives the last row; with noted 1 the row
    // now in that place is taken. An empty list is skipped, as its last row would be -1.
    if (noted >= 0 && !list->rows().empty() && list->table_->selectionModel()->selectedRows().isEmpty()) {
        const int row = std::min(noted, static_cast<int>(list->rows().size()) - 1);
        list->table_->selectionModel()->select(list->model_->index(row, 0),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

}  // namespace auren
