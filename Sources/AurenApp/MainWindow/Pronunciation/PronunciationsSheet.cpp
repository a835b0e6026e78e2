/*
 * Lets the user edit a stored list of words and their spoken spellings, and hear a spelling. The
 * store is reached through coroutines: save and removeSelected launch changeTask, which shows the
 * outcome and calls reload, and reloadTask rebuilds entries_ and the table from the store. Table
 * row n stands for entries_[n], which selecting, removing and listening rely on. Tasks and
 * callbacks can outlast the sheet, so they test alive_ before touching it.
 */
#include "AurenApp/MainWindow/Pronunciation/PronunciationsSheet.hpp"

#include <QAbstractItemView>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "AurenApp/MainWindow/Widgets/KeyTableView.hpp"
#include "AurenApp/Reading/Preview/VoicePreview.hpp"
#include "AurenCore/Vocabulary/WordList.hpp"

namespace auren {

namespace {

// Makes a dimmed label whose size is relative to 13: with a 13 point default font, size 12 gives
// 12 points, and with a 10 point one about 9.2. A font set in pixels reports a point size of -1
// and is left as it is.
QLabel* pronunciationsSecondary(const QString& text, double size) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * size / 13.0);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    return label;
}

}  // namespace

PronunciationsSheet::PronunciationsSheet(Request request, QWidget* parent)
    : QDialog(parent),
      request_(std::move(request)),
      count_(pronunciationsSecondary(QString(), 12)),
      table_(new KeyTableView),
      model_(new QStandardItemModel(0, 2, this)),
      written_(new QLineEdit),
      sayAs_(new QLineEdit),
      listen_(new QPushButton(QString::fromUtf8(listenTitle))),
      save_(new QPushButton(QStringLiteral("Save"))),
      remove_(new QPushButton(QStringLiteral("Remove"))),
      feedback_(pronunciationsSecondary(QString(), 12)) {
    setObjectName(QStringLiteral("pronunciationsSheet"));
    setWindowTitle(QStringLiteral("Pronunciations"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(640);

    auto* heading = new QLabel(QStringLiteral("Pronunciations"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(heading);
    header->addWidget(count_);
    header->addStretch(1);

    model_->setHorizontalHeaderLabels({QStringLiteral("Written"), QStringLiteral("Say as")});
    table_->setObjectName(QStringLiteral("pronunciations"));
    table_->setModel(model_);
    table_->setAccessibleName(QStringLiteral("Pronunciations"));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setTextElideMode(Qt::ElideRight);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setColumnWidth(0, 200);
    table_->setFixedHeight(200);

    written_->setPlaceholderText(QStringLiteral("As written, e.g. Quorvex"));
    written_->setAccessibleName(QStringLiteral("Word as written"));
    sayAs_->setPlaceholderText(QStringLiteral("Say as, e.g. kwor vex"));
    sayAs_->setAccessibleName(QStringLiteral("Say as"));
    listen_->setToolTip(
        QStringLiteral("Hear the spelling with the default reading voice and speed; press again to stop"));
    save_->setToolTip(QStringLiteral("Add the word, or give a listed word this spelling"));
    // In a dialog, Return clicks an auto-default button. With that off for every button here,
    // Return in an input only emits returnPressed, and save runs once.
    save_->setAutoDefault(false);
    remove_->setToolTip(QStringLiteral("Remove the selected words (Backspace)"));
    remove_->setEnabled(false);
    for (QPushButton* button : {listen_, remove_}) button->setAutoDefault(false);
    auto* input = new QHBoxLayout;
    input->setSpacing(8);
    input->addWidget(written_, 3);
    input->addWidget(sayAs_, 4);
    input->addWidget(listen_);
    input->addWidget(save_);
    input->addWidget(remove_);

    QLabel* const note = pronunciationsSecondary(
        QStringLiteral("Names and jargon no voice knows how to say: write each as documents have it and spell how "
                       "it sounds (\"Quorvex\", \"kwor vex\"). Every reading voice uses the list, natural and "
                       "system, from the next part it reads. A word in lower case matches in any case; one with a "
                       "capital matches only as written. Only whole words match."),
        11);
    note->setWordWrap(true);

    auto* done = new QPushButton(QStringLiteral("Done"));
    done->setAutoDefault(false);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(done);

    // The widgets made so far have no parent; adding them to the layout installed on the sheet
    // gives them to it, and it deletes them.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(10);
    layout->addLayout(header);
    layout->addWidget(table_);
    layout->addLayout(input);
    layout->addWidget(feedback_);
    layout->addWidget(note);
    layout->addLayout(bottom);

    connect(written_, &QLineEdit::returnPressed, this, [this] { save(); });
    connect(sayAs_, &QLineEdit::returnPressed, this, [this] { save(); });
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    connect(remove_, &QPushButton::clicked, this, [this] { removeSelected(); });
    connect(listen_, &QPushButton::clicked, this, [this] { listen(); });
    connect(done, &QPushButton::clicked, this, [this] { reject(); });
    // These callbacks are plain functions, not Qt connections, so destroying the sheet does not
    // disconnect them. The weak handle takes over that part.
    const std::weak_ptr<bool> alive = alive_;
    table_->onDelete = [alive, this] {
        if (alive.lock()) removeSelected();
    };
    // Connected after setModel, because the view gets a new selection model there and a connection
    // to an earlier one would hear nothing.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { selectionChanged(); });
    if (request_.preview) {
        request_.preview->onChange = [alive, this] {
            if (alive.lock())
                listen_->setText(QString::fromUtf8(request_.preview->isBusy() ? stopTitle : listenTitle));
        };
        request_.preview->onError = [alive, this](const std::string& problem) {
            if (alive.lock()) showFeedback(problem);
        };
    }
    // Comes last, so that the model, the selection model and the connections it works with are in
    // place.
    reload();
}

PronunciationsSheet::~PronunciationsSheet() {
    if (request_.preview) {
        // The callbacks go before stop: alive_ still exists in the destructor body, so a change
        // reported by stop would otherwise reach a sheet that is being torn down.
        request_.preview->onChange = nullptr;
        request_.preview->onError = nullptr;
        request_.preview->stop();
    }
}

void PronunciationsSheet::showFeedback(const std::string& feedback) { feedback_->setText(QString::fromStdString(feedback)); }

void PronunciationsSheet::reload() { (void)launch(request_.main, reloadTask(alive_, this)); }

// The handle is a parameter by value, so it lives in the coroutine's frame and stays valid when
// the sheet does not. sheet may be used only after a successful lock, and again only after a new
// one once co_await has returned.
Task<void> PronunciationsSheet::reloadTask(std::weak_ptr<bool> alive, PronunciationsSheet* sheet) {
    if (!alive.lock()) co_return;
    sheet->pending_ += 1;
    Task<Loaded> loading = sheet->request_.store.load();
    Loaded loaded = co_await std::move(loading);
    if (!alive.lock()) co_return;
    // Skipped when the sheet is gone, as the counter went with it.
    sheet->pending_ -= 1;
    // Must run before entries_ is replaced, since it turns selected rows into words through the
    // old list. The selection is then restored by word, so it follows an entry whose row has
    // moved, and a removed word simply drops out.
    const std::vector<std::string> kept = sheet->selectedWritten();
    sheet->entries_ = loaded.list.entries();
    sheet->model_->removeRows(0, sheet->model_->rowCount());
    QItemSelection selection;
    for (const Pronunciation& entry : sheet->entries_) {
        QList<QStandardItem*> row{new QStandardItem(QString::fromStdString(entry.written)),
                                  new QStandardItem(QString::fromStdString(entry.sayAs))};
        sheet->model_->appendRow(row);
        if (std::find(kept.begin(), kept.end(), entry.written) != kept.end()) {
            const int index = sheet->model_->rowCount() - 1;
            selection.select(sheet->model_->index(index, 0), sheet->model_->index(index, 1));
        }
    }
    // With exactly one word kept, this leads to selectionChanged, which fills the inputs from the
    // new entries_. An empty selection clears the table's.
    sheet->table_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    const std::size_t count = sheet->entries_.size();
    sheet->count_->setText(QString::fromStdString(count == 1 ? std::string("1 word")
                                                             : std::to_string(count) + " words"));
    if (loaded.problem) sheet->showFeedback(*loaded.problem);
    // A list that loaded with a problem is still shown, but saving is blocked until a later reload
    // succeeds.
    sheet->save_->setEnabled(!loaded.problem);
    sheet->remove_->setEnabled(sheet->table_->selectionModel()->hasSelection());
}

// Returns the words in table order, whatever order they were selected in, and skips rows that
// entries_ does not cover.
std::vector<std::string> PronunciationsSheet::selectedWritten() const {
    QModelIndexList rows = table_->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<std::string> written;
    for (const QModelIndex& row : rows) {
        if (row.row() >= 0 && static_cast<std::size_t>(row.row()) < entries_.size()) {
            written.push_back(entries_[static_cast<std::size_t>(row.row())].written);
        }
    }
    return written;
}

void PronunciationsSheet::selectionChanged() {
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    remove_->setEnabled(!rows.isEmpty());
    // Only a single selected row fills the inputs; with none or several selected, what the user
    // has typed stays.
    if (rows.size() != 1) return;
    const int row = rows.front().row();
    if (row < 0 || static_cast<std::size_t>(row) >= entries_.size()) return;
    written_->setText(QString::fromStdString(entries_[static_cast<std::size_t>(row)].written));
    sayAs_->setText(QString::fromStdString(entries_[static_cast<std::size_t>(row)].sayAs));
}

void PronunciationsSheet::save() {
    const std::string written = written_->text().toStdString();
    const std::string sayAs = sayAs_->text().toStdString();
    // cleaned is only a test here: the store receives both texts as typed.
    if (!WordList::cleaned(written) || !WordList::cleaned(sayAs)) {
        showFeedback(typeBoth);
        return;
    }
    (void)launch(request_.main, changeTask(alive_, this, request_.store.set(written, sayAs)));
}

void PronunciationsSheet::removeSelected() {
    // Backspace in the table arrives here even with nothing selected, when the disabled button
    // would not let a click through.
    std::vector<std::string> written = selectedWritten();
    if (written.empty()) return;
    (void)launch(request_.main, changeTask(alive_, this, request_.store.remove(std::move(written))));
}

// Shared by saving and removing: change is the store's task, and its string is the text to show.
// If the sheet is already gone at the start, change is not awaited here.
Task<void> PronunciationsSheet::changeTask(std::weak_ptr<bool> alive, PronunciationsSheet* sheet,
                                           Task<std::string> change) {
    if (!alive.lock()) co_return;
    sheet->pending_ += 1;
    const std::string outcome = co_await std::move(change);
    if (!alive.lock()) co_return;
    sheet->pending_ -= 1;
    // Shown before the reload, so that a problem found while loading replaces the outcome instead
    // of being overwritten by it.
    sheet->showFeedback(outcome);
    sheet->reload();
}

void PronunciationsSheet::listen() {
    // The same button starts and stops, so a press while the preview is busy ends it and speaks
    // nothing new.
    if (request_.preview && request_.preview->isBusy()) {
        request_.preview->stop();
        return;
    }
    std::optional<std::string> text = WordList::cleaned(sayAs_->text().toStdString());
    if (!text) {
        // With no usable text in the input, a selected row supplies the spelling. The current row
        // wins if it is selected: with rows 2 and 4 selected and 4 current, row 4 is spoken. If
        // the current row is not selected, the first one in selectedRows is taken.
        const QModelIndex current = table_->selectionModel()->currentIndex();
        const QModelIndexList rows = table_->selectionModel()->selectedRows();
        const int row = !rows.isEmpty() ? (current.isValid() && table_->selectionModel()->isRowSelected(current.row())
                                               ? current.row()
                                               : rows.front().row())
                                        : -1;
        if (row >= 0 && static_cast<std::size_t>(row) < entries_.size()) text = entries_[static_cast<std::size_t>(row)].sayAs;
    }
    if (!text) {
        showFeedback(typeSayAs);
        return;
    }
    // Without a readingVoice function, the preview gets no voice name and a speed of 1.0.
    const auto [voice, speed] = request_.readingVoice ? request_.readingVoice()
                                                      : std::pair<std::optional<std::string>, double>{std::nullopt, 1.0};
    if (request_.preview) request_.preview->speak(voice, speed, *text);
}

void PronunciationsSheet::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // Done only hides the sheet through reject, so the sound has to end here and cannot wait for
    // the destructor.
    if (request_.preview) request_.preview->stop();
}

}  // namespace auren
