/*
 * Builds one row of widgets in the constructor and from then on repaints it from snapshots of the
 * meeting's state. apply() keeps a copy of the snapshot in header_, and the click handlers and the
 * width fitting read that copy, so they act on the state last shown. Clicks leave through the
 * callbacks in request_; a pause or stop changes nothing in the bar until the next apply() brings
 * a new header.
 */
#include "AurenApp/MainWindow/MeetingContent/LiveMeetingHeaderBar.hpp"

#include <utility>

#include <QColor>
#include <QFont>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QSizePolicy>

#include "AurenApp/MainWindow/Widgets/SymbolImage.hpp"

namespace auren {

namespace {

// The phases that break share the orange returned at the end. They are listed instead of left to a
// default, so that a compiler warning about unhandled enumerators can point here when a phase is
// added.
QColor headerDotColour(LiveMeetingPhase phase) {
    switch (phase) {
        case LiveMeetingPhase::recording: return QColor(255, 59, 48);
        case LiveMeetingPhase::saving: return QColor(0, 122, 255);
        case LiveMeetingPhase::saved: return QColor(52, 199, 89);
        case LiveMeetingPhase::starting:
        case LiveMeetingPhase::paused:
        case LiveMeetingPhase::interrupted:
        case LiveMeetingPhase::failed: break;
    }
    return QColor(255, 149, 0);
}

// Tab focus alone means that a mouse click leaves the keyboard focus where it was, for example in
// the transcript. With auto-default off, Enter does not press the button when the bar sits in a
// dialog.
QPushButton* headerPushButton(QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

}  // namespace

LiveMeetingHeaderBar::LiveMeetingHeaderBar(Request request, QWidget* parent)
    : QWidget(parent), request_(std::move(request)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 0);
    layout->setSpacing(10);

    back_ = headerPushButton(this);
    back_->setText(QString::fromUtf8(backTitle));
    back_->setIcon(SymbolImage::icon("chevron.left", palette().color(QPalette::ButtonText)));
    back_->setToolTip(QStringLiteral("Back to all meetings (Escape)"));
    back_->setAccessibleName(QStringLiteral("Back to Meetings"));
    QObject::connect(back_, &QPushButton::clicked, this, [this] {
        // The callbacks of the request may be left empty, and calling an empty std::function
        // throws, so each is tested first.
        if (request_.onBack) request_.onBack();
    });

    title_ = new QLabel(this);
    QFont titleFont = title_->font();
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);
    // QLabel guesses the format by default; plain text makes a meeting named "<b>Plan</b>" appear
    // with its brackets.
    title_->setTextFormat(Qt::PlainText);
    // An explicit minimum replaces the one that the label derives from its text, so a long name is
    // cut off instead of forcing the whole bar wide.
    title_->setMinimumWidth(80);
    title_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    dot_ = new QLabel(this);
    dot_->setAccessibleName(QString());
    status_ = new QLabel(this);
    status_->setTextFormat(Qt::PlainText);
    QFont statusFont = status_->font();
    statusFont.setPixelSize(12);
    statusFont.setStyleHint(QFont::Monospace);
    status_->setFont(statusFont);
    status_->setForegroundRole(QPalette::PlaceholderText);
    auto* statusBox = new QHBoxLayout;
    statusBox->setSpacing(5);
    statusBox->addWidget(dot_);
    statusBox->addWidget(status_);

    // Pause and stop share one holder, so that a single setVisible() shows or hides both.
    recordingControls_ = new QWidget(this);
    auto* controls = new QHBoxLayout(recordingControls_);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(6);
    pause_ = headerPushButton(recordingControls_);
    stop_ = headerPushButton(recordingControls_);
    stop_->setIcon(SymbolImage::icon("stop.circle.fill", QColor(255, 59, 48)));
    controls->addWidget(pause_);
    controls->addWidget(stop_);
    recordingControls_->hide();
    QObject::connect(pause_, &QPushButton::clicked, this, [this] { pauseOrResume(); });
    QObject::connect(stop_, &QPushButton::clicked, this, [this] { stopRecording(); });

    finished_ = headerPushButton(this);
    finished_->setShortcut(QKeySequence(Qt::Key_Return));
    finished_->hide();
    QObject::connect(finished_, &QPushButton::clicked, this, [this] {
        if (request_.onOpenFinished) request_.onOpenFinished();
    });

    layout->addWidget(back_);
    // The stretch gives the title the spare width, which pushes everything after it to the right
    // edge.
    layout->addWidget(title_, 1);
    layout->addLayout(statusBox);
    // Both widgets are optional. Adding one to the layout makes the bar its parent, and so its
    // owner.
    if (request_.progress != nullptr) layout->addWidget(request_.progress);
    layout->addWidget(recordingControls_);
    layout->addWidget(finished_);
    if (request_.more != nullptr) layout->addWidget(request_.more);
    // This must stay last, as apply() uses the labels and buttons made above. It passes header_
    // itself, so the assignment inside is a harmless self-assignment.
    apply(header_, std::nullopt);
}

std::string LiveMeetingHeaderBar::phaseWord(LiveMeetingPhase phase) {
    switch (phase) {
        case LiveMeetingPhase::starting: return "Starting";
        case LiveMeetingPhase::recording: return "Recording";
        case LiveMeetingPhase::paused: return "Paused";
        case LiveMeetingPhase::saving: return "Saving";
        case LiveMeetingPhase::saved: return "Saved";
        case LiveMeetingPhase::interrupted: return "Interrupted";
        case LiveMeetingPhase::failed: return "Failed";
    }
    return {};
}

// With phase paused, an empty detail gives "Paused", while a detail of "12:04" gives "12:04" and
// the word is left to the accessible name.
std::string LiveMeetingHeaderBar::statusText(const LiveMeetingHeader& header) {
    return header.detail.empty() ? phaseWord(header.phase) : header.detail;
}

void LiveMeetingHeaderBar::apply(const LiveMeetingHeader& header, const std::optional<std::string>& finishedTitle) {
    header_ = header;
    const QString name = QString::fromStdString(header.name);
    if (title_->text() != name) title_->setText(name);
    title_->setToolTip(name);
    const QString status = QString::fromStdString(statusText(header));
    if (status_->text() != status) status_->setText(status);
    status_->setToolTip(QString::fromStdString(header.detail));
    // The phase is otherwise told by the dot's colour alone when a detail is shown, so a screen
    // reader gets both, as in "Paused. 12:04".
    status_->setAccessibleName(QString::fromStdString(phaseWord(header.phase) + ". " + header.detail));
    dot_->setPixmap(SymbolImage::pixmap("circle.fill", 9, headerDotColour(header.phase)));
    finished_->setText(QString::fromStdString(finishedTitle.value_or(std::string())));
    // Both conditions are needed: a title that arrives before the saved phase keeps the button
    // hidden, and so does a saved meeting without a title.
    finished_->setVisible(finishedTitle.has_value() && header.phase == LiveMeetingPhase::saved);
    applyRecordingControls();
}

void LiveMeetingHeaderBar::applyRecordingControls() {
    const MeetingRecordingControls& controls = header_.controls;
    // Controls made for another session are not shown here, even while this meeting is capturing.
    const bool shown = capturing(header_.phase) && controls.sessionID == request_.sessionID && controls.stop.has_value();
    recordingControls_->setVisible(shown);
    // The buttons are brought up to date even while their holder is hidden, so they are right as
    // soon as it appears.
    if (controls.stop) {
        stop_->setEnabled(controls.stopEnabled);
        const QString tip = QString::fromUtf8(
            *controls.stop == MeetingRecordingControls::Stop::stopAndSave ? stopAndSaveTitle : cancelStartTitle);
        stop_->setToolTip(tip);
        stop_->setAccessibleName(tip);
    }
    // The title follows the stop action even when only the action changed.
    compactStopButton(stopCompact_);
    pause_->setVisible(controls.pause.has_value());
    if (controls.pause) {
        // The icon and tip name what a click will do, not the current state: Pause::pause shows
        // the pause symbol, the other value the play symbol and "Resume Recording".
        const bool pausing = *controls.pause == MeetingRecordingControls::Pause::pause;
        const QString tip = pausing ? QStringLiteral("Pause Recording") : QStringLiteral("Resume Recording");
        pause_->setIcon(SymbolImage::icon(pausing ? "pause.fill" : "play.fill", palette().color(QPalette::ButtonText)));
        pause_->setToolTip(tip);
        pause_->setAccessibleName(tip);
        pause_->setEnabled(controls.pauseEnabled);
    }
}

// The choice is remembered because apply() calls this again with stopCompact_ whenever the header
// changes, without knowing the width. With no stop action the text is empty at any width.
void LiveMeetingHeaderBar::compactStopButton(bool compact) {
    stopCompact_ = compact;
    const std::optional<MeetingRecordingControls::Stop>& stop = header_.controls.stop;
    QString title;
    if (!compact && stop) {
        title = QString::fromUtf8(*stop == MeetingRecordingControls::Stop::stopAndSave ? stopAndSaveTitle
                                                                                        : cancelStartTitle);
    }
    if (stop_->text() != title) stop_->setText(title);
}

// The tooltip and accessible name from the constructor stay, so the button still has a name when
// only the chevron is left.
void LiveMeetingHeaderBar::compactBackButton(bool compact) {
    backCompact_ = compact;
    const QString title = compact ? QString() : QString::fromUtf8(backTitle);
    if (back_->text() != title) back_->setText(title);
}

// The comparisons are strict: at 520 the back title is still shown. A width of 600 keeps the back
// title and reduces stop to its icon; 500 shortens both.
void LiveMeetingHeaderBar::fitWidth(int width) {
    compactBackButton(width < compactBackWidth);
    compactStopButton(width < compactStopWidth);
}

// The guards are repeated at the click, so the command comes from the header last applied. The bar
// does not flip pause to resume by itself.
void LiveMeetingHeaderBar::pauseOrResume() {
    const MeetingRecordingControls& controls = header_.controls;
    if (!controls.pause || !controls.pauseEnabled || !request_.onRecordingCommand) return;
    request_.onRecordingCommand(*controls.pause == MeetingRecordingControls::Pause::pause
                                    ? MeetingRecordingCommand::pause
                                    : MeetingRecordingCommand::resume);
}

// The same command is sent for either kind of stop; the kind only changes the words on the button.
void LiveMeetingHeaderBar::stopRecording() {
    const MeetingRecordingControls& controls = header_.controls;
    if (!controls.stop || !controls.stopEnabled || !request_.onRecordingCommand) return;
    request_.onRecordingCommand(MeetingRecordingCommand::stop);
}

}  // namespace auren
