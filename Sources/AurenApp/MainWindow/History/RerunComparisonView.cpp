/*
 * Builds a card once and then redraws it from a state: running, failed or a finished report. The
 * constructor lays out heading, spinner, status line, value grid and buttons. show() switches
 * their visibility and replaces texts, handing a report to showReport(). The value labels are
 * found by row title, so the titles used there must match rowTitles. They render rich text, which
 * is why plain strings are escaped on their way in.
 */
#include "AurenApp/MainWindow/History/RerunComparisonView.hpp"

#include <algorithm>

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <unicode/locid.h>

#include "AurenApp/MainWindow/History/MarkedText.hpp"
#include "AurenApp/MainWindow/Widgets/CardView.hpp"
#include "AurenApp/MainWindow/Widgets/WrappingRowView.hpp"
#include "AurenCore/Dictation/DictationLanguage.hpp"
#include "AurenCore/Base/Overloaded.hpp"

namespace auren {

// The accessible name repeats the row's title, because a screen reader would otherwise read the
// value without saying which row it belongs to.
static QLabel* rerunValueLabel(QWidget* parent, const QString& title) {
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAccessibleName(title);
    return label;
}

// The members are made without a parent and get one when their layout is attached to the card,
// which then owns them. buttons_ is built from the two button pointers, so it must stay declared
// after them in the class.
RerunComparisonView::RerunComparisonView(QWidget* parent)
    : QWidget(parent),
      heading_(new QLabel(QStringLiteral("Run Again \u2014 with today\u2019s settings"))),
      status_(new QLabel),
      spinner_(new QProgressBar),
      grid_(new QWidget),
      copyButton_(new QPushButton(QStringLiteral("Copy New Result"))),
      updateButton_(new QPushButton(QStringLiteral("Update History\u2026"))),
      buttons_(new WrappingRowView({copyButton_, updateButton_}, 8, 8)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new CardView(this);
    outer->addWidget(card);
    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(12, 10, 12, 10);
    stack->setSpacing(8);

    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    QFont headingFont = heading_->font();
    headingFont.setBold(true);
    heading_->setFont(headingFont);
    heading_->setTextFormat(Qt::PlainText);
    // Ignored drops the heading's own width from the layout, so a narrow pane clips the heading
    // instead of being forced wider by it.
    heading_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    top->addWidget(heading_, 1);
    // An empty range makes QProgressBar show a busy animation rather than a percentage.
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedSize(48, 10);
    spinner_->setAccessibleName(QStringLiteral("Running"));
    top->addWidget(spinner_, 0, Qt::AlignVCenter);
    stack->addLayout(top);

    status_->setWordWrap(true);
    status_->setTextFormat(Qt::PlainText);
    status_->setForegroundRole(QPalette::PlaceholderText);
    stack->addWidget(status_);

    auto* rows = new QGridLayout(grid_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setVerticalSpacing(6);
    rows->setHorizontalSpacing(12);
    int row = 0;
    for (std::string_view title : rowTitles) {
        const QString text = QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
        auto* name = new QLabel(text, grid_);
        name->setForegroundRole(QPalette::PlaceholderText);
        rows->addWidget(name, row, 0, Qt::AlignRight | Qt::AlignTop);
        QLabel* valueLabel = rerunValueLabel(grid_, text);
        rows->addWidget(valueLabel, row, 1);
        // The map's std::less<> comparator lets value() search with a string_view and build no
        // temporary string.
        values_.emplace(std::string(title), valueLabel);
        ++row;
    }
    rows->setColumnStretch(1, 1);
    stack->addWidget(grid_);

    copyButton_->setToolTip(QStringLiteral("Copy the new result to the clipboard; nothing else is copied"));
    updateButton_->setToolTip(QStringLiteral("Keep the new result as this dictation\u2019s text in History"));
    buttons_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    stack->addWidget(buttons_);
    // The closure is read at the click, not here, so the owner may set or replace it after
    // construction.
    connect(copyButton_, &QPushButton::clicked, this, [this] {
        if (onCopy) onCopy();
    });
    connect(updateButton_, &QPushButton::clicked, this, [this] {
        if (onUpdate) onUpdate();
    });

    setAccessibleName(QStringLiteral("Run Again"));
    // Until the first show() the card has only its heading and an empty status line.
    spinner_->hide();
    grid_->hide();
    buttons_->hide();
}

RerunComparisonView::~RerunComparisonView() = default;

// Gives null for a title that is not a row. showReport() uses the result unchecked, so renaming a
// row means changing both places.
QLabel* RerunComparisonView::value(std::string_view row) const {
    const auto found = values_.find(row);
    return found == values_.end() ? nullptr : found->second;
}

QString RerunComparisonView::marked(std::string_view text, std::string_view other, const QColor& color) {
    if (text.empty()) return QStringLiteral("(nothing)");
    return MarkedText::changes(text, other, color);
}

// There is no default case, so a compiler that warns about unhandled enumerators can point out a
// new step. The empty string after the switch is only for values outside the enumeration.
std::string RerunComparisonView::stepName(DictationRerunReport::Step step) {
    using Step = DictationRerunReport::Step;
    switch (step) {
    case Step::recognizer:
        return "Recognizer";
    case Step::fillers:
        return "Filler removal";
    case Step::corrections:
        return "Corrections";
    case Step::spokenCode:
        return "Spoken code";
    case Step::aiFix:
        return "the local model";
    }
    return {};
}

// The fallback is the value as stored, not the normalised identifier, so the reader sees what the
// dictation really holds.
std::string RerunComparisonView::languageName(const std::string& stored) {
    const std::string identifier = DictationLanguage::identifier(stored);
    const std::string named = DictationLanguage::name(identifier, icu::Locale::getDefault().getName());
    // A language the locale data cannot name comes back as its identifier.
    return named.empty() || named == identifier ? stored : named;
}

// Each state sets the visibility of the spinner, grid and buttons itself, so nothing depends on
// which state was drawn before.
void RerunComparisonView::show(const State& state) {
    std::visit(Overloaded{
                   [this](const Running&) {
                       spinner_->show();
                       status_->setText(QStringLiteral("Recognizing the saved audio again\u2026"));
                       status_->show();
                       grid_->hide();
                       buttons_->hide();
                   },
                   [this](const Failed& failed) {
                       spinner_->hide();
                       status_->setText(QStringLiteral("Run Again failed: ") + QString::fromStdString(failed.message));
                       status_->show();
                       grid_->hide();
                       buttons_->hide();
                   },
                   [this](const DictationRerunReport& report) { showReport(report); },
               },
               state);
    // Hiding or showing the grid changes the height the card wants, and the surrounding layout has
    // to ask again.
    updateGeometry();
}

void RerunComparisonView::showReport(const DictationRerunReport& report) {
    spinner_->hide();
    std::string sentence =
        report.changed ? "The text would be written differently now." : "The text would be written the same way now.";
    // The stored values are compared, not the names, so two different codes are reported even if
    // they share a display name.
    if (report.languageNow != report.languageThen) {
        sentence += " Language: " + languageName(report.languageNow) + " now, " + languageName(report.languageThen) +
                    " then.";
    }
    status_->setText(QString::fromStdString(sentence));
    status_->show();
    // Each pair is compared in both directions. With "send it now" then and "send it later" now,
    // "now" is marked orange in the first row and "later" green in the second.
    value("Heard then")->setText(marked(report.heard.then, report.heard.now, MarkedText::orange()));
    value("Heard now")->setText(marked(report.heard.now, report.heard.then, MarkedText::green()));
    value("Written then")->setText(marked(report.written.then, report.written.now, MarkedText::orange()));
    value("Written now")->setText(marked(report.written.now, report.written.then, MarkedText::green()));
    QString steps;
    for (const DictationRerunReport::StepResult& step : report.steps) {
        if (!steps.isEmpty()) steps += QStringLiteral("<br>");
        // The summary is plain text going into a rich text label, so a "<" in it must be escaped.
        // The line break is added outside the escaped part and keeps working as markup.
        steps += QString::fromStdString(step.summary()).toHtmlEscaped();
    }
    value("Steps")->setText(steps);
    std::string different;
    for (DictationRerunReport::Step step : report.changedBy) {
        if (!different.empty()) different += ", ";
        // Fillers and aiFix, for example, give "Filler removal, the local model".
        different += stepName(step);
    }
    if (different.empty()) different = "No step behaved differently from then.";
    value("Different")->setText(QString::fromStdString(different).toHtmlEscaped());
    grid_->show();
    buttons_->show();
    // An empty new result disables both buttons. A result equal to the old one can still be
    // copied, but there is nothing to update.
    const bool hasNew = !report.written.now.empty();
    copyButton_->setEnabled(hasNew);
    updateButton_->setEnabled(hasNew && report.changed);
}

}  // namespace auren
