#include "AurenApp/MainWindow/Corrections/CorrectionsPane.hpp"

#include <algorithm>
#include <utility>

#include <QClipboard>
#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "AurenApp/MainWindow/Corrections/FlippedView.hpp"
#include "AurenApp/MainWindow/Corrections/WordListView.hpp"
#include "AurenCore/Text/Joined.hpp"
#include "AurenCore/Vocabulary/CorrectionList.hpp"

namespace auren {

namespace {

QString correctionsText(const std::string& text) { return QString::fromStdString(text); }

QFont correctionsFont(const QFont& base, double points, bool semibold = false) {
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * points / 13.0);
    if (semibold) font.setWeight(QFont::DemiBold);
    return font;
}

QLabel* correctionsLabel(const QString& text, double points, bool secondary, bool wraps, bool semibold = false) {
    auto* label = new QLabel(text);
    label->setFont(correctionsFont(label->font(), points, semibold));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wraps);
    if (secondary) label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// Spaces and line breaks off both ends.
std::string correctionsTrimmed(const QString& text) { return text.trimmed().toStdString(); }

}  // namespace

std::string CorrectionsPane::describe(const Correction& rule) { return rule.heard + " \u2192 " + rule.meant; }

std::string CorrectionsPane::describe(const std::vector<Correction>& rules) {
    return joined(rules, "; ", [](const Correction& rule) { return describe(rule); });
}

CorrectionsPane::CorrectionsPane(Actions actions, WordListView* wordList, QWidget* parent)
    : QScrollArea(parent), actions_(std::move(actions)), wordListView_(wordList) {
    makeContent();
    update(std::vector<Correction>{});
}

CorrectionsPane::~CorrectionsPane() = default;

void CorrectionsPane::makeContent() {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* document = new FlippedView;
    auto* stack = new QVBoxLayout(document);
    stack->setContentsMargins(24, 18, 24, 18);
    stack->setSpacing(10);

    // 1.-2. The heading and the box.
    transcriptHeading_ = correctionsLabel(QString::fromUtf8(lastHeading), 13, false, false, true);
    stack->addWidget(transcriptHeading_);
    transcriptView_ = new QPlainTextEdit;
    transcriptView_->setFont(correctionsFont(transcriptView_->font(), 14));
    transcriptView_->document()->setDocumentMargin(6);
    transcriptView_->setAccessibleName(QStringLiteral("Dictation to fix"));
    transcriptView_->setFixedHeight(120);
    transcriptView_->setReadOnly(true);
    stack->addWidget(transcriptView_);

    // 3. The buttons.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    learnButton_ = new QPushButton(QStringLiteral("Learn Corrections"));
    learnButton_->setDefault(true);
    copyButton_ = new QPushButton(QStringLiteral("Copy Text"));
    lastButton_ = new QPushButton(QStringLiteral("Last Dictation"));
    lastButton_->setToolTip(QStringLiteral("Put the newest dictation in the box, replacing what is there"));
    lastButton_->setVisible(false);
    learnButton_->setEnabled(false);
    copyButton_->setEnabled(false);
    connect(learnButton_, &QPushButton::clicked, this, [this] { learn(); });
    connect(copyButton_, &QPushButton::clicked, this, [this] { copyText(); });
    connect(lastButton_, &QPushButton::clicked, this, [this] { loadLast(); });
    buttons->addWidget(learnButton_);
    buttons->addWidget(copyButton_);
    buttons->addWidget(lastButton_);
    buttons->addStretch(1);
    stack->addLayout(buttons);

    // 4. The feedback.
    feedbackLabel_ = correctionsLabel(QString(), 12, true, true);
    stack->addWidget(feedbackLabel_);
    stack->addSpacing(18);

    // 5.-6. The rule list.
    stack->addWidget(correctionsLabel(QStringLiteral("Corrections"), 13, false, false, true));
    auto* listScroll = new QScrollArea;
    listScroll->setWidgetResizable(true);
    listScroll->setFrameShape(QFrame::StyledPanel);
    listScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listScroll->setMinimumHeight(140);
    auto* listDocument = new FlippedView;
    auto* listOuter = new QVBoxLayout(listDocument);
    listOuter->setContentsMargins(8, 8, 8, 8);
    listOuter->setSpacing(0);
    listStack_ = new QVBoxLayout;
    listStack_->setSpacing(6);
    listOuter->addLayout(listStack_);
    listOuter->addStretch(1);
    listScroll->setWidget(listDocument);
    stack->addWidget(listScroll);

    // 7. The fields.
    auto* fields = new QHBoxLayout;
    fields->setSpacing(8);
    heardField_ = new QLineEdit;
    heardField_->setPlaceholderText(QStringLiteral("Heard (e.g. bull request)"));
    heardField_->setAccessibleName(QStringLiteral("Heard"));
    meantField_ = new QLineEdit;
    meantField_->setPlaceholderText(QStringLiteral("Meant (e.g. pull request)"));
    meantField_->setAccessibleName(QStringLiteral("Meant"));
    addButton_ = new QPushButton(QStringLiteral("Add"));
    cancelEditButton_ = new QPushButton(QStringLiteral("Cancel"));
    cancelEditButton_->setVisible(false);
    skipButton_ = new QPushButton(QStringLiteral("Skip"));
    skipButton_->setToolTip(QStringLiteral("Drop the suggested correction without adding it."));
    skipButton_->setVisible(false);
    for (QLineEdit* field : {heardField_, meantField_}) {
        connect(field, &QLineEdit::returnPressed, this, [this] { addManual(); });
        connect(field, &QLineEdit::textEdited, this, [this] { fieldTextChanged(); });
    }
    connect(addButton_, &QPushButton::clicked, this, [this] { addManual(); });
    connect(cancelEditButton_, &QPushButton::clicked, this, [this] { cancelEdit(); });
    connect(skipButton_, &QPushButton::clicked, this, [this] { skipDeclined(); });
    fields->addWidget(heardField_, 1);
    fields->addWidget(new QLabel(QStringLiteral("\u2192")));
    fields->addWidget(meantField_, 1);
    fields->addWidget(addButton_);
    fields->addWidget(cancelEditButton_);
    fields->addWidget(skipButton_);
    stack->addLayout(fields);

    // 8. The note.
    stack->addWidget(correctionsLabel(QStringLiteral("Murmel replaces these phrases in new dictations and tells the "
                                              "recognizer to expect the corrected words. Changes here do not edit "
                                              "text already inserted into other apps."),
                               11, true, true));
    stack->addSpacing(24);

    // 9. The word list.
    if (wordListView_ != nullptr) stack->addWidget(wordListView_);
    stack->addStretch(1);
    setWidget(document);
}

void CorrectionsPane::setLoadLast(std::function<bool()> loadLast) {
    onLoadLast_ = std::move(loadLast);
    lastButton_->setVisible(static_cast<bool>(onLoadLast_));
}

void CorrectionsPane::setFeedback(const std::string& text) { feedbackLabel_->setText(correctionsText(text)); }

bool CorrectionsPane::fieldsHold(const Correction& rule) const {
    return heardField_->text().toStdString() == rule.heard && meantField_->text().toStdString() == rule.meant;
}

void CorrectionsPane::setFields(const std::string& heard, const std::string& meant) {
    heardField_->setText(correctionsText(heard));
    meantField_->setText(correctionsText(meant));
}

void CorrectionsPane::showDictation(const std::string& text, const std::string& baseline,
                                    const std::optional<UUID>& dictation, const std::string& heading,
                                    const std::vector<Correction>& corrections) {
    // 1. The box, the baseline, the dictation and the heading.
    transcriptView_->setPlainText(correctionsText(text));
    baseline_ = baseline;
    dictation_ = dictation;
    transcriptHeading_->setText(correctionsText(heading));
    // 2. Editable only with a text.
    const bool editable = !text.empty();
    transcriptView_->setReadOnly(!editable);
    learnButton_->setEnabled(editable);
    copyButton_->setEnabled(editable);
    // 3.-4. The report and the rules.
    report(editable ? std::vector<std::string>{} : std::vector<std::string>{noDictation});
    update(corrections);
    // 5. The focus.
    if (editable && window() != nullptr && window()->isVisible()) transcriptView_->setFocus(Qt::OtherFocusReason);
}

std::optional<std::string> CorrectionsPane::waitingLine() {
    // 1. Skip only for a waiting rule outside an edit.
    skipButton_->setVisible(!declined_.isEmpty() && !editing_);
    // 2. Nothing waits.
    if (declined_.isEmpty()) return std::nullopt;
    // 3. The first waiting rule into empty fields.
    if (!editing_) {
        if (const std::optional<Correction> prefill =
                declined_.prefill(heardField_->text().toStdString(), meantField_->text().toStdString())) {
            setFields(prefill->heard, prefill->meant);
        }
    }
    // 4.-5. The line.
    const std::vector<Correction> pending = declined_.pending();
    const Correction& first = pending.front();
    std::string line = "Waiting to add: " + describe(pending) + ".";
    if (fieldsHold(first)) {
        line += " " + describe(first) + " is filled in below; choose Add, or Skip to drop it.";
    } else {
        line += " Add or clear what is in the fields below to fill in " + describe(first) + ", or Skip to drop it.";
    }
    return line;
}

void CorrectionsPane::report(const std::vector<std::string>& lines) {
    reported_ = lines;
    std::vector<std::string> shown;
    if (std::optional<std::string> waiting = waitingLine()) shown.push_back(std::move(*waiting));
    shown.insert(shown.end(), lines.begin(), lines.end());
    setFeedback(joined(shown, "\n"));
}

void CorrectionsPane::update(const std::vector<Correction>& corrections) {
    while (QLayoutItem* item = listStack_->takeAt(0)) {
        // A row's own button may be the caller: the row goes once it returns.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    rowEditButtons_.clear();
    rowRemoveButtons_.clear();
    shown_ = corrections;
    if (shown_.empty()) {
        listStack_->addWidget(correctionsLabel(QString::fromUtf8(noCorrections), 13, true, false));
        return;
    }
    for (std::size_t index = 0; index < shown_.size(); ++index) {
        const int tag = static_cast<int>(index);
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        auto* label = new QLabel(correctionsText(shown_[index].heard + "  \u2192  " + shown_[index].meant));
        label->setTextFormat(Qt::PlainText);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(label, 1);
        auto* edit = new QPushButton(QStringLiteral("Edit"));
        auto* remove = new QPushButton(QStringLiteral("Remove"));
        edit->setFlat(true);
        remove->setFlat(true);
        connect(edit, &QPushButton::clicked, this, [this, tag] { editEntry(tag); });
        connect(remove, &QPushButton::clicked, this, [this, tag] { removeEntry(tag); });
        layout->addWidget(edit);
        layout->addWidget(remove);
        listStack_->addWidget(row);
        rowEditButtons_.push_back(edit);
        rowRemoveButtons_.push_back(remove);
    }
}

QPushButton* CorrectionsPane::rowEditButton(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= rowEditButtons_.size()) return nullptr;
    return rowEditButtons_[static_cast<std::size_t>(row)];
}

QPushButton* CorrectionsPane::rowRemoveButton(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= rowRemoveButtons_.size()) return nullptr;
    return rowRemoveButtons_[static_cast<std::size_t>(row)];
}

void CorrectionsPane::learn() {
    // 1.-2. The owner's answer.
    const std::string text = transcriptView_->toPlainText().toStdString();
    const std::optional<LearnResult> result =
        actions_.learn ? actions_.learn(text, baseline_, dictation_) : std::nullopt;
    if (!result) {
        setFeedback(notSaved);
        return;
    }
    // 3. A second Learn starts from this text.
    if (!result->learned.empty()) baseline_ = text;
    // 4. The declined rules wait.
    declined_.receive(result->declined, result->edit);
    // 5.-6. The lines.
    std::vector<std::string> lines;
    if (!result->learned.empty()) lines.push_back("Learned: " + describe(result->learned));
    if (!result->declined.empty()) {
        lines.push_back("Not learned automatically: " + describe(result->declined) +
                        ". A common word with no word next to it could make a rule change unrelated text, so add "
                        "it only if you want it everywhere.");
    }
    if (lines.empty()) lines.emplace_back(nothingFound);
    report(lines);
}

void CorrectionsPane::adoptEdit(const std::optional<DeclinedCorrectionQueue::Item>& item) {
    if (!item || !item->edit) return;
    if (const std::optional<std::string> text = item->edit->transcript(dictation_, baseline_)) baseline_ = *text;
}

void CorrectionsPane::addManual() {
    // 1. An edit saves instead.
    if (editing_) {
        saveEdit();
        return;
    }
    // 2. Both phrases.
    const QString heard = heardField_->text();
    const QString meant = meantField_->text();
    if (heard.trimmed().isEmpty() || meant.trimmed().isEmpty()) {
        setFeedback("Enter both the misheard phrase and the intended one.");
        return;
    }
    // 3. Different phrases.
    if (correctionsTrimmed(heard) == correctionsTrimmed(meant)) {
        setFeedback("The misheard and intended text are the same, so there is nothing to add.");
        return;
    }
    // 4. The waiting rule it resolves.
    const Correction rule{heard.toStdString(), meant.toStdString()};
    DeclinedCorrectionQueue queue = declined_;
    const std::optional<DeclinedCorrectionQueue::Item> item = queue.resolve(rule);
    const std::optional<PendingEdit> edit = item ? item->edit : std::nullopt;
    if (!actions_.add || !actions_.add(rule, edit)) {
        // 6. Nothing changes.
        setFeedback(notSaved);
        return;
    }
    // 5. Saved.
    adoptEdit(item);
    declined_ = std::move(queue);
    setFields({}, {});
    report({"Added: " + describe(rule)});
}

void CorrectionsPane::saveEdit() {
    const Correction old = *editing_;
    // 1.-2. Both phrases, and different ones.
    const std::string heard = correctionsTrimmed(heardField_->text());
    const std::string meant = correctionsTrimmed(meantField_->text());
    if (heard.empty() || meant.empty()) {
        setFeedback("Enter both the misheard phrase and the intended one, or Remove the rule.");
        return;
    }
    if (heard == meant) {
        setFeedback("The misheard and intended text are the same; change one, or Remove the rule.");
        return;
    }
    // 3. Nothing changed.
    const Correction replacement{heard, meant};
    const bool stillShown = std::find(shown_.begin(), shown_.end(), old) != shown_.end();
    if (heard == old.heard && meant == old.meant && stillShown) {
        endEdit({"No change to " + describe(old) + "."});
        return;
    }
    // 4. The rules it displaces, and the waiting rule it resolves.
    const std::vector<Correction> displaced = CorrectionList(shown_).conflicts(old, replacement);
    DeclinedCorrectionQueue queue = declined_;
    const std::optional<DeclinedCorrectionQueue::Item> item = queue.resolve(replacement);
    const std::optional<PendingEdit> edit = item ? item->edit : std::nullopt;
    if (!actions_.replace || !actions_.replace(old, replacement, edit)) {
        // 6. The edit goes on.
        setFeedback(notSaved);
        return;
    }
    // 5. Saved.
    adoptEdit(item);
    declined_ = std::move(queue);
    std::vector<std::string> lines{"Changed: " + describe(old) + " is now " + describe(replacement) + "."};
    if (!displaced.empty()) {
        lines.push_back("It replaces the other rule for the same phrase: " + describe(displaced) + ".");
    }
    endEdit(lines);
}

void CorrectionsPane::editEntry(int tag) {
    // 1. The row's rule.
    if (tag < 0 || static_cast<std::size_t>(tag) >= shown_.size()) return;
    const Correction rule = shown_[static_cast<std::size_t>(tag)];
    // 2. An open change of another rule stays.
    if (editing_ && !(*editing_ == rule) && !fieldsHold(*editing_)) {
        setFeedback("Save or Cancel the change to " + describe(*editing_) + " first.");
        return;
    }
    // 3. The edit.
    editing_ = rule;
    setFields(rule.heard, rule.meant);
    addButton_->setText(QStringLiteral("Save"));
    cancelEditButton_->setVisible(true);
    skipButton_->setVisible(false);
    setFeedback("Editing " + describe(rule) + ". Change it below, then Save.");
    meantField_->setFocus(Qt::OtherFocusReason);
}

void CorrectionsPane::endEdit(const std::vector<std::string>& lines) {
    editing_.reset();
    addButton_->setText(QStringLiteral("Add"));
    cancelEditButton_->setVisible(false);
    setFields({}, {});
    report(lines);
}

void CorrectionsPane::cancelEdit() { endEdit({}); }

void CorrectionsPane::removeEntry(int tag) {
    if (tag < 0 || static_cast<std::size_t>(tag) >= shown_.size()) return;
    const Correction rule = shown_[static_cast<std::size_t>(tag)];
    const bool wasEditing = editing_ && editing_->heard == rule.heard && editing_->meant == rule.meant;
    if (!actions_.remove || !actions_.remove(rule)) {
        setFeedback(notSaved);
        return;
    }
    const std::string line = "Removed: " + describe(rule);
    if (wasEditing) {
        endEdit({line});
        return;
    }
    setFeedback(line);
}

void CorrectionsPane::skipDeclined() {
    const std::optional<Correction> skipped = declined_.skip();
    if (!skipped) return;
    if (fieldsHold(*skipped)) setFields({}, {});
    report({"Skipped: " + describe(*skipped)});
}

void CorrectionsPane::copyText() {
    const QString text = transcriptView_->toPlainText();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) {
        setFeedback("Clipboard write failed.");
        return;
    }
    clipboard->clear();
    clipboard->setText(text);
    setFeedback(clipboard->text() == text ? "Copied the corrected text." : "Clipboard write failed.");
}

void CorrectionsPane::loadLast() {
    if (!onLoadLast_) return;
    if (!onLoadLast_()) report({noDictationSinceLaunch});
}

void CorrectionsPane::fieldTextChanged() {
    if (editing_) return;
    if (declined_.prefill(heardField_->text().toStdString(), meantField_->text().toStdString())) report(reported_);
}

void CorrectionsPane::sectionDidShow() {
    if (actions_.show) actions_.show();
    if (transcriptView_->isReadOnly() && onLoadLast_) onLoadLast_();
}

void CorrectionsPane::sectionWindowDidBecomeKey() {
    if (actions_.show) actions_.show();
}

QLineEdit* CorrectionsPane::searchField() const {
    return wordListView_ != nullptr ? wordListView_->searchField() : nullptr;
}

QWidget* CorrectionsPane::preferredFirstResponder() const {
    if (!transcriptView_->isReadOnly()) return transcriptView_;
    return heardField_;
}

}  // namespace auren
