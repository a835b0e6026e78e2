/*
 * Supplies the sidebar table with cells and turns what is done in them into calls of the owner's
 * callbacks with speaker and person IDs. `update` brings in new rows and reloads what changed, but
 * holds the data back while a name is being edited, so that typing is not overwritten. The end of
 * the editing goes through the event loop to `endOfEditing`, which applies the held data. Cells
 * are reused, so each action finds its row from the control at that moment.
 */
#include "AurenApp/Review/Speakers/SpeakerSidebarView.hpp"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

#include "AurenApp/Review/Speakers/SpeakerCellView.hpp"
#include "AurenApp/Review/Speakers/SpeakerNameField.hpp"
#include "AurenApp/Review/Speakers/SpeakerSidebarTable.hpp"

namespace auren {

namespace {

const QString speakerCellIdentifier = QStringLiteral("speakerCell");

}  // namespace

SpeakerSidebarView::SpeakerSidebarView(QWidget* parent)
    : QWidget(parent),
      table_(new SpeakerSidebarTable(this)),
      header_(new QLabel(QStringLiteral("SPEAKERS"), this)),
      confirmAllButton_(new QPushButton(QStringLiteral("Confirm All"), this)) {
    QFont headerFont = QApplication::font();
    headerFont.setPixelSize(11);
    headerFont.setWeight(QFont::DemiBold);
    header_->setFont(headerFont);
    header_->setForegroundRole(QPalette::PlaceholderText);

    QFont buttonFont = QApplication::font();
    buttonFont.setPixelSize(11);
    confirmAllButton_->setFont(buttonFont);
    confirmAllButton_->setFocusPolicy(Qt::NoFocus);
    confirmAllButton_->setToolTip(QStringLiteral("Name every suggested speaker at once (one undo takes it back)."));
    connect(confirmAllButton_, &QPushButton::clicked, this, [this] { confirmAll(); });

    auto* bar = new QWidget(this);
    bar->setFixedHeight(26);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(2, 0, 0, 0);
    barLayout->addWidget(header_);
    barLayout->addStretch(1);
    barLayout->addWidget(confirmAllButton_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(bar);
    layout->addWidget(table_, 1);

    table_->setMinimumColumnWidth(minimumWidth);
    setMinimumWidth(minimumWidth);
    table_->setSource(this);
}

// The table is a child widget and outlives this class's members during destruction, so it must
// stop asking this object for rows first.
SpeakerSidebarView::~SpeakerSidebarView() { table_->setSource(nullptr); }

QSize SpeakerSidebarView::sizeHint() const { return QSize(preferredWidth, QWidget::sizeHint().height()); }

SpeakerCellView* SpeakerSidebarView::cell(int row) const {
    return dynamic_cast<SpeakerCellView*>(table_->viewForRow(row, false));
}

void SpeakerSidebarView::update(std::vector<Row> rows, std::vector<SpeakerProfile> people, bool editable,
                                std::int64_t suggestions) {
    if (isEditingName()) {
        // Only the newest data is kept: a second update during the same editing replaces the
        // first.
        pending_ = HeldUpdate{std::move(rows), std::move(people), editable, suggestions};
        return;
    }
    // Newer data is being shown now, so anything still held is out of date.
    pending_.reset();
    confirmAllButton_->setText(QStringLiteral("Confirm All (%1)").arg(suggestions));
    confirmAllButton_->setHidden(suggestions == 0);
    confirmAllButton_->setEnabled(editable);

    // The people list and the editable state go into every cell, so a change in either reloads the
    // whole table. They have to be compared before the members are overwritten below.
    const bool everything = people != people_ || editable != editable_;
    std::vector<Row> before = std::move(rows_);
    rows_ = std::move(rows);
    people_ = std::move(people);
    editable_ = editable;
    lastReload_ = SpeakerSidebarReload::plan(before, rows_, everything);
    if (lastReload_.all) {
        table_->reloadData();
    } else if (!lastReload_.rows.empty()) {
        table_->reloadRows(lastReload_.rows);
        if (!lastReload_.heights.empty()) table_->noteHeightsChanged(lastReload_.heights);
    }
}

int SpeakerSidebarView::numberOfRows() const { return static_cast<int>(rows_.size()); }

int SpeakerSidebarView::heightOfRow(int row) {
    if (row < 0 || row >= numberOfRows()) return rowHeight;
    return rows_[static_cast<std::size_t>(row)].hasExtraLine() ? extraLineRowHeight : rowHeight;
}

QWidget* SpeakerSidebarView::viewForRow(TurnRowTable& table, int row) {
    if (row < 0 || row >= numberOfRows()) return nullptr;
    auto* cell = dynamic_cast<SpeakerCellView*>(table.dequeueCell(speakerCellIdentifier));
    if (!cell) cell = makeCell();
    const Row& shown = rows_[static_cast<std::size_t>(row)];
    // The merge targets are all the speakers but the row's own, in sidebar order. Speakers are
    // told apart by ID, as two may have the same name.
    std::vector<ProjectedSpeaker> others;
    for (const Row& other : rows_) {
        if (other.speaker.id != shown.speaker.id) others.push_back(other.speaker);
    }
    cell->configure(shown, others, people_, editable_);
    return cell;
}

SpeakerCellView* SpeakerSidebarView::makeCell() {
    auto* cell = new SpeakerCellView(table_->viewport());
    TurnRowTable::setCellIdentifier(cell, speakerCellIdentifier);
    // The cell's plain callbacks are not disconnected by Qt when the sidebar goes, so they check a
    // guarded pointer. The button connections below have the sidebar as context and end with it.
    QPointer<SpeakerSidebarView> sidebar(this);
    SpeakerNameField* field = cell->nameField();
    field->onEntered = [sidebar](SpeakerNameField& entered) {
        if (sidebar) sidebar->nameEntered(entered);
    };
    field->onBeganEditing = [sidebar](SpeakerNameField&) {
        if (sidebar) sidebar->nameEditingBegan();
    };
    field->onEndedEditing = [sidebar](SpeakerNameField& ended) {
        if (sidebar) sidebar->nameEditingEnded(ended);
    };
    // Captures the cell and not a row number, since the cell may show a different row by the time
    // of the click.
    connect(cell->playButton(), &QPushButton::clicked, this, [this, cell] { playSamples(cell->playButton()); });
    connect(cell->selfButton(), &QPushButton::clicked, this, [this, cell] { markSelf(cell->selfButton()); });
    connect(cell->confirmButton(), &QPushButton::clicked, this,
            [this, cell] { confirmSuggestion(cell->confirmButton()); });
    connect(cell->rejectButton(), &QPushButton::clicked, this, [this, cell] { reject(cell->rejectButton()); });
    cell->onMergeChosen = [sidebar, cell](QAction* item) {
        if (sidebar) sidebar->mergeChosen(cell->mergePopUp(), item);
    };
    return cell;
}

// Gives -1 for a null control, for one outside the table's rows and for a row beyond the present
// data, so callers need a single check.
int SpeakerSidebarView::rowOf(const QWidget* control) const {
    const int row = control ? table_->rowOfView(control) : -1;
    return row >= 0 && row < numberOfRows() ? row : -1;
}

// The pointer leads into `rows_` and is good only until `update` replaces them. Callers copy the
// IDs out before they call back.
const SpeakerSidebarView::Row* SpeakerSidebarView::rowOfControl(const QWidget* control) const {
    const int row = rowOf(control);
    return row < 0 ? nullptr : &rows_[static_cast<std::size_t>(row)];
}

bool SpeakerSidebarView::nameFieldActive() const {
    const QWidget* focus = window()->focusWidget();
    if (!focus) return false;
    const auto* field = dynamic_cast<const SpeakerNameField*>(focus);
    // The focus is usually on the line editor inside the field, so the parent is tried as well.
    if (!field) field = dynamic_cast<const SpeakerNameField*>(focus->parentWidget());
    return field != nullptr && table_->rowOfView(field) >= 0;
}

std::optional<std::string> SpeakerSidebarView::focusedSpeakerID() const {
    const QWidget* focus = window()->focusWidget();
    if (!focus) return std::nullopt;
    const auto* field = dynamic_cast<const SpeakerNameField*>(focus);
    if (!field) field = dynamic_cast<const SpeakerNameField*>(focus->parentWidget());
    if (!field) return std::nullopt;
    const Row* row = rowOfControl(field);
    if (!row) return std::nullopt;
    return row->speaker.id;
}

void SpeakerSidebarView::nameEntered(SpeakerNameField& field) {
    const Row* row = rowOfControl(&field);
    if (!row) return;
    // Copies: a callback may push in new rows.
    const std::string speakerID = row->speaker.id;
    const std::string text = field.text().toStdString();
    const int chosen = field.chosenEntry();
    // The entry counts only while the text still matches it. With people Ann, Ben and Ben,
    // choosing entry 2 picks the third person, which the name alone could not tell. If the text is
    // then changed to "Bena", it goes to `onName` as a typed name.
    if (chosen >= 0 && chosen < static_cast<int>(people_.size()) &&
        people_[static_cast<std::size_t>(chosen)].displayName == text) {
        const std::string personID = people_[static_cast<std::size_t>(chosen)].id;
        if (onPickPerson) onPickPerson(speakerID, personID);
    } else if (onName) {
        onName(speakerID, text);
    }
    // A commit also ends the editing, by moving the focus to the table. The call after it covers a
    // field that got no focus-out event, and does nothing if the editing has already ended.
    table_->setFocus(Qt::OtherFocusReason);
    field.noteFocusMoved();
}

void SpeakerSidebarView::nameEditingBegan() { editing_ = true; }

void SpeakerSidebarView::nameEditingEnded(SpeakerNameField& field) {
    // The flag drops at once, while the held data waits for `endOfEditing` on a later turn of the
    // event loop. The field is guarded because it may be deleted in between.
    editing_ = false;
    // After the current event, so that a commit the same key press sends
    // comes first.
    QTimer::singleShot(0, this, [this, ended = QPointer<SpeakerNameField>(&field)] { endOfEditing(ended.data()); });
}

void SpeakerSidebarView::endOfEditing(SpeakerNameField* field) {
    // The focus has gone to a name field, perhaps another row's, so held data goes on waiting for
    // that editing to end.
    if (nameFieldActive()) return;
    if (pending_) {
        // Moved out and cleared first, because `update` itself resets or refills `pending_`.
        HeldUpdate held = std::move(*pending_);
        pending_.reset();
        update(std::move(held.rows), std::move(held.people), held.editable, held.suggestions);
        return;
    }
    // With nothing held, the row is loaded again so that its field shows the speaker's current
    // name in place of text that was typed but not committed. A deleted field arrives as null,
    // gives -1 and reloads nothing.
    if (const int row = rowOf(field); row >= 0) table_->reloadRows({row});
}

void SpeakerSidebarView::playSamples(QWidget* sender) {
    const Row* row = rowOfControl(sender);
    if (!row || !onPlaySamples) return;
    const std::string speakerID = row->speaker.id;
    onPlaySamples(speakerID);
}

void SpeakerSidebarView::markSelf(QWidget* sender) {
    const Row* row = rowOfControl(sender);
    if (!row || !onMarkSelf) return;
    const std::string speakerID = row->speaker.id;
    onMarkSelf(speakerID);
}

void SpeakerSidebarView::mergeChosen(QWidget* sender, const QAction* item) {
    const Row* row = rowOfControl(sender);
    if (!row || !item || !onMerge) return;
    const QVariant into = item->data();
    // Only an item carrying a string has a speaker ID to merge into.
    if (into.typeId() != QMetaType::QString) return;
    const std::string speakerID = row->speaker.id;
    onMerge(speakerID, into.toString().toStdString());
}

void SpeakerSidebarView::confirmSuggestion(QWidget* sender) {
    const Row* row = rowOfControl(sender);
    // The suggestion is checked again on the click, and its person ID is read from the current row
    // and not from the button.
    if (!row || !row->suggestion || !onConfirm) return;
    const std::string speakerID = row->speaker.id;
    const std::string profileID = row->suggestion->profileID;
    onConfirm(speakerID, profileID);
}

void SpeakerSidebarView::reject(QWidget* sender) {
    const Row* row = rowOfControl(sender);
    if (!row || !onReject) return;
    const std::string speakerID = row->speaker.id;
    // Names the person being refused: the suggested one if there is one, else the automatically
    // matched one. With neither, the callback still runs, with no person ID.
    const std::optional<std::string> profileID =
        row->suggestion ? std::optional<std::string>(row->suggestion->profileID) : row->automaticProfileID;
    onReject(speakerID, profileID);
}

void SpeakerSidebarView::confirmAll() {
    if (onConfirmAll) onConfirmAll();
}

}  // namespace auren
