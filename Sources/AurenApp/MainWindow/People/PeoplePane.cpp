/*
 * Shows the remembered people and the selected one's voice samples, out of database_ and people_.
 * refresh() loads the store off the main thread and posts a numbered result back; readFinished()
 * drops it if a newer one is already shown, else replaces both members together and restores the
 * selection. The table models fetch their cells from the pane through callbacks, so they need a
 * reload when that data changes. updateControls() brings the buttons, boxes and merge menu in line
 * and ends by reloading the samples.
 */
#include "AurenApp/MainWindow/People/PeoplePane.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "AurenAppModel/MainWindow/People/PeopleCells.hpp"
#include "AurenAppModel/MainWindow/People/PeopleControls.hpp"
#include "AurenApp/MainWindow/People/PeopleTableModel.hpp"
#include "AurenApp/MainWindow/People/SampleForgetDelegate.hpp"
#include "AurenAppModel/MainWindow/People/PeopleTexts.hpp"
#include "AurenApp/MainWindow/Widgets/KeyTableView.hpp"
#include "AurenApp/MainWindow/Widgets/SectionEmptyView.hpp"
#include "AurenMeeting/Finishing/PeopleStore/VoiceProfileService.hpp"

namespace auren {

namespace {

// The notes' text and the name's, against the system font of 13 points the
// section's sizes (12 and 15 points) were drawn for.
constexpr double peopleSmallScale = 12.0 / 13.0;
// Ratios instead of fixed sizes, so the text follows the system font: at 13 points the name gets
// 15, at 26 it gets 30.
constexpr double peopleNameScale = 15.0 / 13.0;

QLabel* peopleSmallLabel(const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * peopleSmallScale);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setWordWrap(true);
    return label;
}

// The look both tables share. The selection mode is left to the caller, because people are
// selected one at a time and samples not at all.
void peopleListLook(QTableView* table) {
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->verticalHeader()->hide();
    table->setShowGrid(false);
    table->setTextElideMode(Qt::ElideRight);
    table->setWordWrap(false);
    table->horizontalHeader()->setHighlightSections(false);
    table->setFrameShape(QFrame::StyledPanel);
}

}  // namespace

// Both parts come from one load, so the list always fits the database it was sorted from.
struct PeoplePane::ReadResult {
    SpeakerProfileDatabase database;
    std::vector<SpeakerProfile> people;
};

// makeContent() has to run before the table is touched and updateControls() last, as it writes to
// the widgets made there. Until the first read it draws an empty database_ and people_.
PeoplePane::PeoplePane(Request request, QWidget* parent)
    : QWidget(parent), request_(std::move(request)), alive_(std::make_shared<PeoplePane*>(this)) {
    if (!request_.beep) request_.beep = [] { QApplication::beep(); };
    makeContent();
    peopleTable_->onDelete = [this] { forgetPerson(); };
    peopleTable_->setAccessibleName(QStringLiteral("People"));
    updateControls();
}

// Results posted to the main executor reach the pane through this slot; emptied, it makes them
// stop even if one still holds the shared pointer.
PeoplePane::~PeoplePane() { *alive_ = nullptr; }

QWidget* PeoplePane::preferredFirstResponder() const { return peopleTable_; }

void PeoplePane::makeContent() {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(10);
    stack->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    rememberBox_ = new QCheckBox(QString::fromUtf8(PeopleTexts::rememberTitle), this);
    // Listens to clicked, which only the user's action sends, so the setChecked() in
    // updateControls() does not come back as a change to store.
    connect(rememberBox_, &QCheckBox::clicked, this, [this] { toggleRemember(); });
    stack->addWidget(rememberBox_);

    QLabel* const consent = peopleSmallLabel(PeopleTexts::consentNote, this);
    consent->setContentsMargins(0, 0, 20, 0);
    stack->addWidget(consent);

    auto* container = new QWidget(this);
    // The lists and the empty view share one grid cell, and each read shows exactly one of them.
    auto* overlay = new QGridLayout(container);
    overlay->setContentsMargins(0, 0, 0, 0);
    splitView_ = makeLists();
    overlay->addWidget(splitView_, 0, 0);
    emptyView_ = new SectionEmptyView(container);
    emptyView_->show(SectionEmptyView::Content{.symbol = std::string("person.2"),
                                               .title = std::string(PeopleTexts::emptyTitle),
                                               .text = PeopleTexts::emptyText,
                                               .action = std::string(PeopleTexts::openMeetings),
                                               .prominent = false},
                     true);
    emptyView_->onAction = [this] {
        // Tested when the button is pressed, because the owner sets onOpenMeetings only after the
        // pane is built.
        if (onOpenMeetings) onOpenMeetings();
    };
    emptyView_->setMaximumWidth(560);
    // Hidden until a read has told whether there are people, so the pane does not open with a
    // claim that there are none.
    emptyView_->hide();
    overlay->addWidget(emptyView_, 0, 0, Qt::AlignCenter);
    stack->addWidget(container, 1);

    auto* footer = new QHBoxLayout();
    footer->addWidget(peopleSmallLabel(PeopleTexts::footerNote, this), 1, Qt::AlignVCenter);
    forgetAllButton_ = new QPushButton(QStringLiteral("Forget All Voices\u2026"), this);
    connect(forgetAllButton_, &QPushButton::clicked, this, [this] { forgetAllVoices(); });
    footer->addWidget(forgetAllButton_, 0, Qt::AlignVCenter);
    stack->addLayout(footer);

    // Starts empty, which readFinished() takes as free for its own note.
    statusLabel_ = peopleSmallLabel("", this);
    stack->addWidget(statusLabel_);
}

QWidget* PeoplePane::makeLists() {
    auto* row = new QWidget(this);
    auto* lists = new QHBoxLayout(row);
    lists->setContentsMargins(0, 0, 0, 0);
    lists->setSpacing(12);
    row->setMinimumHeight(260);

    peopleTable_ = new KeyTableView(row);
    // The callbacks look into people_ when asked, so a change of people_ has to be followed by
    // reload(), or the view goes on with the old row count.
    peopleModel_ = new PeopleTableModel(
        {"People", ""}, [this] { return static_cast<int>(people_.size()); },
        [this](int index, int column) {
            return PeopleCells::person(people_[static_cast<std::size_t>(index)],
                                       static_cast<PeopleCells::PersonColumn>(column));
        },
        peopleTable_);
    peopleTable_->setModel(peopleModel_);
    peopleListLook(peopleTable_);
    peopleTable_->setSelectionMode(QAbstractItemView::SingleSelection);
    peopleTable_->setColumnWidth(0, 150);
    peopleTable_->setColumnWidth(1, 90);
    peopleTable_->setMinimumWidth(130);
    peopleTable_->setMaximumWidth(250);
    peopleTable_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // Connected after setModel(), because that call gives the view a new selection model; a
    // connection made earlier would hang on the old one.
    connect(peopleTable_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { updateControls(); });
    lists->addWidget(peopleTable_);

    auto* column = new QVBoxLayout();
    column->setSpacing(8);
    auto* header = new QHBoxLayout();
    nameLabel_ = new QLabel(row);
    QFont bold = nameLabel_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * peopleNameScale);
    nameLabel_->setFont(bold);
    // Ignored lets the label get narrower than its text, so a long name does not push the Rename
    // button aside or widen the pane.
    nameLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(nameLabel_, 1);
    renameButton_ = new QPushButton(QStringLiteral("Rename\u2026"), row);
    connect(renameButton_, &QPushButton::clicked, this, [this] { renamePerson(); });
    header->addWidget(renameButton_);
    column->addLayout(header);

    suggestBox_ = new QCheckBox(QStringLiteral("Suggest in new meetings"), row);
    connect(suggestBox_, &QCheckBox::clicked, this, [this] { toggleSuggestions(); });
    column->addWidget(suggestBox_);

    samplesTable_ = new QTableView(row);
    samplesModel_ = new PeopleTableModel(
        {"Samples", "", "", "", ""},
        [this] {
            const SpeakerProfile* person = selectedPerson();
            return person ? static_cast<int>(person->samples.size()) : 0;
        },
        [this](int index, int column) -> PeopleCells::Cell {
            const SpeakerProfile* person = selectedPerson();
            // Checked again here, because the selected person can change between the row count and
            // the request for a cell; an empty cell is the answer then.
            if (person == nullptr || static_cast<std::size_t>(index) >= person->samples.size()) return {};
            // busy_ is part of what a cell shows, so the samples need a reload when it changes as
            // well.
            return PeopleCells::sample(person->samples[static_cast<std::size_t>(index)],
                                       static_cast<PeopleCells::SampleColumn>(column), busy_);
        },
        samplesTable_);
    samplesTable_->setModel(samplesModel_);
    forgetDelegate_ = new SampleForgetDelegate([this](int sample) { forgetSample(sample); }, samplesTable_);
    samplesTable_->setItemDelegateForColumn(PeopleCells::sampleForgetColumn, forgetDelegate_);
    peopleListLook(samplesTable_);
    samplesTable_->setSelectionMode(QAbstractItemView::NoSelection);
    samplesTable_->setFocusPolicy(Qt::NoFocus);
    // One width for each of the five sample columns; the titles above, this array and the loop's
    // bound have to change together.
    const int widths[] = {150, 90, 45, 70, 70};
    for (int index = 0; index < 5; ++index) samplesTable_->setColumnWidth(index, widths[index]);
    column->addWidget(samplesTable_, 1);

    auto* actions = new QHBoxLayout();
    mergePopUp_ = new QPushButton(QStringLiteral("Merge Into\u2026"), row);
    // The button keeps this one menu; updateControls() replaces only its items.
    mergeMenu_ = new QMenu(mergePopUp_);
    mergePopUp_->setMenu(mergeMenu_);
    actions->addWidget(mergePopUp_);
    actions->addStretch(1);
    forgetPersonButton_ = new QPushButton(QStringLiteral("Forget\u2026"), row);
    forgetPersonButton_->setMinimumWidth(70);
    connect(forgetPersonButton_, &QPushButton::clicked, this, [this] { forgetPerson(); });
    actions->addWidget(forgetPersonButton_);
    column->addLayout(actions);
    lists->addLayout(column, 1);
    return row;
}

// ---- Reading the store ----

void PeoplePane::refresh() {
    // Numbered when the read starts, so the order of the requests counts and not the order in
    // which they finish.
    const std::int64_t generation = ++readsStarted_;
    std::weak_ptr<PeoplePane*> weak = alive_;
    // The work carries its own store and executor and just a weak link to the pane, so no member
    // is touched off the main thread.
    request_.offMain([store = request_.store, main = request_.main, weak = std::move(weak), generation] {
        std::optional<ReadResult> result;
        // An exception from loading or sorting becomes an empty result, so the failure still
        // reaches the main thread and the status line.
        try {
            SpeakerProfileDatabase database = store.load();
            std::vector<SpeakerProfile> people = VoiceProfileService::sortedPeople(database.profiles);
            result = ReadResult{std::move(database), std::move(people)};
        } catch (...) {
            result.reset();
        }
        main->post([weak, generation, result = std::move(result)]() mutable {
            const std::shared_ptr<PeoplePane*> alive = weak.lock();
            if (!alive || *alive == nullptr) return;
            (*alive)->readFinished(generation, std::move(result));
        });
    });
}

void PeoplePane::readFinished(std::int64_t generation, std::optional<ReadResult> result) {
    // Counted before the first return, so dropped and failed reads count too.
    ++readsDone_;
    // A read that started before one already shown is dropped.
    if (generation < newestApplied_) return;
    // A failure leaves the lists and newestApplied_ alone: if read 3 fails and read 2 arrives
    // later, read 2 is still applied. The text is marked as derived so that the next good read may
    // replace it.
    if (!result) {
        setStatus(PeopleTexts::unreadable);
        derivedStatus_ = true;
        return;
    }
    // If reads 1 and 2 are under way and 2 arrives first, this becomes 2, and read 1 is then
    // dropped because 1 is less than 2.
    newestApplied_ = generation;
    const SpeakerProfile* before = selectedPerson();
    // The ID is copied, because before points into people_, which is replaced below.
    const std::optional<std::string> noted = before ? std::optional<std::string>(before->id) : std::nullopt;
    // A status that a change wrote stays; only an empty line or an earlier derived note is
    // replaced. With no note to show, the line is cleared and the mark taken off.
    if (derivedStatus_ || statusLabel_->text().isEmpty()) {
        const std::optional<std::string> note = PeopleTexts::derivedNote(result->database);
        setStatus(note.value_or(std::string()));
        derivedStatus_ = note.has_value();
    }
    database_ = std::move(result->database);
    people_ = std::move(result->people);
    // The old row number, read before the reload can drop the selection; it goes with the noted ID
    // into the choice of the next row.
    const std::optional<std::size_t> current = selectedRow();
    peopleModel_->reload();
    splitView_->setVisible(!people_.empty());
    emptyView_->setVisible(people_.empty());
    const std::optional<std::size_t> chosen = PeopleControls::selectionAfterRead(noted, people_, current);
    if (chosen) {
        peopleTable_->selectRow(static_cast<int>(*chosen));
    } else {
        peopleTable_->clearSelection();
    }
    // Called outright, since selecting a row that is already selected sends no signal although its
    // person's data may be new.
    updateControls();
}

// ---- The controls ----

std::optional<std::size_t> PeoplePane::selectedRow() const {
    // The table allows one selected row, so the first entry is the whole selection.
    const QModelIndexList rows = peopleTable_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    const int row = rows.front().row();
    if (row < 0) return std::nullopt;
    return static_cast<std::size_t>(row);
}

// The pointer leads into people_ and holds only until the next read is applied; keep the ID for
// anything that lasts longer.
const SpeakerProfile* PeoplePane::selectedPerson() const {
    const std::optional<std::size_t> row = selectedRow();
    // Between the replacement of people_ and the model's reload the selected row can lie past the
    // end, such as row 4 with three people left; that counts as no selection.
    if (!row || *row >= people_.size()) return nullptr;
    return &people_[*row];
}

void PeoplePane::setStatus(const std::string& text) { statusLabel_->setText(QString::fromStdString(text)); }

void PeoplePane::updateControls() {
    // All states are decided at once from the data, the selection and busy_, then only copied to
    // the widgets, so the controls cannot disagree.
    const PeopleControls controls = PeopleControls::decide(database_, people_, selectedRow(), busy_);
    rememberBox_->setChecked(controls.rememberTicked);
    rememberBox_->setEnabled(controls.rememberEnabled);
    forgetAllButton_->setEnabled(controls.forgetAllEnabled);
    nameLabel_->setText(QString::fromStdString(controls.name));
    nameLabel_->setToolTip(controls.nameToolTip ? QString::fromStdString(*controls.nameToolTip) : QString());
    renameButton_->setEnabled(controls.renameEnabled);
    suggestBox_->setText(QString::fromStdString(controls.suggestTitle));
    suggestBox_->setChecked(controls.suggestTicked);
    suggestBox_->setEnabled(controls.suggestEnabled);
    const QString forgetTitle = QString::fromStdString(controls.forgetTitle);
    forgetPersonButton_->setText(forgetTitle);
    forgetPersonButton_->setToolTip(forgetTitle);
    forgetPersonButton_->setAccessibleName(forgetTitle);
    forgetPersonButton_->setEnabled(controls.forgetEnabled);
    // Emptied first, so that merge targets worked out for the previous selection do not linger.
    mergeMenu_->clear();
    QAction* const title = mergeMenu_->addAction(QStringLiteral("Merge Into\u2026"));
    // A heading inside the menu, disabled so that it cannot be chosen.
    title->setEnabled(false);
    for (const PeopleControls::MergeItem& item : controls.mergeItems) {
        QAction* const action = mergeMenu_->addAction(QString::fromStdString(item.title));
        action->setData(QString::fromStdString(item.id));
        // Queued: the change's controls are made again, this item with them.
        connect(action, &QAction::triggered, this, [this, id = item.id] { mergePerson(id); }, Qt::QueuedConnection);
    }
    mergePopUp_->setEnabled(controls.mergeEnabled);
    // The samples depend on the selected person and busy_, so they follow every update of the
    // controls.
    reloadSamples();
}

void PeoplePane::reloadSamples() {
    samplesModel_->reload();
    // Comes after the reload, because the widgets belong to the rows the model has now.
    forgetDelegate_->openWidgets(samplesTable_, PeopleCells::sampleForgetColumn);
}

}  // namespace auren
