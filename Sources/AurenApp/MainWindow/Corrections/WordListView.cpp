/*
 * Shows the owner's word list as a filtered table and turns adds, removals and cell edits into
 * calls of the owner's callbacks. entries_ is the whole list and is replaced only by update;
 * shown_ is the part that passes the search, and table row r stands for shown_[r]. Both update and
 * a change of the search text go through showTerms, which rebuilds shown_ and the rows together
 * and restores the selection. The callbacks may push a new list while they run, so the methods
 * that call them take copies of the terms first and set the feedback afterwards.
 */
#include "AurenApp/MainWindow/Corrections/WordListView.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include <QAbstractItemView>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QSizePolicy>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "AurenApp/MainWindow/Corrections/HeardAsFieldDelegate.hpp"
#include "AurenApp/MainWindow/Widgets/HelpPopoverButton.hpp"
#include "AurenApp/MainWindow/Widgets/KeyTableView.hpp"
#include "AurenAppModel/MainWindow/Corrections/WordListCells.hpp"
#include "AurenCore/Text/Joined.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenCore/Vocabulary/WordList.hpp"

namespace auren {

namespace {

constexpr int wordListTermColumn = 0;
constexpr int wordListHeardAsColumn = 1;

QString wordListText(const std::string& text) { return QString::fromStdString(text); }

// The system font at `points` of the 13 the section's sizes were drawn for.
QFont wordListFont(const QFont& base, double points, bool semibold = false) {
    QFont font = base;
    // With a 10 point base, a size of 12 gives 10 * 12 / 13, about 9.2 points, so the sizes keep
    // their ratio to each other whatever the base font is.
    font.setPointSizeF(base.pointSizeF() * points / 13.0);
    if (semibold) font.setWeight(QFont::DemiBold);
    return font;
}

QLabel* wordListSecondaryLabel(const QString& text, double points, bool wraps) {
    auto* label = new QLabel(text);
    label->setFont(wordListFont(label->font(), points));
    label->setForegroundRole(QPalette::PlaceholderText);
    // The count and feedback labels get their text at run time; as plain text, a term that
    // contains markup is shown as typed.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wraps);
    return label;
}

}  // namespace

WordListView::AddField::AddField(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without this, Tab would put a tab character into the text instead of moving on to the next
    // control.
    setTabChangesFocus(true);
    const int line = fontMetrics().lineSpacing();
    // One line of text plus the margin and the frame above and below it: a line of 16 with a
    // margin of 4 and a frame of 1 gives 16 + 8 + 2 = 26. Further pasted lines stay in the
    // document, out of sight.
    setFixedHeight(line + 2 * static_cast<int>(document()->documentMargin()) + 2 * frameWidth());
}

void WordListView::AddField::keyPressEvent(QKeyEvent* event) {
    // The keypad modifier is not in the mask, so Enter on the keypad adds as Return does. Return
    // with Shift, Control or Alt goes to the base class like any other key.
    const bool plain = (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        if (onReturn) onReturn();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

WordListView::WordListView(AddCallback onAdd, RemoveCallback onRemove, HeardAsCallback onSetHeardAs,
                           QWidget* parent)
    : QWidget(parent),
      onAdd_(std::move(onAdd)),
      onRemove_(std::move(onRemove)),
      onSetHeardAs_(std::move(onSetHeardAs)) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);

    // The header: title, count, search.
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Word list"));
    title->setFont(wordListFont(title->font(), 13, true));
    header->addWidget(title);
    countLabel_ = wordListSecondaryLabel(QString(), 12, false);
    header->addWidget(countLabel_);
    header->addStretch(1);
    searchField_ = new QLineEdit;
    searchField_->setPlaceholderText(QStringLiteral("Search the word list"));
    searchField_->setAccessibleName(QStringLiteral("Search the word list"));
    searchField_->setClearButtonEnabled(true);
    searchField_->setFixedWidth(220);
    connect(searchField_, &QLineEdit::textChanged, this, [this] { searchChanged(); });
    header->addWidget(searchField_);
    stack->addLayout(header);

    // The table.
    table_ = new KeyTableView;
    // The table is the parent of the model and of the delegate below, so both live as long as it
    // does.
    model_ = new QStandardItemModel(0, 2, table_);
    model_->setHorizontalHeaderLabels({QStringLiteral("Term"), QStringLiteral("Often heard as")});
    model_->setHeaderData(wordListHeardAsColumn, Qt::Horizontal, QString::fromUtf8(heardAsHeaderTip),
                          Qt::ToolTipRole);
    // This has to come before the header modes, the column width and the selection connection
    // below: the header has sections only once the model gives it columns, and setModel gives the
    // table a new selection model, so an earlier connection would be to the old one.
    table_->setModel(model_);
    heardAsDelegate_ = new HeardAsFieldDelegate([this](HeardAsField* field) { heardAsEdited(field); }, table_);
    table_->setItemDelegateForColumn(wordListHeardAsColumn, heardAsDelegate_);
    table_->setAccessibleName(QStringLiteral("Word list"));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table for the add field, as it leaves a list.
    table_->setTabKeyNavigation(false);
    table_->verticalHeader()->hide();
    table_->setShowGrid(false);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideRight);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setFrameShape(QFrame::StyledPanel);
    table_->horizontalHeader()->setHighlightSections(false);
    table_->horizontalHeader()->setSectionResizeMode(wordListTermColumn, QHeaderView::Interactive);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setColumnWidth(wordListTermColumn, 200);
    table_->setFixedHeight(150);
    table_->onDelete = [this] { removeSelected(); };
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { selectionChanged(); });
    stack->addWidget(table_);

    // The add row.
    auto* addRow = new QHBoxLayout;
    addRow->setSpacing(8);
    addField_ = new AddField;
    addField_->setPlaceholderText(QStringLiteral("Add a term (e.g. Quillmark), or paste one per line"));
    addField_->setAccessibleName(QStringLiteral("Term to add"));
    addField_->onReturn = [this] { add(); };
    addRow->addWidget(addField_, 1);
    addButton_ = new QPushButton(QStringLiteral("Add"));
    connect(addButton_, &QPushButton::clicked, this, [this] { add(); });
    addRow->addWidget(addButton_);
    removeButton_ = new QPushButton(QStringLiteral("Remove"));
    removeButton_->setToolTip(QStringLiteral("Remove the selected terms (Backspace)."));
    // Nothing is selected yet; selectionChanged enables the button from then on.
    removeButton_->setEnabled(false);
    connect(removeButton_, &QPushButton::clicked, this, [this] { removeSelected(); });
    addRow->addWidget(removeButton_);
    stack->addLayout(addRow);

    // The feedback line.
    feedbackLabel_ = wordListSecondaryLabel(QString(), 12, true);
    stack->addWidget(feedbackLabel_);

    // The note with its help.
    auto* noteRow = new QHBoxLayout;
    noteRow->setSpacing(6);
    QLabel* note =
        wordListSecondaryLabel(QStringLiteral("Words the recognizer should expect: names, products, jargon."), 11, false);
    // Ignoring the width hint lets the pane become narrower than this unwrapped note, which is
    // then cut off instead of holding the pane wide.
    note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    noteRow->addWidget(note, 1);
    noteRow->addWidget(new HelpPopoverButton(helpText, "About the word list"));
    stack->addLayout(noteRow);

    // This comes last because it runs showTerms, which uses the search field, table, delegate,
    // count label and Remove button made above. It leaves the view in its empty state, with "0
    // terms" as the count.
    update({}, std::nullopt);
}

WordListView::~WordListView() = default;

// The plural follows the total, not the number shown: 3 of 12 gives "3 of 12 terms", 0 of 1 gives
// "0 of 1 term", and 12 of 12 gives just "12 terms".
std::string WordListView::countText(std::size_t shown, std::size_t total) {
    const std::string all = total == 1 ? std::string("1 term") : std::to_string(total) + " terms";
    if (shown < total) return std::to_string(shown) + " of " + all;
    return all;
}

bool WordListView::matches(const WordListEntry& entry, const std::string& query) {
    if (query.empty()) return true;
    // Both sides are case folded, so "KLA" finds "Klaud". The query must lie within the term or
    // within a single heard-as word; it is not matched across two words.
    const std::string folded = Unicode::caseFolded(query);
    if (Unicode::caseFolded(entry.text).find(folded) != std::string::npos) return true;
    const std::vector<std::string> words = WordListCells::heardAs(entry);
    return std::any_of(words.begin(), words.end(), [&folded](const std::string& word) {
        return Unicode::caseFolded(word).find(folded) != std::string::npos;
    });
}

std::vector<int> WordListView::selectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows()) {
        // Rows without an entry are dropped here, so callers can index shown_ with the result
        // unchecked.
        if (index.row() >= 0 && static_cast<std::size_t>(index.row()) < shown_.size()) rows.push_back(index.row());
    }
    // Qt promises no order for selected rows; sorted, the terms to remove go out in list order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::optional<int> WordListView::hintRow() const {
    return WordListCells::hintRow(entries_.size(), shown_.size(), selectedRows());
}

// The result is also null when the cell has no widget or one of another type. The pointer is good
// only until the rows are next rebuilt.
WordListView::HeardAsField* WordListView::heardAsField(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= shown_.size()) return nullptr;
    return dynamic_cast<HeardAsField*>(table_->indexWidget(model_->index(row, wordListHeardAsColumn)));
}

void WordListView::showTerms() {
    // 1. The selected terms.
    std::set<std::string> selected;
    // Row numbers change with the filter, so the selection is kept as text, and it must be read
    // before shown_ is cleared, while the rows still index the old entries. With A, B, C shown and
    // B selected in row 1, a search that leaves only B selects row 0. A selected term that the
    // search hides loses its selection and does not get it back when the search is cleared.
    for (const int row : selectedRows()) selected.insert(shown_[static_cast<std::size_t>(row)].text);
    // 2. The rows that pass the search.
    const std::string query = searchField_->text().trimmed().toStdString();
    shown_.clear();
    for (const WordListEntry& entry : entries_) {
        if (matches(entry, query)) shown_.push_back(entry);
    }
    // 3. The table again.
    const QSignalBlocker blocker(table_->selectionModel());
    model_->removeRows(0, model_->rowCount());
    model_->setRowCount(static_cast<int>(shown_.size()));
    for (std::size_t index = 0; index < shown_.size(); ++index) {
        const WordListEntry& entry = shown_[index];
        const int row = static_cast<int>(index);
        auto* term = new QStandardItem(wordListText(entry.text));
        term->setEditable(false);
        model_->setItem(row, wordListTermColumn, term);
        auto* cell = new QStandardItem(wordListText(WordListCells::heardAsText(entry)));
        cell->setEditable(false);
        cell->setData(wordListText(entry.text), HeardAsFieldDelegate::termRole);
        cell->setToolTip(wordListText(WordListCells::heardAsToolTip(entry.text)));
        cell->setAccessibleText(wordListText(WordListCells::heardAsAccessibleName(entry.text)));
        model_->setItem(row, wordListHeardAsColumn, cell);
    }
    // The fields are opened once each cell has its words, term, tool tip and spoken name, because
    // the delegate fills them from those roles. The hint follows later, from selectionChanged.
    heardAsDelegate_->openWidgets(table_, wordListHeardAsColumn);
    // 4. The selection by term text.
    QItemSelection selection;
    for (std::size_t index = 0; index < shown_.size(); ++index) {
        if (selected.count(shown_[index].text) == 0) continue;
        const int row = static_cast<int>(index);
        selection.select(model_->index(row, 0), model_->index(row, wordListHeardAsColumn));
    }
    table_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // 5. The count; 6. the Remove button and the hint.
    countLabel_->setText(wordListText(countText(shown_.size(), entries_.size())));
    selectionChanged();
}

void WordListView::update(const std::vector<WordListEntry>& entries, const std::optional<std::string>& problem) {
    entries_ = entries;
    showTerms();
    if (problem) {
        feedbackLabel_->setText(wordListText(*problem));
    } else if (shownProblem_ && feedbackLabel_->text() == wordListText(*shownProblem_)) {
        feedbackLabel_->clear();
    }
    shownProblem_ = problem;
}

void WordListView::selectionChanged() {
    removeButton_->setEnabled(table_->selectionModel()->hasSelection());
    const std::optional<int> hint = hintRow();
    for (int row = 0; row < model_->rowCount(); ++row) {
        QStandardItem* const cell = model_->item(row, wordListHeardAsColumn);
        if (cell == nullptr) continue;
        // Each row is written, so the hint leaves the row that had it before. With no hint row the
        // comparison is false for all of them and every placeholder becomes empty.
        cell->setData(hint == row ? QString::fromUtf8(hintText) : QString(), HeardAsFieldDelegate::placeholderRole);
    }
}

void WordListView::setFeedback(const std::string& text) { feedbackLabel_->setText(wordListText(text)); }

void WordListView::add() {
    const std::vector<std::string> lines = WordList::lines(addField_->toPlainText().toStdString());
    if (lines.empty()) {
        setFeedback(typeHint);
        return;
    }
    // Without a callback the typed text stays in the field.
    if (!onAdd_) return;
    const AddResult result = onAdd_(lines);
    // This comes after the callback, so its message replaces a problem that an update made during
    // the call may have shown.
    setFeedback(result.message);
    // Only the lines that were not added go back into the field, one per line, for the user to
    // correct. If "b" out of "a", "b", "c" was not added, "b" remains; if all were added, the
    // field becomes empty.
    addField_->setPlainText(wordListText(joined(result.unadded, "\n")));
}

void WordListView::removeSelected() {
    std::vector<std::string> terms;
    // The texts are copied because the callback may lead to an update that rebuilds shown_.
    for (const int row : selectedRows()) terms.push_back(shown_[static_cast<std::size_t>(row)].text);
    // The table's delete key comes here too, whatever the state of the Remove button, so an empty
    // selection has to be handled.
    if (terms.empty() || !onRemove_) return;
    setFeedback(onRemove_(terms));
}

void WordListView::searchChanged() { showTerms(); }

void WordListView::heardAsEdited(HeardAsField* field) {
    // Editing also finishes when the focus merely leaves a field, so this runs for fields whose
    // words are unchanged; without a result here the owner is not called. The lookup goes by term
    // in the whole list, so it does not depend on the field's row or on the search.
    const std::optional<std::vector<std::string>> words =
        WordListCells::heardAsChange(entries_, field->term, field->text().toStdString());
    if (!words || !onSetHeardAs_) return;
    // The owner's push rebuilds the rows, this field with them: keep what
    // is needed before it goes.
    const std::string term = field->term;
    setFeedback(onSetHeardAs_(term, *words));
}

}  // namespace auren
