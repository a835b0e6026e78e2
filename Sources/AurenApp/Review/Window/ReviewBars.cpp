#include "AurenApp/Review/Window/ReviewBars.hpp"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <numeric>
#include <variant>

#include "AurenApp/MainWindow/Widgets/HelpPopoverButton.hpp"
#include "AurenApp/MainWindow/Widgets/OverflowRowView.hpp"
#include "AurenApp/MainWindow/Widgets/WrappingRowView.hpp"
#include "AurenApp/Review/Speakers/SpeakerSidebarView.hpp"
#include "AurenApp/Review/TurnList/TurnListView.hpp"
#include "AurenApp/Review/Window/EditModeBanner.hpp"
#include "AurenApp/Review/Window/PlaybackBarView.hpp"
#include "AurenApp/Review/Window/ReviewFooterText.hpp"
#include "AurenApp/Review/Window/ReviewPanes.hpp"
#include "AurenApp/Review/Window/ReviewPlaybackControls.hpp"
#include "AurenApp/Review/Window/ReviewSpeakerCommands.hpp"
#include "AurenAppModel/Review/Window/ReviewSpeakersPaneMemory.hpp"
#include "AurenApp/Review/Window/ReviewSurface.hpp"
#include "AurenApp/Review/Window/ReviewWordCommands.hpp"
#include "AurenAppModel/Review/WordEdits/ReviewWordEditCoordinator.hpp"
#include "AurenMeeting/Workspace/Review/Choices/AssignMenu.hpp"
#include "AurenMeeting/Workspace/Review/ReviewPlaybackSpeed.hpp"

namespace auren {

static std::vector<ReviewFooterText::UnsavedEdit> barsUnsavedEdits(const UnsavedWordEdits& unsaved) {
    std::vector<ReviewFooterText::UnsavedEdit> edits;
    for (const FailedWordEdit& edit : unsaved.edits) edits.push_back({edit.message});
    return edits;
}

static QIcon barsIcon(const char* name, QStyle::StandardPixmap fallback) {
    return QIcon::fromTheme(QString::fromLatin1(name), QApplication::style()->standardIcon(fallback));
}

static QPushButton* barsButton(const char* title, const char* toolTip) {
    auto* button = new QPushButton(QString::fromUtf8(title));
    if (toolTip) button->setToolTip(QString::fromUtf8(toolTip));
    return button;
}

static std::vector<ProjectedTurn> barsShownTurns(const ReviewSession::State& state) {
    if (!state.projection) return {};
    return state.showsShortInterjections ? state.projection->shownTurnsWithHidden : state.projection->shownTurns;
}

QWidget* ReviewBars::makeContent() {
    ReviewWindow& w = window_;
    w.nextUncertainButton_ = barsButton("Next Uncertain", "Select and play the next uncertain turn (Ctrl+')");
    w.assignPopUp_ = new QToolButton;
    w.assignPopUp_->setText(QStringLiteral("Assign to\u2026"));
    w.assignPopUp_->setPopupMode(QToolButton::InstantPopup);
    w.assignPopUp_->setToolTip(QStringLiteral("Give the selected turns to a speaker (or press 1\u20139 in the turn list)"));
    w.splitButton_ = barsButton("Split Turn", "Split the selected text in two where a new speaker starts");
    w.speakersPopUp_ = new QToolButton;
    w.speakersPopUp_->setText(QStringLiteral("Speakers"));
    w.speakersPopUp_->setPopupMode(QToolButton::InstantPopup);
    makeSpeakersMenu();
    w.searchField_ = new QLineEdit;
    w.searchField_->setPlaceholderText(QStringLiteral("Search"));
    w.searchField_->setClearButtonEnabled(true);
    w.searchField_->setFixedWidth(160);
    w.exportPopUp_ = new QToolButton;
    w.exportPopUp_->setText(QStringLiteral("Export"));
    w.exportPopUp_->setPopupMode(QToolButton::InstantPopup);
    w.exportPopUp_->setToolTip(QStringLiteral("Save or copy the transcript (Ctrl+Shift+E)"));
    w.screenTextButton_ = barsButton("Screen Text\u2026", "Read saved screen OCR and unverified vocabulary candidates; "
                                                          "never adds words automatically");
    w.editButton_ = barsButton("Edit Words", editHelp);
    w.editButton_->setCheckable(true);
    w.editButton_->setIcon(barsIcon("document-edit", QStyle::SP_FileDialogDetailedView));
    w.speakersButton_ = barsButton("Hide Speakers", nullptr);
    w.speakersButton_->setIcon(barsIcon("view-split-left-right", QStyle::SP_FileDialogListView));
    // One line whatever the width: what does not fit waits behind the row's
    // overflow button, the search field always on the row.
    auto* toolbar = new OverflowRowView({{w.speakersButton_},
                                         {w.nextUncertainButton_},
                                         {w.assignPopUp_},
                                         {w.splitButton_},
                                         {w.speakersPopUp_},
                                         {w.editButton_},
                                         {nullptr},
                                         {w.screenTextButton_},
                                         {w.searchField_, true},
                                         {w.exportPopUp_}},
                                        8);

    w.sidebar_ = new SpeakerSidebarView;
    w.turnList_ = new TurnListView;
    ReviewPanes& panes = w.panes();
    panes.setMinimumHeight(180);
    panes.setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    w.learnBox_ = new QCheckBox(QStringLiteral("Learn voices of people I name in this meeting"));
    w.learnBox_->setToolTip(QString::fromUtf8(learnHelp));
    ReviewSpeakerCommands(w).wireLearnBox();
    auto* learnHelpButton = new HelpPopoverButton(learnHelp, "About learning voices");
    w.statusLabel_ = new QLabel;
    w.statusLabel_->setTextFormat(Qt::PlainText);
    w.statusLabel_->setForegroundRole(QPalette::PlaceholderText);
    QFont small = w.statusLabel_->font();
    small.setPointSizeF(small.pointSizeF() * 12 / 13);
    w.statusLabel_->setFont(small);
    w.statusLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* footer = new WrappingRowView({w.learnBox_, learnHelpButton, w.statusLabel_}, 8, 8);

    w.notices_ = new QWidget;
    w.noticesLayout_ = new QVBoxLayout(w.notices_);
    w.noticesLayout_->setContentsMargins(0, 0, 0, 0);
    w.noticesLayout_->setSpacing(4);

    w.announcement_ = new QLabel;
    w.announcement_->setFixedSize(0, 0);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);
    column->addWidget(toolbar);
    w.editBanner_ = new EditModeBanner;
    column->addWidget(w.editBanner_);
    column->addWidget(&panes, 1);
    column->addWidget(makePlaybackBar());
    column->addWidget(footer);
    column->addWidget(w.notices_);
    column->addWidget(w.announcement_);
    refreshSpeakersButton();
    const std::weak_ptr<ReviewWindow> weak = w.weak_from_this();
    QObject::connect(w.speakersButton_, &QPushButton::clicked, w.speakersButton_, [weak] {
        if (const auto self = weak.lock()) ReviewBars(*self).toggleSpeakers();
    });
    return content;
}

QWidget* ReviewBars::makePlaybackBar() {
    ReviewWindow& w = window_;
    w.playButton_ = barsButton("Play", "Play or pause (Space)");
    w.playButton_->setIcon(barsIcon("media-playback-start", QStyle::SP_MediaPlay));
    w.playButton_->setAccessibleName(QStringLiteral("Play"));
    w.playButton_->setMinimumWidth(96);
    w.timeLabel_ = new QLabel;
    w.timeLabel_->setTextFormat(Qt::PlainText);
    QFont digits = w.timeLabel_->font();
    digits.setStyleHint(QFont::Monospace);
    digits.setFamily(QStringLiteral("monospace"));
    w.timeLabel_->setFont(digits);
    w.scrubber_ = new QSlider(Qt::Horizontal);
    w.scrubber_->setRange(0, ReviewPlaybackControls::scrubberScale);
    w.scrubber_->setValue(0);
    w.scrubber_->setTracking(true);
    w.scrubber_->setFixedWidth(160);
    w.scrubber_->setToolTip(QStringLiteral(
        "Drag to move through the meeting (\u2190 and \u2192 move 5 seconds, Ctrl+\u2190 and Ctrl+\u2192 a turn)"));
    w.scrubber_->setAccessibleName(QStringLiteral("Playback position"));
    w.speedPopUp_ = new QComboBox;
    for (const double rate : ReviewPlaybackSpeed::rates) {
        w.speedPopUp_->addItem(QString::fromStdString(ReviewPlaybackSpeed::title(rate)), rate);
    }
    w.speedPopUp_->setToolTip(QStringLiteral("Playback speed"));
    w.speedPopUp_->setAccessibleName(QStringLiteral("Playback speed"));
    w.speakingLabel_ = new QLabel;
    // Names are the user's text: never read as markup.
    w.speakingLabel_->setTextFormat(Qt::PlainText);
    w.speakingLabel_->setAccessibleName(QStringLiteral("Speaking"));
    w.speakingLabel_->setMinimumWidth(140);
    QFont medium = w.speakingLabel_->font();
    medium.setWeight(QFont::Medium);
    w.speakingLabel_->setFont(medium);
    auto* row = new WrappingRowView({w.playButton_, w.timeLabel_, w.scrubber_, w.speedPopUp_, w.speakingLabel_}, 12, 8);
    return new PlaybackBarView(row);
}

void ReviewBars::makeSpeakersMenu() {
    ReviewWindow& w = window_;
    auto* menu = new QMenu(w.speakersPopUp_);
    ReviewSpeakerCommands(w).makeSpeakersMenu(*menu);
    w.speakersPopUp_->setMenu(menu);
}

std::vector<std::string> ReviewBars::assignSignature(const std::vector<AssignMenuItem>& items) {
    std::vector<std::string> lines;
    for (const AssignMenuItem& item : items) {
        if (item.kind == AssignMenuItem::Kind::separator) {
            lines.emplace_back("-");
            continue;
        }
        std::string kind = item.kind == AssignMenuItem::Kind::section ? "section" : "none";
        if (item.hint) kind = "hint";
        if (item.assign) {
            if (std::holds_alternative<AssignChoice::NewSpeaker>(item.assign->kind)) {
                kind = "new speaker";
            } else {
                const ReviewAssignTarget& target = std::get<ReviewAssignTarget>(item.assign->kind);
                if (const auto* speaker = std::get_if<ReviewAssignTarget::Speaker>(&target.value)) {
                    kind = "speaker " + speaker->speakerID;
                } else if (const auto* person = std::get_if<ReviewAssignTarget::Person>(&target.value)) {
                    kind = "person " + person->profileID;
                } else if (std::holds_alternative<ReviewAssignTarget::Unknown>(target.value)) {
                    kind = "unknown";
                } else {
                    kind = "new speaker";
                }
            }
        }
        lines.push_back(item.title + '\x1f' + kind);
    }
    return lines;
}

void ReviewBars::rebuildAssignMenu(const std::vector<AssignMenuItem>& items) {
    ReviewWindow& w = window_;
    auto* menu = new QMenu(w.assignPopUp_);
    menu->addAction(QStringLiteral("Assign to\u2026"));
    const std::weak_ptr<ReviewWindow> weak = w.weak_from_this();
    for (const AssignMenuItem& item : items) {
        if (item.kind == AssignMenuItem::Kind::separator) {
            menu->addSeparator();
            continue;
        }
        if (item.kind == AssignMenuItem::Kind::section) {
            menu->addSection(QString::fromStdString(item.title));
            continue;
        }
        QAction* action = menu->addAction(QString::fromStdString(item.title));
        if (!item.assign) continue;
        QObject::connect(action, &QAction::triggered, menu, [weak, choice = item.assign] {
            if (const auto self = weak.lock()) ReviewSpeakerCommands(*self).assignChosen(*choice);
        });
    }
    QMenu* old = w.assignPopUp_->menu();
    w.assignPopUp_->setMenu(menu);
    delete old;
}

void ReviewBars::refreshToolbar() {
    ReviewWindow& w = window_;
    if (!w.viewsAlive()) return;
    const ReviewSession::State& state = w.review_->state();
    const ReviewEditability editability = w.review_->editability();
    const bool editable = editability.isEditable();
    const std::vector<ProjectedTurn> shown = barsShownTurns(state);
    if (w.nextUncertainButton_) {
        w.nextUncertainButton_->setEnabled(
            std::any_of(shown.begin(), shown.end(), [](const ProjectedTurn& turn) { return turn.uncertain; }));
    }
    if (state.projection && w.assignPopUp_) {
        const std::vector<AssignMenuItem> items =
            AssignMenu::items(state.projection->speakers, editability.knownPeople(), "Unknown speaker");
        std::vector<std::string> signature = assignSignature(items);
        if (signature != w.assignSignature_ || !w.assignPopUp_->menu()) {
            rebuildAssignMenu(items);
            w.assignSignature_ = std::move(signature);
        }
    }
    if (w.assignPopUp_) w.assignPopUp_->setEnabled(editable && !w.turnList_->selectedTurnIDs().empty());
    if (w.splitButton_) {
        const std::vector<ReviewParagraph> paragraphs = w.turnList_->selectedParagraphs();
        std::size_t words = 0;
        if (paragraphs.size() == 1) {
            const ReviewShownTurns shownTurns = w.review_->shown();
            for (const ProjectedTurn& turn : paragraphs.front().turns) words += shownTurns.words(turn).size();
        }
        w.splitButton_->setEnabled(editable && paragraphs.size() == 1 && words > 1);
    }
    const bool store = state.profiles.has_value();
    if (w.confirmAllItem_) {
        const std::int64_t suggestions = w.review_->suggestions().suggestionCount();
        w.confirmAllItem_->setEnabled(editable && suggestions >= 1 && store);
        w.confirmAllItem_->setText(suggestions < 1 ? QStringLiteral("Confirm All Suggestions")
                                                   : QStringLiteral("Confirm All Suggestions (%1)").arg(suggestions));
    }
    if (w.autoMergeItem_) {
        w.autoMergeItem_->setEnabled(store);
        w.autoMergeItem_->setChecked(state.autoMergeVoices);
    }
    if (w.undoItem_) w.undoItem_->setEnabled(editable && editability.canUndo());
    const ReviewSuggestions suggestions = w.review_->suggestions();
    if (w.findMoreItem_) w.findMoreItem_->setEnabled(editable && suggestions.canFindMoreSpeakers());
    if (w.microphoneItem_) {
        w.microphoneItem_->setVisible(suggestions.canLabelMicrophoneSpeakers());
        w.microphoneItem_->setEnabled(editable);
    }
    const std::optional<std::string> blocked = editability.wordEditingBlocked();
    const bool canEdit = editable && !blocked;
    if (w.editButton_) {
        w.editButton_->setEnabled(canEdit || w.turnList_->editingWords());
        w.editButton_->setToolTip(QString::fromStdString(blocked ? *blocked : std::string(editHelp)));
    }
    w.turnList_->canEditWords = canEdit;
    if (w.learnBox_) {
        w.learnBox_->setEnabled(store && state.rememberVoices);
        w.learnBox_->setChecked(store && state.learnVoices && state.rememberVoices);
        w.learnBox_->setToolTip(QString::fromUtf8(state.rememberVoices ? learnHelp : learnOffHelp));
    }
}

void ReviewBars::refreshFooter() {
    ReviewWindow& w = window_;
    const ReviewSession::State& state = w.review_->state();
    const ReviewEditability editability = w.review_->editability();
    if (w.statusLabel_ && state.projection) {
        const SpeakerProjection& projection = *state.projection;
        ReviewFooterText::Status status{
            .speakers = static_cast<std::int64_t>(projection.speakers.size()),
            .shownTurns = static_cast<std::int64_t>(barsShownTurns(state).size()),
            .hiddenInterjections =
                state.showsShortInterjections
                    ? 0
                    : static_cast<std::int64_t>(projection.turns.size()) -
                          static_cast<std::int64_t>(projection.shownTurns.size()),
            .changes = editability.changeCount(),
            .activity = state.activity,
            .voiceStatus = w.review_->suggestions().voiceStatus()};
        if (state.lastSavedAt) {
            const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(state.lastSavedAt->time_since_epoch());
            const QDateTime saved = QDateTime::fromMSecsSinceEpoch(since.count());
            status.savedAt = QLocale().toString(saved.time(), QLocale::ShortFormat).toStdString();
        }
        const QString line = QString::fromStdString(ReviewFooterText::statusLine(status));
        if (w.statusLabel_->text() != line) w.statusLabel_->setText(line);
    }
    ReviewFooterText::Facts facts{
        .pauseReason = editability.pauseReason(),
        .reloadProblem = state.reloadProblem,
        .problem = w.problem_,
        .unsavedEdits = barsUnsavedEdits(w.wordEdits().unsaved()),
        .unsavedLines = w.wordEdits().unsaved().lines(),
        .notice = w.notice_,
        .offeredTerm = w.offeredTerm_,
        .runProblem = state.snapshot.runProblem,
        .transcriptChanged = state.snapshot.transcriptChanged,
        .editable = editability.isEditable(),
        .staleEdits = editability.staleEditCount(),
        .movedAsideExports = state.movedAsideExports,
        .exportProblem = w.review_->exports().problem,
        .voiceProblem = state.voiceProblem};
    if (const auto* failed = std::get_if<ReviewVoiceAnalysis::Failed>(&state.voiceAnalysis.value)) {
        if (!failed->description.empty()) facts.voiceAnalysisFailure = failed->description;
    }
    const ReviewPlayer::State& player = w.player_->state();
    if (player.kind() == ReviewPlayer::State::Case::unavailable && !player.text().empty()) {
        facts.playerUnavailable = player.text();
    }
    const QPalette palette;
    const std::vector<ReviewWindow::Notice> notices = ReviewFooterText::notices(
        facts, {.orange = QColor(0xff, 0x95, 0x00),
                .red = QColor(0xff, 0x3b, 0x30),
                .secondary = palette.color(QPalette::PlaceholderText)});
    if (notices == w.shownNotices_ || !w.noticesLayout_) return;
    w.shownNotices_ = notices;
    while (QLayoutItem* item = w.noticesLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const ReviewWindow::Notice& notice : w.shownNotices_) addNotice(notice);
}

void ReviewBars::addNotice(const ReviewWindow::Notice& notice) {
    ReviewWindow& w = window_;
    if (!w.noticesLayout_) return;
    auto* label = new QLabel(QString::fromStdString(notice.text));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, notice.color);
    label->setPalette(palette);
    QFont small = label->font();
    small.setPointSizeF(small.pointSizeF() * 12 / 13);
    label->setFont(small);
    std::vector<QWidget*> views{label};
    const std::weak_ptr<ReviewWindow> weak = w.weak_from_this();
    for (const auto& [title, action] : {std::pair(notice.button, notice.action),
                                        std::pair(notice.secondButton, notice.secondAction)}) {
        if (!title || !action) continue;
        auto* button = new QPushButton(QString::fromStdString(*title));
        button->setEnabled(notice.enabled);
        QObject::connect(button, &QPushButton::clicked, button, [weak, action = *action] {
            if (const auto self = weak.lock()) ReviewBars(*self).noticeAction(action);
        });
        views.push_back(button);
    }
    w.noticesLayout_->addWidget(new WrappingRowView(views, 8, 4));
}

void ReviewBars::noticeAction(const std::string& action) {
    ReviewWindow& w = window_;
    if (action == "rereadLabels") {
        ReviewSpeakerCommands(w).rereadLabels();
    } else if (action == "labelAgain") {
        ReviewSpeakerCommands(w).labelAgain();
    } else if (action == "showStaleEdits") {
        ReviewSpeakerCommands(w).showStaleEdits();
    } else if (action == "editUnsavedAgain") {
        ReviewWordCommands(w).editUnsavedAgain();
    } else if (action == "dismissUnsaved") {
        ReviewWordCommands(w).dismissUnsaved();
    } else if (action == "addOfferedTerm") {
        ReviewWordCommands(w).addOfferedTerm();
    } else if (action == "dismissOfferedTerm") {
        ReviewWordCommands(w).dismissOfferedTerm();
    }
}

void ReviewBars::toggleSpeakers() {
    ReviewWindow& w = window_;
    ReviewPanes& panes = w.panes();
    if (!panes.speakersHidden() && w.turnList_ && w.sidebar_ && isEditing(w.sidebar_, QApplication::focusWidget())) {
        w.turnList_->table().setFocus(Qt::OtherFocusReason);
    }
    panes.setSpeakersHidden(!panes.speakersHidden(), true);
}

void ReviewBars::speakersHiddenChanged(bool hidden) {
    ReviewWindow& w = window_;
    if (hidden && w.turnList_ && w.sidebar_ && isEditing(w.sidebar_, QApplication::focusWidget())) {
        w.turnList_->table().setFocus(Qt::OtherFocusReason);
    }
    ReviewSpeakersPaneMemory(w.services_.defaults).setHidden(hidden, w.sessionID_);
    refreshSpeakersButton();
}

void ReviewBars::refreshSpeakersButton() {
    ReviewWindow& w = window_;
    if (!w.speakersButton_ || !w.panes_) return;
    const bool hidden = w.panes_->speakersHidden();
    const QString title = hidden ? QStringLiteral("Show Speakers") : QStringLiteral("Hide Speakers");
    if (w.speakersButton_->text() != title) w.speakersButton_->setText(title);
    w.speakersButton_->setToolTip(
        (hidden ? QStringLiteral("Show the speakers pane")
                : QStringLiteral("Hide the speakers pane; name speakers from each row's speaker pop-up meanwhile")) +
        QStringLiteral(" (Ctrl+Alt+S)"));
}

void ReviewBars::toggleShortInterjections() {
    ReviewWindow& w = window_;
    const bool shows = !w.review_->state().showsShortInterjections;
    w.review_->setShowsShortInterjections(shows);
    w.services_.defaults.set("reviewShowsShortInterjections", shows);
    w.refresh();
}

bool ReviewBars::validateMenuItem(QAction& item) {
    ReviewWindow& w = window_;
    const QString name = item.objectName();
    bool enabled = true;
    if (name == QLatin1String(toggleSpeakersAction)) {
        item.setText(w.panes().speakersHidden() ? QStringLiteral("Show Speakers") : QStringLiteral("Hide Speakers"));
    } else if (name == QLatin1String(toggleShortInterjectionsAction)) {
        item.setCheckable(true);
        item.setChecked(w.review_->state().showsShortInterjections);
    } else if (name == QLatin1String(restoreDeletedWordsAction)) {
        const ReviewEditability editability = w.review_->editability();
        enabled = editability.isEditable() && !editability.wordEditingBlocked() &&
                  !w.review_->wordEdits().deletedWords().empty();
    }
    item.setEnabled(enabled);
    return enabled;
}

void ReviewBars::validateOnShow(QMenu& menu) {
    const std::weak_ptr<ReviewWindow> weak = window_.weak_from_this();
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, [weak, menu = &menu] {
        const auto self = weak.lock();
        if (!self) return;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator() && !action->objectName().isEmpty()) ReviewBars(*self).validateMenuItem(*action);
        }
    });
}

bool ReviewBars::isEditing(const QWidget* view, const QWidget* focus) {
    if (!view || !focus) return false;
    return view == focus || view->isAncestorOf(focus);
}

QWidget* ReviewBars::notices() const { return window_.notices_; }
QPushButton* ReviewBars::nextUncertainButton() const { return window_.nextUncertainButton_; }
QToolButton* ReviewBars::assignPopUp() const { return window_.assignPopUp_; }
QPushButton* ReviewBars::splitButton() const { return window_.splitButton_; }
QPushButton* ReviewBars::editButton() const { return window_.editButton_; }
QCheckBox* ReviewBars::learnBox() const { return window_.learnBox_; }
QPushButton* ReviewBars::speakersButton() const { return window_.speakersButton_; }
QAction* ReviewBars::confirmAllItem() const { return window_.confirmAllItem_; }
QAction* ReviewBars::autoMergeItem() const { return window_.autoMergeItem_; }
QAction* ReviewBars::undoItem() const { return window_.undoItem_; }
QAction* ReviewBars::findMoreItem() const { return window_.findMoreItem_; }
QAction* ReviewBars::microphoneItem() const { return window_.microphoneItem_; }
QToolButton* ReviewBars::speakersPopUp() const { return window_.speakersPopUp_; }

}  // namespace auren
