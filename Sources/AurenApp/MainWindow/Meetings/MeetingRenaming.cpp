/*
 * Turns a new meeting name into a rename request through one of two editors: one inside the list
 * row, or a window-modal sheet while the navigation reports a live meeting view. Both start from a
 * `MeetingRenameEdit`, which keeps the meeting as it was at opening and later yields a request, or
 * none, for the typed text; a request goes to `runRename`. While a row editor is open, `mayReload`
 * refuses row reloads and `endRename` makes up for them. `renameEnded` brings the result back into
 * the pane and shows an alert if one is called for.
 */
#include "AurenApp/MainWindow/Meetings/MeetingRenaming.hpp"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include <QDialog>
#include <QDialogButtonBox>
#include <QFont>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QString>
#include <QVBoxLayout>

#include "AurenApp/MainWindow/MeetingContent/LiveMeetingView.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingGridColumn.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingNavigation.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingRowView.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingsPane.hpp"
#include "AurenApp/MainWindow/Widgets/KeyTableView.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingActionPolicy.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingTitleQuote.hpp"
#include "AurenMeeting/Workspace/SessionCommands/MeetingRenameRun.hpp"
#include "AurenApp/MainWindow/Widgets/PlainTextBox.hpp"

namespace auren {

namespace {

QString renamingText(const std::string& text) { return QString::fromStdString(text); }

// Whether `window` shows a window-modal dialog of its own now.
bool renamingWindowHasSheet(const QWidget& window) {
    // The search covers all descendants, so a dialog whose parent is a nested widget counts too.
    // Hidden dialogs do not, nor do visible ones of another modality.
    for (const QDialog* dialog : window.findChildren<QDialog*>()) {
        if (dialog->isVisible() && dialog->windowModality() == Qt::WindowModal) return true;
    }
    return false;
}

}  // namespace

MeetingRenaming::MeetingRenaming(MeetingsPane& pane) : pane_(pane), anchor_(std::make_shared<Anchor>(Anchor{this})) {
    key_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), &pane);
    // The key works while the focus is on the pane or a widget inside it, not elsewhere in the
    // window.
    key_->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(key_, &QShortcut::activated, &pane, [this] { renameKey(); });
}

MeetingRenaming::~MeetingRenaming() {
    // A closure that has locked the anchor at this moment keeps the struct alive, so the pointer
    // is cleared too, not just the ownership dropped. Closures test for both.
    anchor_->renaming = nullptr;
    // `sheet_` is already null if the sheet was deleted after closing. The deletion is left to the
    // event loop, so a sheet still delivering a signal is not destroyed under its own call.
    if (sheet_) sheet_->deleteLater();
}

std::string MeetingRenaming::placeholder(const SessionSummary& meeting) {
    if (const std::optional<std::string> generated = meeting.currentGeneratedTitle()) {
        return "Leave empty to use \u201C" + *generated + "\u201D";
    }
    return sheetPlaceholder;
}

// Returns a copy, so the result does not depend on the pane's vector staying as it is. None when
// no session has the ID.
std::optional<SessionSummary> MeetingRenaming::listed(const std::string& sessionID) const {
    const std::vector<SessionSummary>& sessions = pane_.sessions();
    const auto found = std::find_if(sessions.begin(), sessions.end(),
                                    [&sessionID](const SessionSummary& each) { return each.id == sessionID; });
    if (found == sessions.end()) return std::nullopt;
    return *found;
}

void MeetingRenaming::renameKey() {
    // A live view takes the key for itself: if its meeting is not listed, nothing happens, and the
    // list's selection is not tried instead.
    if (const LiveMeetingView* const live = pane_.navigation().live()) {
        if (const std::optional<SessionSummary> shown = listed(live->sessionID())) beginRename(*shown);
        return;
    }
    if (auto meeting = pane_.selection(MeetingActionPolicy::Action::rename); meeting && pane_.onBeginRename) {
        pane_.onBeginRename(*meeting);
    }
}

void MeetingRenaming::beginRename(const SessionSummary& meeting) {
    if (pane_.navigation().live() != nullptr) {
        renameOnMeetingScreen(meeting);
        return;
    }
    if (renaming_) return;
    const std::optional<int> row = pane_.rowIndex(meeting.id);
    if (!row) return;
    KeyTableView& table = *pane_.views().table;
    QAbstractItemModel* const model = table.model();
    const int nameColumn = MeetingGridColumn{MeetingGridColumn::name}.index();
    const QModelIndex index = model->index(*row, nameColumn);
    const QModelIndexList selected = table.selectionModel()->selectedRows();
    // The selection is left alone when this row is already the only one selected. Otherwise
    // `select` replaces it but does not move the current index, so the next call moves that, with
    // `NoUpdate` to keep the selection just made.
    if (selected.size() != 1 || selected.front().row() != *row) {
        table.selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        table.selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    }
    table.scrollTo(index);
    auto* const rowView = dynamic_cast<MeetingRowView*>(table.indexWidget(index));
    if (rowView == nullptr) return;
    // Set only once the row's view is found: without an editor to end it, the rename would stay
    // open and `mayReload` would go on refusing. Set before `beginRenaming`, because `endRename`
    // ignores calls while this is empty.
    renaming_.emplace(meeting);
    const std::string id = meeting.id;
    // The closures hold the ID and a weak anchor instead of `this`, so the row view may keep them
    // longer than this object lives.
    const std::weak_ptr<Anchor> anchor = anchor_;
    rowView->beginRenaming(
        renaming_->text(), placeholder(meeting),
        [anchor, id](const std::string& typed) {
            const std::shared_ptr<Anchor> alive = anchor.lock();
            if (alive && alive->renaming != nullptr) alive->renaming->endRename(id, typed);
        },
        [anchor, id] {
            const std::shared_ptr<Anchor> alive = anchor.lock();
            if (alive && alive->renaming != nullptr) alive->renaming->endRename(id, std::nullopt);
        });
}

void MeetingRenaming::endRename(const std::string& sessionID, const std::optional<std::string>& typed) {
    // The first end empties `renaming_`, so a second one for the same editor, or one for another
    // meeting, does nothing.
    if (!renaming_ || renaming_->sessionID() != sessionID) return;
    // The edit is moved out and the member cleared before the reload, so that `mayReload` answers
    // true again by then. The local copy still serves the request below.
    const MeetingRenameEdit edit = std::move(*renaming_);
    renaming_.reset();
    if (reloadDeferred_) {
        reloadDeferred_ = false;
        const std::vector<std::string> ids = pane_.selectedSessionIDs();
        pane_.reloadRows(std::set<std::string>(ids.begin(), ids.end()), false);
    }
    // A cancel stops only here, after the reload that was held back, so the rows catch up whether
    // the text was saved or not.
    if (!typed) return;
    const std::optional<MeetingRenameRequest> request = edit.request(*typed);
    if (!request || !runRename) return;
    // The reload may have changed the list, so the meeting is looked up now; the one kept at
    // opening stands in if it is no longer listed.
    runRename(listed(sessionID).value_or(edit.original), *request);
}

// Asking has an effect: a refusal books a reload for `endRename`. Three refusals during one edit
// still lead to a single reload.
bool MeetingRenaming::mayReload() {
    if (!renaming_) return true;
    reloadDeferred_ = true;
    return false;
}

void MeetingRenaming::renameOnMeetingScreen(const SessionSummary& meeting) {
    QWidget* const window = pane_.window();
    if (window == nullptr || !window->isVisible()) return;
    // `sheet_` stays set until the dialog object is deleted, so a closed sheet still waiting for
    // its deletion also turns a new one away.
    if (sheet_ || renamingWindowHasSheet(*window)) return;
    const MeetingRenameEdit edit(meeting);

    auto* dialog = new QDialog(window);
    dialog->setObjectName(QString::fromUtf8(sheetName));
    dialog->setWindowTitle(renamingText(sheetTitle));
    dialog->setWindowModality(Qt::WindowModal);
    // Closing deletes the dialog with its child widgets, and the `QPointer` in `sheet_` then
    // becomes null by itself; nothing here resets it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    auto* title = new QLabel(renamingText(sheetTitle), dialog);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setTextFormat(Qt::PlainText);
    auto* text = new QLabel(renamingText(sheetText), dialog);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    auto* field = new QLineEdit(renamingText(edit.text()), dialog);
    field->setObjectName(QStringLiteral("renameMeetingField"));
    field->setFixedSize(fieldWidth, fieldHeight);
    // Unlike the row editor, which asks `placeholder`, the sheet shows the general hint even when
    // the meeting has a generated title.
    field->setPlaceholderText(renamingText(sheetPlaceholder));
    field->setAccessibleName(QStringLiteral("Meeting name"));
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* const save = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    save->setDefault(true);
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addWidget(field);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // The sheet keeps the meeting as it was when it opened.
    QObject::connect(dialog, &QDialog::accepted, dialog, [anchor = std::weak_ptr<Anchor>(anchor_), edit, field] {
        // Runs for Save only, since Cancel and Escape reject the dialog. `field` is a child of the
        // dialog that sends the signal, so it still exists here.
        const std::shared_ptr<Anchor> alive = anchor.lock();
        if (!alive || alive->renaming == nullptr) return;
        const std::optional<MeetingRenameRequest> request = edit.request(field->text().toStdString());
        if (request && alive->renaming->runRename) alive->renaming->runRename(edit.original, *request);
    });
    sheet_ = dialog;
    // `open` returns at once instead of waiting for an answer; the result arrives through the
    // `accepted` connection, which therefore has to be made before.
    dialog->open();
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
}

void MeetingRenaming::useGeneratedTitle(const std::string& sessionID) {
    const std::optional<SessionSummary> meeting = listed(sessionID);
    // The pane's rules are asked again here, so a call for a meeting that is unlisted or may not
    // be renamed ends silently.
    if (!meeting || !pane_.enabledActions(meeting).contains(MeetingActionPolicy::Action::rename)) return;
    if (runRename) runRename(*meeting, MeetingRenameRequest::generated());
}

void MeetingRenaming::renameEnded(const SessionSummary& meeting,
                                  const std::optional<SessionRenameCommand::Outcome>& outcome,
                                  const std::optional<std::string>& failure) {
    const std::string shown = MeetingTitleQuote::shortened(meeting.displayTitle());
    // An unchanged name counts as well as a new one, but both the name and its source must be
    // present. A renamed outcome without a source, for example, is not shown directly and is left
    // to the refresh.
    const bool named = outcome && (outcome->renamed || outcome->status == SessionRenameCommand::Status::unchanged) &&
                       outcome->name && outcome->nameSource;
    if (named) pane_.showName(meeting.id, *outcome->name, *outcome->nameSource);
    pane_.refresh();
    pane_.updateButtons();
    // The alert comes after the list and buttons are brought up to date, and quotes the title from
    // the meeting passed in, not the new name.
    if (const std::optional<MeetingRenameRun::Alert> shownAlert =
            MeetingRenameRun::alert(outcome, shown, failure, repairItem)) {
        showAlert(shownAlert->title, shownAlert->text);
    }
}

void MeetingRenaming::showAlert(const std::string& title, const std::string& text) {
    if (showSheet) {
        showSheet(title, text);
        return;
    }
    PlainTextBox::openWarning(pane_.window(), alertName, title, text);
}

}  // namespace auren
