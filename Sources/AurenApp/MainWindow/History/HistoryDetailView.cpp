/*
 * Builds the detail pane once, as a fixed stack of widgets, and afterwards only fills, shows,
 * hides and enables them. show() handles the record's texts, facts and action buttons, while
 * showAudio() handles the audio row, so an owner that selects another dictation has to call both.
 * Clicks leave through the callbacks, which are looked up at click time and may be unset. The
 * feedback line has its own life: showFeedback() starts a timer through the given schedule, and
 * the next show() or showFeedback() drops it.
 */
#include "AurenApp/MainWindow/History/HistoryDetailView.hpp"

#include <QFont>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "AurenAppModel/MainWindow/History/HistoryDateText.hpp"
#include "AurenApp/MainWindow/History/MarkedText.hpp"
#include "AurenApp/MainWindow/History/RerunComparisonView.hpp"
#include "AurenApp/MainWindow/Widgets/Hairline.hpp"
#include "AurenApp/MainWindow/Widgets/SymbolImage.hpp"
#include "AurenApp/MainWindow/Widgets/WrappingRowView.hpp"
#include "AurenCore/Base/Overloaded.hpp"

#include <unicode/locid.h>

namespace auren {

static constexpr const char* copyTip = "Copy the text to the clipboard (Ctrl+C in the list)";
static constexpr const char* copyRestTip =
    "Copy the part that was not written, as Copy Result did (Ctrl+C in the list)";

// Sizes are written as if the base font had 13 points and scale with the real one: with a base of
// 26 points, 15 becomes 30.
static QFont detailFont(const QFont& base, double points, bool bold = false) {
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * points / 13.0);
    font.setBold(bold);
    return font;
}

// Plain text is set for every label, so that a dictated "<b>" appears as typed instead of being
// read as markup. Wrapping labels hold the longer texts and can therefore be selected with mouse
// and keyboard.
static QLabel* detailLabel(const QFont& font, bool secondary, bool wraps, const QString& accessible = {}) {
    auto* label = new QLabel;
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wraps);
    if (secondary) label->setForegroundRole(QPalette::PlaceholderText);
    if (wraps) label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    if (!accessible.isEmpty()) label->setAccessibleName(accessible);
    return label;
}

static QPushButton* detailButton(const QString& title, const QString& tip) {
    auto* button = new QPushButton(title);
    button->setToolTip(tip);
    return button;
}

// The handle is a shared pointer whose deleter stops the timer, so dropping the last copy cancels
// a firing that is still due.
HistoryDetailView::Schedule HistoryDetailView::qtTimers() {
    return [](std::chrono::milliseconds delay, std::function<void()> fire) -> std::shared_ptr<void> {
        auto* timer = new QTimer;
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, [fire = std::move(fire)] { fire(); });
        timer->start(static_cast<int>(delay.count()));
        // Deleted from the event loop: the handle may go inside its own timeout.
        return std::shared_ptr<void>(timer, [](void* made) {
            auto* owned = static_cast<QTimer*>(made);
            // deleteLater() takes effect only when the event loop gets to it; stopping now
            // prevents a firing in between.
            owned->stop();
            owned->deleteLater();
        });
    };
}

HistoryDetailView::HistoryDetailView(Schedule schedule, QWidget* parent)
    : QWidget(parent), schedule_(std::move(schedule)), scroll_(new QScrollArea(this)), content_(new QWidget),
      empty_(new QLabel(this)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // With the document fitted to the viewport's width and no horizontal scroll bar, long texts
    // wrap rather than run out of sight.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* document = new QWidget;
    auto* documentLayout = new QVBoxLayout(document);
    documentLayout->setContentsMargins(24, 20, 24, 24);
    documentLayout->addWidget(content_);
    // The stretch takes up the spare height, so a short record stays at the top.
    documentLayout->addStretch(1);
    scroll_->setWidget(document);
    outer->addWidget(scroll_, 1);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    empty_->setTextFormat(Qt::PlainText);
    empty_->setForegroundRole(QPalette::PlaceholderText);
    // Shares the place of the scroll area with the same stretch; show() keeps just one of the two
    // visible.
    outer->addWidget(empty_, 1);
    empty_->hide();

    auto* stack = new QVBoxLayout(content_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    // The order of these calls is the order on screen from top to bottom.
    buildHeader(stack);
    buildTexts(stack);
    buildFacts(stack);
    buildActions(stack);
    content_->hide();
    // Has to come after buildHeader(), which makes the widgets it sets.
    showAudio(NoAudio{}, false);
}

HistoryDetailView::~HistoryDetailView() = default;

void HistoryDetailView::buildHeader(QVBoxLayout* stack) {
    auto* header = new QVBoxLayout;
    header->setSpacing(2);
    title_ = detailLabel(detailFont(font(), 17, true), false, false);
    // The Ignored policy keeps a long app name from forcing the pane wider. The name is then cut
    // off, which is why show() also puts it in the tool tip.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    subtitle_ = detailLabel(detailFont(font(), 12), true, false);
    subtitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(title_);
    header->addWidget(subtitle_);
    stack->addLayout(header);

    audioRow_ = new QWidget;
    auto* row = new QHBoxLayout(audioRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    playButton_ = detailButton(QStringLiteral("Play"), QStringLiteral("Play the dictation\u2019s audio (Space in the list)"));
    // Digits of equal width keep the buttons to the right from shifting at each tick of the
    // position.
    QFont time = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    time.setPointSizeF(font().pointSizeF() * 11.0 / 13.0);
    audioTime_ = detailLabel(time, true, false, QStringLiteral("Audio position"));
    runAgainButton_ = detailButton(
        QStringLiteral("Run Again"),
        QStringLiteral("Recognize the saved audio again with today\u2019s language, corrections, filler removal, and "
                       "the local model\u2019s fix, and compare (Ctrl+R). Nothing is typed or copied."));
    // Qt triggers a button's shortcut only while the button is visible and enabled, so showAudio()
    // governs Ctrl+R as well as the click.
    runAgainButton_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    row->addWidget(playButton_, 0, Qt::AlignVCenter);
    row->addWidget(audioTime_, 0, Qt::AlignVCenter);
    row->addWidget(runAgainButton_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    stack->addWidget(audioRow_);
    connect(playButton_, &QPushButton::clicked, this, [this] {
        if (onPlay) onPlay();
    });
    connect(runAgainButton_, &QPushButton::clicked, this, [this] {
        if (onRunAgain) onRunAgain();
    });

    comparison_ = new RerunComparisonView;
    comparison_->hide();
    // These callbacks are plain functions that Qt does not disconnect when the view goes, so they
    // check a guarded pointer instead of holding `this`.
    QPointer<HistoryDetailView> weak(this);
    comparison_->onCopy = [weak] {
        if (weak && weak->onCopyNewResult) weak->onCopyNewResult();
    };
    comparison_->onUpdate = [weak] {
        if (weak && weak->onUpdateHistory) weak->onUpdateHistory();
    };
    stack->addWidget(comparison_);
}

void HistoryDetailView::buildTexts(QVBoxLayout* stack) {
    text_ = detailLabel(detailFont(font(), 15), false, true, QStringLiteral("Dictation text"));
    stack->addWidget(text_);

    auto* restBlock = new QVBoxLayout;
    restBlock->setSpacing(4);
    restHeading_ = detailLabel(detailFont(font(), 11, true), true, false);
    restHeading_->setText(QStringLiteral("Not written \u2014 what Copy copies"));
    rest_ = detailLabel(detailFont(font(), 13), false, true, QStringLiteral("Text not written, what Copy copies"));
    restBlock->addWidget(restHeading_);
    restBlock->addWidget(rest_);
    stack->addLayout(restBlock);

    heardSection_ = new QWidget;
    auto* heardBlock = new QVBoxLayout(heardSection_);
    heardBlock->setContentsMargins(0, 0, 0, 0);
    heardBlock->setSpacing(4);
    heardHeading_ = detailLabel(detailFont(font(), 11, true), true, false);
    heardHeading_->setText(QStringLiteral("As heard, before fixes"));
    heard_ = detailLabel(detailFont(font(), 13), false, true, QStringLiteral("Text as heard, before fixes"));
    // Overrides the plain text set by detailLabel(), because the marked words need markup.
    // Whatever is set on this label is read as rich text, so it should come from highlighted().
    heard_->setTextFormat(Qt::RichText);
    heardBlock->addWidget(heardHeading_);
    heardBlock->addWidget(heard_);
    // Placed inside the section so that the gap disappears with it when a record has no fixes.
    heardBlock->addSpacing(18);
    stack->addWidget(heardSection_);
    stack->addWidget(hairline());
}

void HistoryDetailView::buildFacts(QVBoxLayout* stack) {
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(6);
    grid->setHorizontalSpacing(14);
    int row = 0;
    // Each name serves as visible title, accessible name and lookup key. show() asks for the same
    // four names and uses the labels without a null check, so a name changed in factNames must be
    // changed there too.
    for (std::string_view name : factNames) {
        const QString title = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
        auto* nameLabel = detailLabel(detailFont(font(), 12), true, false);
        nameLabel->setText(title);
        QLabel* value = detailLabel(detailFont(font(), 12), false, true, title);
        grid->addWidget(nameLabel, row, 0, Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(value, row, 1);
        facts_.emplace(std::string(name), value);
        ++row;
    }
    // The values get all the spare width, and so wrap as late as possible.
    grid->setColumnStretch(1, 1);
    stack->addLayout(grid);
}

void HistoryDetailView::buildActions(QVBoxLayout* stack) {
    copyButton_ = detailButton(QStringLiteral("Copy"), QString::fromUtf8(copyTip));
    copyHeardButton_ =
        detailButton(QStringLiteral("Copy As Heard"), QStringLiteral("Copy the text as heard, before fixes (Ctrl+Shift+C)"));
    correctButton_ = detailButton(QStringLiteral("Correct\u2026"), QStringLiteral("Fix misheard words in Corrections (Ctrl+E)"));
    // Together with Run Again this is the only button that binds a key here; the keys named in the
    // other tool tips are just text as far as this class goes.
    correctButton_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    tidyButton_ = detailButton(QStringLiteral("Tidy Up\u2026"),
                               QStringLiteral("Rejoin sentences a pause split and add paragraphs, in Tidy Up"));
    deleteButton_ = detailButton(QStringLiteral("Delete\u2026"),
                                 QStringLiteral("Delete this dictation from History (Delete in the list)"));
    feedback_ = detailLabel(detailFont(font(), 11), true, false);
    // The feedback line flows in the same row as the buttons, so each change of its text must be
    // followed by updateGeometry() on the row.
    actionRow_ = new WrappingRowView({copyButton_, copyHeardButton_, correctButton_, tidyButton_, deleteButton_, feedback_}, 8, 8);
    stack->addWidget(actionRow_);
    connect(copyButton_, &QPushButton::clicked, this, [this] {
        // The flag picks the text: false for the Copy button, true for the text as heard.
        if (onCopy) onCopy(false);
    });
    connect(copyHeardButton_, &QPushButton::clicked, this, [this] {
        if (onCopy) onCopy(true);
    });
    connect(correctButton_, &QPushButton::clicked, this, [this] {
        if (onCorrect) onCorrect();
    });
    connect(tidyButton_, &QPushButton::clicked, this, [this] {
        if (onTidy) onTidy();
    });
    connect(deleteButton_, &QPushButton::clicked, this, [this] {
        if (onDelete) onDelete();
    });
}

// The map's transparent comparison finds a string_view without building a string. An unknown name
// gives null.
QLabel* HistoryDetailView::fact(std::string_view name) const {
    const auto found = facts_.find(name);
    return found == facts_.end() ? nullptr : found->second;
}

QString HistoryDetailView::highlighted(std::string_view heard, std::string_view written) {
    return MarkedText::changes(heard, written, MarkedText::orange());
}

void HistoryDetailView::clearFeedback() {
    // Dropping the handle cancels the pending clear, which has nothing left to do.
    feedbackTimer_.reset();
    feedback_->clear();
    actionRow_->updateGeometry();
}

void HistoryDetailView::show(const DictationRecord* record, const std::string& emptyText) {
    clearFeedback();
    const bool has = record != nullptr;
    // Play and Run Again are left out, since with a record their state belongs to showAudio().
    // Copy As Heard is enabled here for any record and narrowed further down to those with fixes.
    for (QPushButton* button : {copyButton_, copyHeardButton_, correctButton_, tidyButton_, deleteButton_}) {
        button->setEnabled(has);
    }
    if (!has) {
        playButton_->setEnabled(false);
        runAgainButton_->setEnabled(false);
        content_->hide();
        empty_->setText(QString::fromStdString(emptyText));
        empty_->setVisible(!emptyText.empty());
        // With no empty text the scroll area stays, its content hidden, so the pane is simply
        // blank.
        scroll_->setVisible(emptyText.empty());
        return;
    }
    scroll_->show();
    content_->show();
    empty_->hide();
    const QString app = QString::fromStdString(record->app.value_or("Unknown app"));
    title_->setText(app);
    title_->setToolTip(app);
    subtitle_->setText(QString::fromStdString(HistoryDateText::dateAndTime(record->date, icu::Locale::getDefault())));
    text_->setText(QString::fromStdString(record->text));
    const bool hasRest = record->unwritten.has_value();
    restHeading_->setVisible(hasRest);
    rest_->setVisible(hasRest);
    // Trimmed for display only; the record keeps its surrounding white space.
    rest_->setText(hasRest ? QString::fromStdString(record->unwritten.value()).trimmed() : QString());
    copyButton_->setToolTip(QString::fromUtf8(hasRest ? copyRestTip : copyTip));
    const bool fixed = record->wasFixed();
    // Without fixes the heard text has nothing to add, so the section and its copy button are both
    // taken away.
    heardSection_->setVisible(fixed);
    heardHeading_->setVisible(fixed);
    heard_->setVisible(fixed);
    copyHeardButton_->setVisible(fixed);
    copyHeardButton_->setEnabled(fixed);
    // The heard text is what gets shown; the written one serves only for comparison.
    heard_->setText(fixed ? highlighted(record->heard, record->text) : QString());
    fact("Result")->setText(QString::fromStdString(record->resultText()));
    fact("Language")->setText(QString::fromStdString(RerunComparisonView::languageName(record->language)));
    fact("Fixes")->setText(QString::fromStdString(record->fixesText()));
    fact("Length")->setText(QString::fromStdString(record->lengthText()));
    actionRow_->updateGeometry();
}

// Each case sets the visibility and enabled state of both buttons and the time label's text and
// tool tip, because any other state may have come before. std::visit needs a handler for each
// alternative, so a new audio state does not compile until it is handled here.
void HistoryDetailView::showAudio(const AudioState& state, bool running) {
    std::visit(Overloaded{
                   [&](const Ready& ready) {
                       audioRow_->show();
                       playButton_->show();
                       playButton_->setEnabled(true);
                       // Text and icon name what a click will do, not the current state: a playing
                       // sound shows "Pause".
                       playButton_->setText(ready.playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
                       playButton_->setIcon(SymbolImage::icon(ready.playing ? "pause.fill" : "play.fill",
                                                              palette().color(QPalette::ButtonText)));
                       audioTime_->setText(QString::fromStdString(ready.position));
                       audioTime_->setToolTip(QString());
                       runAgainButton_->show();
                       runAgainButton_->setEnabled(!running);
                   },
                   [&](const Unavailable& unavailable) {
                       audioRow_->show();
                       playButton_->hide();
                       playButton_->setEnabled(false);
                       audioTime_->setText(QString::fromStdString(unavailable.message));
                       // The label does not wrap, so the tool tip gives the whole message when the
                       // row is too narrow.
                       audioTime_->setToolTip(QString::fromStdString(unavailable.message));
                       runAgainButton_->hide();
                       runAgainButton_->setEnabled(false);
                   },
                   [&](const NoAudio&) {
                       audioRow_->hide();
                       playButton_->hide();
                       playButton_->setEnabled(false);
                       audioTime_->clear();
                       audioTime_->setToolTip(QString());
                       runAgainButton_->hide();
                       runAgainButton_->setEnabled(false);
                   },
               },
               state);
}

void HistoryDetailView::showFeedback(const std::string& text) {
    // Without this, a text shown at 2 s would be cleared at 3 s by the timer of one shown at 0 s;
    // now it stays until 5 s.
    feedbackTimer_.reset();
    feedback_->setText(QString::fromStdString(text));
    actionRow_->updateGeometry();
    QPointer<HistoryDetailView> weak(this);
    feedbackTimer_ = schedule_(feedbackDuration, [weak] {
        // The schedule is supplied from outside, so the callback checks that the view still exists
        // before touching its widgets.
        if (!weak) return;
        weak->feedback_->clear();
        weak->actionRow_->updateGeometry();
        // Drops the handle while its own callback is running, so a schedule must allow that;
        // qtTimers() does so by deferring the deletion.
        weak->feedbackTimer_.reset();
    });
}

}  // namespace auren
