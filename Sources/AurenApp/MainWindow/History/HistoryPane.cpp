/*
 * Builds the list, detail view and footer, and turns the pushed-in history into table rows and a
 * selection. New history, a changed search text or a changed dictation state all go through
 * reloadRows, which filters records_, groups the matches by day, fills the model and picks a row.
 * showSelection then brings the detail view, the copy actions, the audio and the rerun comparison
 * in line with that row. The selected record is not stored anywhere: it is looked up in the
 * model's rows through the table's selection, so a selection is carried over a rebuild by id.
 * Deleting effects first pass through confirm, and the column width is worked out by pure
 * functions of the pane's width.
 */
#include "AurenApp/MainWindow/History/HistoryPane.hpp"

#include <algorithm>
#include <cmath>

#include <QAbstractTableModel>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QApplication>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>
#include <unicode/locid.h>

#include "AurenApp/MainWindow/History/HistoryAudioPlayer.hpp"
#include "AurenAppModel/MainWindow/History/HistoryDateText.hpp"
#include "AurenApp/MainWindow/History/HistoryRowsModel.hpp"
#include "AurenApp/MainWindow/History/HistoryRowDelegate.hpp"
#include "AurenApp/MainWindow/History/HistorySplitView.hpp"
#include "AurenApp/MainWindow/Widgets/Hairline.hpp"
#include "AurenApp/MainWindow/Widgets/KeyTableView.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Dictation/HistoryDay.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// Gives "1 dictation" for 1 and the plural for other counts, such as "0 dictations" or "5
// dictations".
static std::string keptDictationsNamed(std::int64_t count) {
    return std::to_string(count) + (count == 1 ? " dictation" : " dictations");
}

// The build order matters: connectDetail needs detail_, and the closing showSelection touches the
// table, the actions, the detail view and the player, so it must come after all of them. Only
// `actions` and `defaults` are moved out of the request, so `schedule` can still be read in the
// body.
HistoryPane::HistoryPane(Request request, const SystemEnv& env, QWidget* parent)
    : QWidget(parent),
      actions_(std::move(request.actions)),
      defaults_(std::move(request.defaults)),
      env_(env),
      model_(std::make_unique<HistoryRowsModel>()),
      player_(std::make_unique<HistoryAudioPlayer>()) {
    // A stored value that is no number, not finite, or not above zero is ignored;
    // preferredListWidth_ then stays empty and listWidth picks a share of the pane.
    if (const std::optional<nlohmann::json> stored = defaults_.value(listWidthKey);
        stored && stored->is_number()) {
        const double width = stored->get<double>();
        if (std::isfinite(width) && width > 0) preferredListWidth_ = width;
    }
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    split_ = new HistorySplitView(this);
    listPane_ = new QWidget;
    listPane_->setMinimumWidth(minimumListWidth);
    buildList(listPane_);
    detail_ = new HistoryDetailView(request.schedule ? request.schedule : HistoryDetailView::qtTimers());
    detail_->setMinimumWidth(minimumDetailWidth);
    split_->addWidget(listPane_);
    split_->addWidget(detail_);
    // Extra width goes to the detail column; the list column keeps its width until fitListWidth
    // sets it.
    split_->setStretchFactor(0, 0);
    split_->setStretchFactor(1, 1);
    outer->addWidget(split_, 1);
    buildFooter(outer);
    connectDetail();
    // The callbacks hold a QPointer and test it first, so one that outlives the pane does nothing.
    QPointer<HistoryPane> weak(this);
    split_->onDividerDragged = [weak] {
        if (weak) weak->rememberListWidth(weak->split_->firstColumnWidth());
    };
    // The 200 pixel lower limit holds only during a drag. Afterwards the list's minimum drops back
    // to minimumListWidth and its maximum is lifted, so that fitListWidth can still size the
    // column freely when the pane is resized; with the drag limits left in place, a list in a
    // shrunken pane could not go below 200.
    split_->onDragging = [weak](bool dragging) {
        if (!weak) return;
        if (dragging) {
            const auto [narrowest, widest] = dragLimits(weak->split_->width(), weak->split_->handleWidth());
            weak->listPane_->setMinimumWidth(narrowest);
            weak->listPane_->setMaximumWidth(widest);
        } else {
            weak->listPane_->setMinimumWidth(minimumListWidth);
            weak->listPane_->setMaximumWidth(QWIDGETSIZE_MAX);
        }
    };
    player_->onChange = [weak] {
        if (weak) weak->showAudio();
    };
    showSelection();
}

HistoryPane::~HistoryPane() {
    *alive_ = false;
    // Members are destroyed before the QWidget base, and a QPointer is cleared only by that base.
    // A change reported by the player while the members go down would therefore pass the weak
    // check and reach showAudio on a half-destroyed pane.
    player_->onChange = nullptr;
}

void HistoryPane::buildList(QWidget* listPane) {
    auto* stack = new QVBoxLayout(listPane);
    stack->setContentsMargins(12, 12, 12, 0);
    stack->setSpacing(8);
    search_ = new QLineEdit;
    search_->setPlaceholderText(QStringLiteral("Search dictations"));
    search_->setToolTip(QStringLiteral("Search the dictations\u2019 text and app names"));
    search_->setAccessibleName(QStringLiteral("Search history"));
    search_->setClearButtonEnabled(true);
    stack->addWidget(search_);
    QPointer<HistoryPane> weak(this);
    // The id is copied out before the reload, because the record pointer leads into the rows that
    // reloadRows replaces. If the new text filters the selected dictation out, the first remaining
    // one is selected.
    connect(search_, &QLineEdit::textChanged, this, [weak] {
        if (!weak) return;
        const DictationRecord* selected = weak->selectedRecord();
        weak->reloadRows(selected ? std::optional<UUID>(selected->id) : std::nullopt);
    });

    auto* holder = new QWidget;
    auto* overlay = new QGridLayout(holder);
    overlay->setContentsMargins(0, 0, 0, 0);
    table_ = new KeyTableView;
    // A view does not take ownership of its model; model_ keeps it.
    table_->setModel(model_.get());
    table_->setItemDelegate(new HistoryRowDelegate(table_));
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->horizontalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->hide();
    table_->setShowGrid(false);
    table_->setFrameShape(QFrame::NoFrame);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->setAccessibleName(QStringLiteral("Dictations"));
    // The table and the empty view share one grid cell, so the message lies centred over the table
    // instead of taking room from it.
    overlay->addWidget(table_, 0, 0);
    emptyView_ = new SectionEmptyView;
    overlay->addWidget(emptyView_, 0, 0, Qt::AlignCenter);
    emptyView_->hide();
    stack->addWidget(holder, 1);

    // Keeps the detail view in step with the selection. Code that changes the selection under a
    // QSignalBlocker, as reloadRows does, skips this handler and has to call showSelection itself.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [weak](const QItemSelection&, const QItemSelection& deselected) {
                if (!weak) return;
                // A click on a day heading selects nothing: the dictation selected before stays.
                QItemSelectionModel* selection = weak->table_->selectionModel();
                // A heading click shows as nothing selected, something just deselected, and a
                // current index that is not selectable. A selection cleared in another way fails
                // the last test and goes on to showSelection.
                if (!selection->hasSelection() && !deselected.isEmpty()) {
                    const QModelIndex current = selection->currentIndex();
                    if (current.isValid() && !(weak->model_->flags(current) & Qt::ItemIsSelectable)) {
                        // Putting the row back would emit selectionChanged again and re-enter this
                        // handler. The return below skips showSelection, since the detail view
                        // still shows this dictation.
                        const QSignalBlocker quiet(selection);
                        weak->selectRow(deselected.indexes().first().row());
                        return;
                    }
                }
                weak->showSelection();
            });
    connect(table_, &QAbstractItemView::doubleClicked, this, [weak] {
        if (weak) weak->openSelected();
    });
    table_->onReturn = [weak] {
        if (weak) weak->openSelected();
    };
    table_->onDelete = [weak] {
        if (weak) weak->deleteSelected();
    };
    // Passes on togglePlay's answer, which is false when there is no selected dictation with audio
    // to play.
    table_->onSpace = [weak] { return weak && weak->togglePlay(); };
    copyAction_ = new QAction(QStringLiteral("Copy"), table_);
    copyAction_->setShortcut(QKeySequence::Copy);
    // Limited to the table's own focus, so that Ctrl+C in the search field or in the detail text
    // still copies what is selected there.
    copyAction_->setShortcutContext(Qt::WidgetShortcut);
    table_->addAction(copyAction_);
    connect(copyAction_, &QAction::triggered, this, [weak] {
        if (weak) weak->copySelected(false);
    });
    copyAsHeardAction_ = new QAction(QStringLiteral("Copy As Heard"), this);
    copyAsHeardAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    // Belongs to the pane and not to the table, so it works while any child has the focus; the
    // context covers the widget the action is added to and its children.
    copyAsHeardAction_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(copyAsHeardAction_);
    connect(copyAsHeardAction_, &QAction::triggered, this, [weak] {
        if (weak) weak->copySelected(true);
    });
    emptyView_->onAction = [weak] {
        if (weak && weak->actions_.turnOnDictation) weak->actions_.turnOnDictation();
    };
}

void HistoryPane::buildFooter(QVBoxLayout* outer) {
    outer->addWidget(hairline());
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 8, 16, 10);
    footer_ = new QLabel;
    footer_->setWordWrap(true);
    footer_->setTextFormat(Qt::PlainText);
    QFont small = footer_->font();
    // Scales the label's own font instead of setting a fixed size: a 13 point font becomes 11
    // points, and a larger one shrinks in the same proportion.
    small.setPointSizeF(small.pointSizeF() * 11.0 / 13.0);
    footer_->setFont(small);
    footer_->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(footer_, 1, Qt::AlignVCenter);
    clearButton_ = new QPushButton(QStringLiteral("Clear History\u2026"));
    clearButton_->setEnabled(false);
    row->addWidget(clearButton_, 0, Qt::AlignVCenter);
    bar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    outer->addWidget(bar);
    connect(clearButton_, &QPushButton::clicked, this, [this] { clearHistory(); });
}

// Routes the detail view's buttons to the same methods that the table's keys and actions use, so
// both ways share their checks. Correct and tidy go straight to the owner with the record selected
// at that moment; the reference is to a row of the model, so it holds only until the rows are
// replaced.
void HistoryPane::connectDetail() {
    QPointer<HistoryPane> weak(this);
    detail_->onCopy = [weak](bool heard) {
        if (weak) weak->copySelected(heard);
    };
    detail_->onCorrect = [weak] {
        if (!weak) return;
        if (const DictationRecord* record = weak->selectedRecord(); record && weak->actions_.correct) {
            weak->actions_.correct(*record);
        }
    };
    detail_->onTidy = [weak] {
        if (!weak) return;
        if (const DictationRecord* record = weak->selectedRecord(); record && weak->actions_.tidy) {
            weak->actions_.tidy(*record);
        }
    };
    detail_->onDelete = [weak] {
        if (weak) weak->deleteSelected();
    };
    detail_->onPlay = [weak] {
        if (weak) weak->togglePlay();
    };
    detail_->onRunAgain = [weak] {
        if (weak) weak->runAgain();
    };
    detail_->onCopyNewResult = [weak] {
        if (weak) weak->copyNewResult();
    };
    detail_->onUpdateHistory = [weak] {
        if (weak) weak->updateHistory();
    };
}

// ---- What the owner pushes in ----

void HistoryPane::setHistory(History history) {
    // The selection has to be read before anything is rebuilt, and the fields below have to be set
    // before reloadRows, which reads the records, the retention, the hidden count and the
    // unreadable flag.
    const DictationRecord* selected = selectedRecord();
    const std::optional<UUID> keep = selected ? std::optional<UUID>(selected->id) : std::nullopt;
    records_ = std::move(history.records);
    retention_ = history.retention;
    hidden_ = history.hidden;
    unreadable_ = history.unreadable;
    footer_->setText(QString::fromStdString(history.footer));
    QPalette colours = footer_->palette();
    if (history.footerColor) {
        footer_->setForegroundRole(QPalette::WindowText);
        colours.setColor(QPalette::WindowText, *history.footerColor);
    } else {
        footer_->setForegroundRole(QPalette::PlaceholderText);
        // A default palette sets no colours of its own, so a colour from an earlier push is
        // dropped and the label inherits from its parent again.
        colours = QPalette();
    }
    footer_->setPalette(colours);
    clearButton_->setEnabled(history.clearEnabled);
    reloadRows(keep);
}

// The flag only changes the text of the empty state, but that text is chosen in reloadRows, so the
// whole list is rebuilt with the selection kept by id.
void HistoryPane::setDictationOff(bool off) {
    if (off == dictationOff_) return;
    dictationOff_ = off;
    const DictationRecord* selected = selectedRecord();
    reloadRows(selected ? std::optional<UUID>(selected->id) : std::nullopt);
}

// ---- Rows ----

std::vector<HistoryRowsModel::Row> HistoryPane::rows() const { return model_->rows; }

// Returns a pointer into model_->rows, valid only until reloadRows replaces them. Callers that
// open an alert, start a rerun or reload must copy the record or its id first.
const DictationRecord* HistoryPane::selectedRecord() const {
    const int row = selectedRow();
    if (row < 0) return nullptr;
    return std::get_if<DictationRecord>(&model_->rows[static_cast<std::size_t>(row)]);
}

int HistoryPane::selectedRow() const {
    const QModelIndexList selected = table_->selectionModel()->selectedRows();
    if (selected.isEmpty()) return -1;
    const int row = selected.first().row();
    // A selection may name a row the model no longer has; it then counts as no selection instead
    // of indexing past the end.
    return row < static_cast<int>(model_->rows.size()) ? row : -1;
}

// A negative row clears both the selection and the current index. Otherwise the row is selected
// and scrolled into view; it is not checked here for being a heading, so callers pass rows that
// hold a record.
void HistoryPane::selectRow(int row) {
    QItemSelectionModel* selection = table_->selectionModel();
    if (row < 0) {
        selection->clearSelection();
        selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
    const QModelIndex index = model_->index(row, 0);
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    table_->scrollTo(index);
}

void HistoryPane::reloadRows(const std::optional<UUID>& selecting) {
    const std::string query = search_->text().toStdString();
    std::vector<DictationRecord> matching;
    // Matching records are copied, so they can be moved on into the rows below while records_
    // stays whole for the next search.
    for (const DictationRecord& record : records_) {
        if (record.matches(query)) matching.push_back(record);
    }
    // One locale serves both the day titles and the times, so the two agree in language and style.
    const icu::Locale& locale = icu::Locale::getDefault();
    const std::unique_ptr<icu::Calendar> calendar = HistoryDay::currentCalendar(locale);
    std::vector<HistoryRowsModel::Made> made;
    for (HistoryDay::Group& group : HistoryDay::groups(matching, env_.wallNow(), *calendar, locale)) {
        // Each group becomes a heading row without a time, followed by its records. Two days with
        // 2 and 1 dictations give five rows: heading, record, record, heading, record.
        made.push_back({group.title, {}});
        for (DictationRecord& record : group.records) {
            std::string time = HistoryDateText::shortTime(record.date, locale);
            made.push_back({std::move(record), std::move(time)});
        }
    }
    {
        // Blocked so that selectionChanged does not run the handler while the rows are being
        // exchanged; showSelection runs once at the end, when rows, heights and selection fit
        // together.
        const QSignalBlocker quiet(table_->selectionModel());
        model_->replace(std::move(made));
    }
    int firstRecord = -1;
    int wanted = -1;
    // One pass sets the heights, which depend on whether a row is a heading, and finds the two
    // candidates for the selection. With rows heading, A, heading, B and B wanted, firstRecord is
    // 1 and wanted is 3; if B is gone, row 1 is selected.
    for (std::size_t i = 0; i < model_->rows.size(); ++i) {
        const auto* record = std::get_if<DictationRecord>(&model_->rows[i]);
        table_->setRowHeight(static_cast<int>(i),
                             record == nullptr ? HistoryRowDelegate::headingHeight : HistoryRowDelegate::recordHeight);
        if (record == nullptr) continue;
        if (firstRecord < 0) firstRecord = static_cast<int>(i);
        if (selecting && record->id == *selecting) wanted = static_cast<int>(i);
    }
    {
        const QSignalBlocker quiet(table_->selectionModel());
        selectRow(wanted >= 0 ? wanted : firstRecord);
    }
    // Tests all records, not the matching ones: a search without a hit must not claim that there
    // are no dictations. With records but no match, firstRecord is still -1 and the query is named
    // instead.
    if (records_.empty()) {
        const std::string shortcut = actions_.shortcutTitle ? actions_.shortcutTitle() : std::string();
        emptyView_->show(emptyContent(unreadable_, hidden_, retention_ != HistoryRetention::off, dictationOff_, shortcut),
                         true);
        emptyView_->setVisible(true);
    } else if (firstRecord < 0) {
        emptyView_->show(SectionEmptyView::Content{.text = "No dictations match \u201c" + query + "\u201d."}, true);
        emptyView_->setVisible(true);
    } else {
        emptyView_->setVisible(false);
    }
    showSelection();
}

// The count includes hidden dictations, so 3 shown and 2 hidden are announced as 5. An unreadable
// file with a count of zero still gives a target, because what it holds is unknown; a count of one
// or more is named even when the unreadable flag is set.
std::optional<HistoryPane::ClearTarget> HistoryPane::clearTarget(std::int64_t count, bool unreadable) {
    if (count < 1) {
        if (!unreadable) return std::nullopt;
        return ClearTarget{"what the history file keeps (it could not be read)",
                           "Whatever the history file keeps is deleted; it could not be read, so it may hold "
                           "dictations."};
    }
    const std::string named = keptDictationsNamed(count);
    return ClearTarget{"the " + named + " already kept",
                       "All " + named + " kept on this computer are deleted, with their audio."};
}

// The order of the checks is the priority of the messages. Trouble with the stored history comes
// first, since it may hold dictations the list does not show; then the history setting, since
// turning dictation on would not fill the list while history is off; then dictation itself. Only
// the dictation-off case offers a button, whose click reaches turnOnDictation.
SectionEmptyView::Content HistoryPane::emptyContent(bool unreadable, std::int64_t hidden, bool recording,
                                                    bool dictationOff, const std::string& shortcut) {
    const std::string how = " in any app, speak, and release. Each dictation you finish appears here.";
    if (unreadable) {
        return {.title = "History could not be read",
                .text = "It may still keep dictations on this computer; Clear History\u2026 deletes them."};
    }
    if (hidden >= 1) {
        const bool one = hidden == 1;
        return {.text = std::to_string(hidden) + (one ? " dictation was" : " dictations were") +
                        " recorded by a newer Murmel and " + (one ? "is" : "are") +
                        " not shown here. Clear History\u2026 deletes " + (one ? "it" : "them") + "."};
    }
    if (!recording) {
        return {.symbol = "clock", .title = "History is off", .text = "Turn it on in Settings \u203a Dictation history."};
    }
    if (dictationOff) {
        return {.symbol = "mic",
                .title = "Dictation is off",
                .text = "Turn it on, then hold " + shortcut + how,
                .action = "Turn On Dictation",
                .prominent = true};
    }
    return {.symbol = "mic", .title = "No dictations yet", .text = "Hold " + shortcut + how};
}

// Without a preference the list takes 40 percent of the pane, kept within 220 to 360; a preference
// is raised to at least 200. The detail column's minimum then caps it, and minimumListWidth wins
// last. With a divider of 1: a pane of 1000 gives 400, clamped to 360; a pane of 400 leaves room
// for 159, so 220 becomes 159; a pane of 380 leaves 139, so the result is 150 and the detail
// column gets less than its minimum.
int HistoryPane::listWidth(std::optional<double> preferred, double paneWidth, double divider) {
    const double room = paneWidth - divider - minimumDetailWidth;
    double wanted = 0;
    if (preferred) {
        wanted = std::max(*preferred, 200.0);
    } else {
        wanted = std::clamp(std::round(paneWidth * 0.4), 220.0, 360.0);
    }
    return static_cast<int>(std::round(std::max(std::min(wanted, room), static_cast<double>(minimumListWidth))));
}

// Keeps narrowest at or below widest even in a small pane. With a divider of 1, a pane of 1000
// gives 200 to 759. A pane of 400 has room for only 159, so both limits are 159 and the divider
// cannot move.
std::pair<int, int> HistoryPane::dragLimits(double paneWidth, double divider) {
    const double room = paneWidth - divider - minimumDetailWidth;
    const double widest = std::max(room, static_cast<double>(minimumListWidth));
    const double narrowest = room < 200 ? std::round(widest) : 200.0;
    return {static_cast<int>(narrowest), static_cast<int>(std::floor(widest))};
}

void HistoryPane::rememberListWidth(double width) {
    const double rounded = std::floor(width);
    // Written as a negation so that NaN is refused along with zero and negative widths.
    if (!(rounded > 0)) return;
    if (preferredListWidth_ && *preferredListWidth_ == rounded) return;
    // Set before the write, so the width holds for this session even if the defaults cannot be
    // saved; the failure is only logged.
    preferredListWidth_ = rounded;
    try {
        defaults_.set(listWidthKey, rounded);
    } catch (const std::exception& error) {
        Log("app").error("The History list width could not be kept: %{public}s", {error.what()});
    }
}

void HistoryPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitListWidth();
}

// Applies the width once per pane width. A resize that changes only the height returns early and
// leaves the divider alone. A narrow pane squeezes the list without touching preferredListWidth_,
// so the preferred width returns when the pane grows again.
void HistoryPane::fitListWidth() {
    const int width = split_->width();
    if (width <= 0 || width == sizedForWidth_) return;
    sizedForWidth_ = width;
    const int list = listWidth(preferredListWidth_, width, split_->handleWidth());
    if (std::abs(split_->firstColumnWidth() - list) > 0) {
        // The detail column gets the rest: a width of 1000 with a list of 360 and a handle of 1
        // leaves 639. The lower bound keeps the size from going negative in a tiny pane.
        split_->setSizes({list, std::max(width - list - split_->handleWidth(), 0)});
    }
}

// ---- Clear History and confirmations ----

void HistoryPane::clearHistory() {
    const std::optional<ClearTarget> target =
        clearTarget(static_cast<std::int64_t>(records_.size()) + hidden_, unreadable_);
    if (!target) return;
    QPointer<HistoryPane> weak(this);
    confirm("Clear History?", target->sentence + " Text already written into other apps stays there.",
            "Clear History", [weak] {
                if (weak && weak->actions_.clear) weak->actions_.clear();
            });
}

QMessageBox* HistoryPane::openAlert() const { return alert_; }

// Asks before `then` runs. Only one alert is open at a time, and a request made meanwhile is
// dropped, not queued. `then` may run long after this returns, so it must carry its own copies and
// check that the pane still exists.
void HistoryPane::confirm(const std::string& message, const std::string& informative, const std::string& button,
                          std::function<void()> then) {
    if (alert_ != nullptr) return;
    auto* alert = new QMessageBox(QMessageBox::Warning, QString::fromStdString(message),
                                  QString::fromStdString(message), QMessageBox::NoButton, window());
    alert->setInformativeText(QString::fromStdString(informative));
    QPushButton* go = alert->addButton(QString::fromStdString(button), QMessageBox::AcceptRole);
    alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Return confirms, while Escape counts as Cancel.
    alert->setDefaultButton(go);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert_ = alert;
    QPointer<HistoryPane> weak(this);
    connect(alert, &QMessageBox::finished, this, [weak, alert, go, then = std::move(then)] {
        if (!weak) return;
        // Cleared before `then` runs, so that the confirmed action can open another alert.
        weak->alert_ = nullptr;
        if (alert->clickedButton() == go) then();
    });
    // In a visible pane the alert blocks only its window and open() returns at once. In a hidden
    // one exec() waits here for the answer. Both end in the finished signal, so the handler above
    // serves both.
    if (isVisible()) {
        alert->setWindowModality(Qt::WindowModal);
        alert->open();
    } else {
        alert->exec();
    }
}

// ---- Showing the selection ----

bool HistoryPane::writeClipboard(const std::string& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) return false;
    const QString wanted = QString::fromStdString(text);
    clipboard->setText(wanted);
    // setText reports no failure, so the text is read back and compared.
    return clipboard->text() == wanted;
}

void HistoryPane::showSelection() {
    const DictationRecord* record = selectedRecord();
    if (copyAction_ != nullptr) {
        copyAction_->setEnabled(record != nullptr);
        copyAsHeardAction_->setEnabled(record != nullptr && record->wasFixed());
    }
    // Playback belongs to one dictation: it goes on when the same record is selected again after a
    // reload, and stops when another or none is selected.
    if (player_->id() && (record == nullptr || *player_->id() != record->id)) player_->stop();
    // With no records at all the hint is left empty, because the empty view already explains the
    // state.
    detail_->show(record, records_.empty() ? std::string() : std::string(selectText));
    showAudio();
    // The outcome stays in rerun_ while another dictation is selected and shows again on return to
    // its own; only the view is hidden.
    if (record != nullptr && rerun_ && rerun_->first == record->id) {
        detail_->comparison()->show(rerun_->second);
        detail_->comparison()->setVisible(true);
    } else {
        detail_->comparison()->setVisible(false);
    }
}

// Without this the sound would go on after the user has left the section.
void HistoryPane::sectionDidHide() { player_->stop(); }

QLineEdit* HistoryPane::searchField() const { return search_; }

QWidget* HistoryPane::preferredFirstResponder() const { return table_; }

}  // namespace auren
