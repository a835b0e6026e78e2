/*
 * Builds the review window's content column and keeps its toolbar, footer and notices in step with
 * the review session. makeContent creates the widgets and stores them in shared_ or in members;
 * refreshToolbar and refreshFooter later read the session's state and write it into them. Clicks
 * go the other way, through a weak pointer to the window, to the window's command objects or back
 * into this class. The assign menu and the notice rows are rebuilt only when their content differs
 * from what was last shown, so a refresh may run often.
 */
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
#include "AurenApp/Review/Window/ReviewWindowShared.hpp"
#include "AurenAppModel/Review/Window/ReviewSpeakersPaneMemory.hpp"
#include "AurenApp/Review/Window/ReviewSurface.hpp"
#include "AurenApp/Review/Window/ReviewWordCommands.hpp"
#include "AurenAppModel/Review/WordEdits/ReviewWordEditCoordinator.hpp"
#include "AurenMeeting/Workspace/Review/Choices/AssignMenu.hpp"
#include "AurenMeeting/Workspace/Review/Playback/ReviewPlaybackSpeed.hpp"

namespace auren {

// Keeps the message of each failed edit, in the same order; no failed edits give an empty list.
static std::vector<ReviewFooterText::UnsavedEdit> barsUnsavedEdits(const UnsavedWordEdits& unsaved) {
    std::vector<ReviewFooterText::UnsavedEdit> edits;
    for (const FailedWordEdit& edit : unsaved.edits) edits.push_back({edit.message});
    return edits;
}

// The desktop theme's icon wins; where the theme has none of that name, the style's standard icon
// stands in.
static QIcon barsIcon(const char* name, QStyle::StandardPixmap fallback) {
    return QIcon::fromTheme(QString::fromLatin1(name), QApplication::style()->standardIcon(fallback));
}

// A null toolTip leaves the button without one. The button has no parent yet, so the caller must
// put it into a row.
static QPushButton* barsButton(const char* title, const char* toolTip) {
    auto* button = new QPushButton(QString::fromUtf8(title));
    if (toolTip) button->setToolTip(QString::fromUtf8(toolTip));
    return button;
}

// The turns the list shows under the current interjection setting, or none before there is a
// projection. The uncertain-turn button and the footer's count both use it, so they follow the
// same setting.
static std::vector<ProjectedTurn> barsShownTurns(const ReviewSession::State& state) {
    if (!state.projection) return {};
    return state.showsShortInterjections ? state.projection->shownTurnsWithHidden : state.projection->shownTurns;
}

// Creates each widget before the step that uses it: the Speakers button before its menu, the learn
// box before wireLearnBox, and the panes' row before the speakers button is refreshed. The
// returned widget has no parent, so the caller takes it over. The window must already be held by a
// shared_ptr, or the weak pointer taken below is empty and the speakers button does nothing.
QWidget* ReviewBars::makeContent() {
    ReviewWindow& w = window_;
    shared_.nextUncertainButton = barsButton("Next Uncertain", "Select and play the next uncertain turn (Ctrl+')");
    assignPopUp_ = new QToolButton;
    assignPopUp_->setText(QStringLiteral("Assign to\u2026"));
    assignPopUp_->setPopupMode(QToolButton::InstantPopup);
    assignPopUp_->setToolTip(
        QStringLiteral("Give the selected turns to a speaker (or press 1\u20139 in the turn list)"));
    shared_.splitButton = barsButton("Split Turn", "Split the selected text in two where a new speaker starts");
    speakersPopUp_ = new QToolButton;
    speakersPopUp_->setText(QStringLiteral("Speakers"));
    speakersPopUp_->setPopupMode(QToolButton::InstantPopup);
    makeSpeakersMenu();
    shared_.searchField = new QLineEdit;
    shared_.searchField->setPlaceholderText(QStringLiteral("Search"));
    shared_.searchField->setClearButtonEnabled(true);
    shared_.searchField->setFixedWidth(160);
    shared_.exportPopUp = new QToolButton;
    shared_.exportPopUp->setText(QStringLiteral("Export"));
    shared_.exportPopUp->setPopupMode(QToolButton::InstantPopup);
    shared_.exportPopUp->setToolTip(QStringLiteral("Save or copy the transcript (Ctrl+Shift+E)"));
    shared_.screenTextButton = barsButton("Screen Text\u2026",
                                          "Read saved screen OCR and unverified vocabulary candidates; "
                                          "never adds words automatically");
    shared_.editButton = barsButton("Edit Words", editHelp);
    shared_.editButton->setCheckable(true);
    shared_.editButton->setIcon(barsIcon("document-edit", QStyle::SP_FileDialogDetailedView));
    speakersButton_ = barsButton("Hide Speakers", nullptr);
    speakersButton_->setIcon(barsIcon("view-split-left-right", QStyle::SP_FileDialogListView));
    // One line whatever the width: what does not fit waits behind the row's
    // overflow button, the search field always on the row.
    auto* toolbar = new OverflowRowView({{speakersButton_},
                                         {shared_.nextUncertainButton},
                                         {assignPopUp_},
                                         {shared_.splitButton},
                                         {speakersPopUp_},
                                         {shared_.editButton},
                                         {nullptr},
                                         {shared_.screenTextButton},
                                         {shared_.searchField, true},
                                         {shared_.exportPopUp}},
                                        8);

    // Both views are stored in shared_ because the refresh and focus code below reaches them
    // there; refreshToolbar uses the turn list without a null check.
    shared_.sidebar = new SpeakerSidebarView;
    shared_.turnList = new TurnListView;
    ReviewPanes& panes = w.panes();
    panes.setMinimumHeight(180);
    panes.setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    shared_.learnBox = new QCheckBox(QStringLiteral("Learn voices of people I name in this meeting"));
    shared_.learnBox->setToolTip(QString::fromUtf8(learnHelp));
    w.speakerCommands().wireLearnBox();
    auto* learnHelpButton = new HelpPopoverButton(learnHelp, "About learning voices");
    statusLabel_ = new QLabel;
    statusLabel_->setTextFormat(Qt::PlainText);
    statusLabel_->setForegroundRole(QPalette::PlaceholderText);
    QFont small = statusLabel_->font();
    // Scales the default font by 12/13, so 13 points become 12, and the status line stays in
    // proportion to the system's font size. addNotice uses the same ratio.
    small.setPointSizeF(small.pointSizeF() * 12 / 13);
    statusLabel_->setFont(small);
    statusLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* footer = new WrappingRowView({shared_.learnBox, learnHelpButton, statusLabel_}, 8, 8);

    // The notices get a widget and layout of their own, so refreshFooter can empty them without
    // touching the rest of the column.
    notices_ = new QWidget;
    noticesLayout_ = new QVBoxLayout(notices_);
    noticesLayout_->setContentsMargins(0, 0, 0, 0);
    noticesLayout_->setSpacing(4);

    shared_.announcement = new QLabel;
    // A zero size keeps the label out of sight while it remains part of the window.
    shared_.announcement->setFixedSize(0, 0);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);
    column->addWidget(toolbar);
    shared_.editBanner = new EditModeBanner;
    column->addWidget(shared_.editBanner);
    // The only row with a stretch factor: the panes take the spare height and the bars around them
    // keep theirs.
    column->addWidget(&panes, 1);
    column->addWidget(makePlaybackBar());
    column->addWidget(footer);
    column->addWidget(notices_);
    column->addWidget(shared_.announcement);
    // The button was made with the "Hide Speakers" title and no tool tip; this sets both to match
    // the pane, which may start hidden.
    refreshSpeakersButton();
    // A weak pointer, since a strong one held by a widget's connection could keep the window
    // alive. A click after the window is gone does nothing.
    const std::weak_ptr<ReviewWindow> weak = w.weak_from_this();
    QObject::connect(speakersButton_, &QPushButton::clicked, speakersButton_, [weak] {
        if (const auto self = weak.lock()) self->bars().toggleSpeakers();
    });
    return content;
}

// Fills the playback part of shared_ and wraps the controls in a row inside the framed bar. The
// controls get only their starting values here: no signal is connected in this method.
QWidget* ReviewBars::makePlaybackBar() {
    shared_.playButton = barsButton("Play", "Play or pause (Space)");
    shared_.playButton->setIcon(barsIcon("media-playback-start", QStyle::SP_MediaPlay));
    shared_.playButton->setAccessibleName(QStringLiteral("Play"));
    shared_.playButton->setMinimumWidth(96);
    shared_.timeLabel = new QLabel;
    shared_.timeLabel->setTextFormat(Qt::PlainText);
    QFont digits = shared_.timeLabel->font();
    // Digits of equal width keep the label from jittering as the time counts on. The style hint
    // lets Qt pick another monospaced font where no family of that name exists.
    digits.setStyleHint(QFont::Monospace);
    digits.setFamily(QStringLiteral("monospace"));
    shared_.timeLabel->setFont(digits);
    shared_.scrubber = new QSlider(Qt::Horizontal);
    // The slider counts in steps of a given scale rather than in seconds, so its range does not
    // depend on how long the meeting is.
    shared_.scrubber->setRange(0, ReviewPlaybackControls::scrubberScale);
    shared_.scrubber->setValue(0);
    // With tracking on, the value changes during a drag and not just when the handle is let go.
    shared_.scrubber->setTracking(true);
    shared_.scrubber->setFixedWidth(160);
    shared_.scrubber->setToolTip(QStringLiteral(
        "Drag to move through the meeting (\u2190 and \u2192 move 5 seconds, Ctrl+\u2190 and Ctrl+\u2192 a turn)"));
    shared_.scrubber->setAccessibleName(QStringLiteral("Playback position"));
    shared_.speedPopUp = new QComboBox;
    for (const double rate : ReviewPlaybackSpeed::rates) {
        // The rate travels as the item's data beside its title, so a reader can take the number
        // from there and need not parse the text.
        shared_.speedPopUp->addItem(QString::fromStdString(ReviewPlaybackSpeed::title(rate)), rate);
    }
    shared_.speedPopUp->setToolTip(QStringLiteral("Playback speed"));
    shared_.speedPopUp->setAccessibleName(QStringLiteral("Playback speed"));
    shared_.speakingLabel = new QLabel;
    // Names are the user's text: never read as markup.
    shared_.speakingLabel->setTextFormat(Qt::PlainText);
    shared_.speakingLabel->setAccessibleName(QStringLiteral("Speaking"));
    shared_.speakingLabel->setMinimumWidth(140);
    QFont medium = shared_.speakingLabel->font();
    medium.setWeight(QFont::Medium);
    shared_.speakingLabel->setFont(medium);
    auto* row = new WrappingRowView(
        {shared_.playButton, shared_.timeLabel, shared_.scrubber, shared_.speedPopUp, shared_.speakingLabel}, 12, 8);
    return new PlaybackBarView(row);
}

void ReviewBars::makeSpeakersMenu() {
    ReviewWindow& w = window_;
    // QToolButton does not take ownership of a menu, so the button is made its parent and deletes
    // it in the end.
    auto* menu = new QMenu(speakersPopUp_);
    w.speakerCommands().makeSpeakersMenu(*menu);
    speakersPopUp_->setMenu(menu);
}

// Turns the menu's items into comparable lines, one per item in order, so refreshToolbar can tell
// whether a rebuild is needed. A line holds the title and what choosing the item would do: an item
// titled "Anna" for speaker s1 gives "Anna", the separator character and "speaker s1". Two people
// with the same name still differ by their ID. Whatever rebuildAssignMenu comes to show or act on
// must be part of the line, or a change in it leaves the old menu in place.
std::vector<std::string> ReviewBars::assignSignature(const std::vector<AssignMenuItem>& items) {
    std::vector<std::string> lines;
    for (const AssignMenuItem& item : items) {
        if (item.kind == AssignMenuItem::Kind::separator) {
            // A separator's line has no '\x1f', so it cannot be mistaken for an item titled "-",
            // whose line goes on with the separator character and a kind.
            lines.emplace_back("-");
            continue;
        }
        // Later tests override earlier ones: an assignment beats a hint, and a hint beats section
        // or none.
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

// Builds a complete new menu and then swaps it in for the old one. Separators and sections only
// structure the menu; an item with an assignment passes it to the speaker commands when triggered.
void ReviewBars::rebuildAssignMenu(const std::vector<AssignMenuItem>& items) {
    ReviewWindow& w = window_;
    auto* menu = new QMenu(assignPopUp_);
    // A heading row that repeats the button's title; it has no handler, so choosing it changes
    // nothing.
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
        // An item without an assignment is shown but not connected. The check also guards the
        // handler below, which dereferences the choice.
        if (!item.assign) continue;
        // The handler keeps its own copy of the choice, because the list of items is a local of
        // refreshToolbar and is gone by the time of a click.
        QObject::connect(action, &QAction::triggered, menu, [weak, choice = item.assign] {
            if (const auto self = weak.lock()) self->speakerCommands().assignChosen(*choice);
        });
    }
    QMenu* old = assignPopUp_->menu();
    // The new menu is set before the old one is deleted, so the button never holds a menu that no
    // longer exists. Deleting the old one matters because it is a child of the button and would
    // otherwise pile up with each rebuild.
    assignPopUp_->setMenu(menu);
    delete old;
}

// Sets what can be pressed, checked and read in the toolbar, its menus and the learn box from one
// reading of the session's state. Nothing happens once the window's views are gone. Most widgets
// are tested for null, so a part that was not created is passed over.
void ReviewBars::refreshToolbar() {
    ReviewWindow& w = window_;
    if (!w.viewsAlive()) return;
    const ReviewSession::State& state = w.review()->state();
    const ReviewEditability editability = w.review()->editability();
    const bool editable = editability.isEditable();
    const std::vector<ProjectedTurn> shown = barsShownTurns(state);
    if (shared_.nextUncertainButton) {
        // Only turns on show count: an uncertain interjection that is hidden does not enable the
        // button.
        shared_.nextUncertainButton->setEnabled(
            std::any_of(shown.begin(), shown.end(), [](const ProjectedTurn& turn) { return turn.uncertain; }));
    }
    if (state.projection && assignPopUp_) {
        const std::vector<AssignMenuItem> items =
            AssignMenu::items(state.projection->speakers, editability.knownPeople(), "Unknown speaker");
        std::vector<std::string> signature = assignSignature(items);
        // An unchanged menu is left alone, so a refresh does not replace one the user may have
        // open. The second test covers the first run, when the button has no menu yet.
        if (signature != assignSignature_ || !assignPopUp_->menu()) {
            rebuildAssignMenu(items);
            assignSignature_ = std::move(signature);
        }
    }
    if (assignPopUp_) assignPopUp_->setEnabled(editable && !shared_.turnList->selectedTurnIDs().empty());
    if (shared_.splitButton) {
        const std::vector<ReviewParagraph> paragraphs = shared_.turnList->selectedParagraphs();
        // A split needs a word on either side, so the button wants exactly one selected paragraph
        // with at least two words in all its turns together. Turns of 1 and 3 words give 4 and
        // enable it; a single one-word turn does not.
        std::size_t words = 0;
        if (paragraphs.size() == 1) {
            const ReviewShownTurns shownTurns = w.review()->shown();
            for (const ProjectedTurn& turn : paragraphs.front().turns) words += shownTurns.words(turn).size();
        }
        shared_.splitButton->setEnabled(editable && paragraphs.size() == 1 && words > 1);
    }
    // Without loaded profiles, confirming all suggestions, merging voices and learning voices are
    // all disabled.
    const bool store = state.profiles.has_value();
    if (shared_.confirmAllItem) {
        const std::int64_t suggestions = w.review()->suggestions().suggestionCount();
        shared_.confirmAllItem->setEnabled(editable && suggestions >= 1 && store);
        // The count appears only when there is something to confirm: 0 gives the bare title, 3
        // gives "Confirm All Suggestions (3)".
        shared_.confirmAllItem->setText(suggestions < 1 ? QStringLiteral("Confirm All Suggestions")
                                                   : QStringLiteral("Confirm All Suggestions (%1)").arg(suggestions));
    }
    if (shared_.autoMergeItem) {
        shared_.autoMergeItem->setEnabled(store);
        shared_.autoMergeItem->setChecked(state.autoMergeVoices);
    }
    if (shared_.undoItem) shared_.undoItem->setEnabled(editable && editability.canUndo());
    const ReviewSuggestions suggestions = w.review()->suggestions();
    if (shared_.findMoreItem) shared_.findMoreItem->setEnabled(editable && suggestions.canFindMoreSpeakers());
    if (shared_.microphoneItem) {
        // Unlike the other items, which are only greyed out, this one disappears when there are no
        // microphone speakers to label.
        shared_.microphoneItem->setVisible(suggestions.canLabelMicrophoneSpeakers());
        shared_.microphoneItem->setEnabled(editable);
    }
    const std::optional<std::string> blocked = editability.wordEditingBlocked();
    const bool canEdit = editable && !blocked;
    if (shared_.editButton) {
        // Stays enabled while words are being edited, even if editing has become blocked
        // meanwhile, so the user can still press it to leave that mode.
        shared_.editButton->setEnabled(canEdit || shared_.turnList->editingWords());
        // A blocked button explains itself: the reason takes the place of the usual help.
        shared_.editButton->setToolTip(QString::fromStdString(blocked ? *blocked : std::string(editHelp)));
    }
    // The turn list gets the same answer as the button, so the two cannot disagree on whether
    // words may be edited.
    shared_.turnList->canEditWords = canEdit;
    if (shared_.learnBox) {
        shared_.learnBox->setEnabled(store && state.rememberVoices);
        // Learning depends on remembering: with learnVoices on but rememberVoices off, the box is
        // unchecked and disabled, and its tool tip switches to learnOffHelp.
        shared_.learnBox->setChecked(store && state.learnVoices && state.rememberVoices);
        shared_.learnBox->setToolTip(QString::fromUtf8(state.rememberVoices ? learnHelp : learnOffHelp));
    }
}

// Works in two independent parts. The status line needs a projection and keeps its old text
// without one; the notices are worked out either way, so problems show even before there are
// turns.
void ReviewBars::refreshFooter() {
    ReviewWindow& w = window_;
    const ReviewSession::State& state = w.review()->state();
    const ReviewEditability editability = w.review()->editability();
    if (statusLabel_ && state.projection) {
        const SpeakerProjection& projection = *state.projection;
        // Hidden interjections are all turns minus the shown ones: 40 turns with 34 shown give 6,
        // and 0 is reported while they are on show. The sizes are cast to signed before the
        // subtraction, as unsigned values would wrap round instead of going below zero.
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
            .voiceStatus = w.review()->suggestions().voiceStatus()};
        if (state.lastSavedAt) {
            // QDateTime counts in milliseconds since the epoch, hence the cast. The line then
            // shows the local time of day in the user's short format, without the date.
            const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(state.lastSavedAt->time_since_epoch());
            const QDateTime saved = QDateTime::fromMSecsSinceEpoch(since.count());
            status.savedAt = QLocale().toString(saved.time(), QLocale::ShortFormat).toStdString();
        }
        const QString line = QString::fromStdString(ReviewFooterText::statusLine(status));
        // Setting the text only when it differs spares the label a needless layout and repaint.
        if (statusLabel_->text() != line) statusLabel_->setText(line);
    }
    // Collects whatever may call for a notice from the session, the word edits, the player and
    // shared_. ReviewFooterText::notices alone turns these facts into texts, colours and buttons,
    // so a new kind of notice starts with a new fact here.
    ReviewFooterText::Facts facts{
        .pauseReason = editability.pauseReason(),
        .reloadProblem = state.reloadProblem,
        .problem = shared_.problem,
        .unsavedEdits = barsUnsavedEdits(w.wordEdits().unsaved()),
        .unsavedLines = w.wordEdits().unsaved().lines(),
        .notice = shared_.notice,
        .offeredTerm = shared_.offeredTerm,
        .runProblem = state.snapshot.runProblem,
        .transcriptChanged = state.snapshot.transcriptChanged,
        .editable = editability.isEditable(),
        .staleEdits = editability.staleEditCount(),
        .movedAsideExports = state.movedAsideExports,
        .exportProblem = w.review()->exports().problem,
        .voiceProblem = state.voiceProblem};
    if (const auto* failed = std::get_if<ReviewVoiceAnalysis::Failed>(&state.voiceAnalysis.value)) {
        // An empty description is left out, so there is no notice without text; the player's text
        // below is treated alike.
        if (!failed->description.empty()) facts.voiceAnalysisFailure = failed->description;
    }
    const ReviewPlayer::State& player = w.player().state();
    if (player.kind() == ReviewPlayer::State::Case::unavailable && !player.text().empty()) {
        facts.playerUnavailable = player.text();
    }
    const QPalette palette;
    const std::vector<ReviewWindow::Notice> notices = ReviewFooterText::notices(
        facts, {.orange = QColor(0xff, 0x95, 0x00),
                .red = QColor(0xff, 0x3b, 0x30),
                .secondary = palette.color(QPalette::PlaceholderText)});
    // Equal notices keep their rows, and with them the focus of a button in one. The layout is
    // tested before the list is stored, so notices worked out too early are not taken for shown
    // ones.
    if (notices == shownNotices_ || !noticesLayout_) return;
    shownNotices_ = notices;
    // takeAt only removes an entry, so both the row widget and its layout item have to be deleted
    // here. It returns null once the layout is empty, which ends the loop.
    while (QLayoutItem* item = noticesLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const ReviewWindow::Notice& notice : shownNotices_) addNotice(notice);
}

// Adds one row at the end of the notices: the wrapped text in the notice's colour, then up to two
// buttons.
void ReviewBars::addNotice(const ReviewWindow::Notice& notice) {
    ReviewWindow& w = window_;
    if (!noticesLayout_) return;
    auto* label = new QLabel(QString::fromStdString(notice.text));
    label->setWordWrap(true);
    // The text can carry messages and names from elsewhere; as plain text, a "<" in it is shown
    // and not read as markup.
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
        // A button needs both a title and an action: a second title without a second action adds
        // nothing.
        if (!title || !action) continue;
        auto* button = new QPushButton(QString::fromStdString(*title));
        button->setEnabled(notice.enabled);
        // The action's name is copied into the handler, since the pairs of this loop are gone
        // before any click. The button is the connection's context, so the connection ends when
        // its row is deleted.
        QObject::connect(button, &QPushButton::clicked, button, [weak, action = *action] {
            if (const auto self = weak.lock()) self->bars().noticeAction(action);
        });
        views.push_back(button);
    }
    noticesLayout_->addWidget(new WrappingRowView(views, 8, 4));
}

// Maps the action name a notice carries to the command that carries it out. The names must match
// those ReviewFooterText::notices puts into its notices; an unknown name is ignored without a
// message, so a new action needs a branch here too.
void ReviewBars::noticeAction(const std::string& action) {
    ReviewWindow& w = window_;
    if (action == "rereadLabels") {
        w.speakerCommands().rereadLabels();
    } else if (action == "labelAgain") {
        w.speakerCommands().labelAgain();
    } else if (action == "showStaleEdits") {
        w.speakerCommands().showStaleEdits();
    } else if (action == "editUnsavedAgain") {
        w.wordCommands().editUnsavedAgain();
    } else if (action == "dismissUnsaved") {
        w.wordCommands().dismissUnsaved();
    } else if (action == "addOfferedTerm") {
        w.wordCommands().addOfferedTerm();
    } else if (action == "dismissOfferedTerm") {
        w.wordCommands().dismissOfferedTerm();
    }
}

// Flips the speakers pane. If it is about to be hidden while the keyboard focus is in the sidebar,
// the focus goes to the turn list first, since Qt would otherwise move it on from a hidden widget
// by itself.
void ReviewBars::toggleSpeakers() {
    ReviewWindow& w = window_;
    ReviewPanes& panes = w.panes();
    if (!panes.speakersHidden() && shared_.turnList && shared_.sidebar &&
        isEditing(shared_.sidebar, QApplication::focusWidget())) {
        shared_.turnList->table().setFocus(Qt::OtherFocusReason);
    }
    panes.setSpeakersHidden(!panes.speakersHidden(), true);
}

// Follows a change of the pane's visibility. It repeats the focus check of toggleSpeakers, so the
// focus also leaves the sidebar when the pane was hidden in some other way; after toggleSpeakers
// the check simply finds nothing to move.
void ReviewBars::speakersHiddenChanged(bool hidden) {
    ReviewWindow& w = window_;
    if (hidden && shared_.turnList && shared_.sidebar && isEditing(shared_.sidebar, QApplication::focusWidget())) {
        shared_.turnList->table().setFocus(Qt::OtherFocusReason);
    }
    // The setting is stored with the session's ID, so it belongs to this review and not to all of
    // them.
    ReviewSpeakersPaneMemory(w.services().defaults).setHidden(hidden, w.sessionID());
    refreshSpeakersButton();
}

// Writes the title as the action a click would perform, not as the current state: a hidden pane
// gives "Show Speakers". Without the button or the panes it does nothing.
void ReviewBars::refreshSpeakersButton() {
    if (!speakersButton_ || !shared_.panes) return;
    const bool hidden = shared_.panes->speakersHidden();
    const QString title = hidden ? QStringLiteral("Show Speakers") : QStringLiteral("Hide Speakers");
    if (speakersButton_->text() != title) speakersButton_->setText(title);
    speakersButton_->setToolTip(
        (hidden ? QStringLiteral("Show the speakers pane")
                : QStringLiteral("Hide the speakers pane; name speakers from each row's speaker pop-up meanwhile")) +
        QStringLiteral(" (Ctrl+Alt+S)"));
}

// The new value is worked out first, then given to the session and saved in the defaults; the
// refresh comes last so that it already sees the changed state.
void ReviewBars::toggleShortInterjections() {
    ReviewWindow& w = window_;
    const bool shows = !w.review()->state().showsShortInterjections;
    w.review()->setShowsShortInterjections(shows);
    w.services().defaults.set("reviewShowsShortInterjections", shows);
    w.refresh();
}

// Brings one menu item up to date and returns whether it is enabled. The object name decides which
// item it is. An item with any other name ends up enabled, even if it was disabled before, so
// items managed elsewhere must not be passed in.
bool ReviewBars::validateMenuItem(QAction& item) {
    ReviewWindow& w = window_;
    const QString name = item.objectName();
    bool enabled = true;
    if (name == QLatin1String(toggleSpeakersAction)) {
        item.setText(w.panes().speakersHidden() ? QStringLiteral("Show Speakers") : QStringLiteral("Hide Speakers"));
    } else if (name == QLatin1String(toggleShortInterjectionsAction)) {
        item.setCheckable(true);
        item.setChecked(w.review()->state().showsShortInterjections);
    } else if (name == QLatin1String(restoreDeletedWordsAction)) {
        const ReviewEditability editability = w.review()->editability();
        // Restoring needs an editable review, no block on word editing and at least one deleted
        // word.
        enabled = editability.isEditable() && !editability.wordEditingBlocked() &&
                  !w.review()->wordEdits().deletedWords().empty();
    }
    item.setEnabled(enabled);
    return enabled;
}

// Has the menu's named actions validated each time it is about to open, so their titles and checks
// need no upkeep in between. Only the menu's own actions are visited, not those inside its
// submenus.
void ReviewBars::validateOnShow(QMenu& menu) {
    const std::weak_ptr<ReviewWindow> weak = window_.weak_from_this();
    // The menu is also the connection's context, so the handler cannot run after the menu is gone
    // and the captured pointer stays valid.
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, [weak, menu = &menu] {
        const auto self = weak.lock();
        if (!self) return;
        for (QAction* action : menu->actions()) {
            // Actions without an object name are skipped, because validateMenuItem would enable
            // them regardless of their state.
            if (!action->isSeparator() && !action->objectName().isEmpty()) self->bars().validateMenuItem(*action);
        }
    });
}

// Whether the focus is on the view or somewhere inside it. The equality test is needed because a
// widget is not its own ancestor. The focus is null while no widget of the application has it,
// which counts as not editing.
bool ReviewBars::isEditing(const QWidget* view, const QWidget* focus) {
    if (!view || !focus) return false;
    return view == focus || view->isAncestorOf(focus);
}

// Borrowed, as are the widgets returned below: the notices are part of the content's widget tree
// and go away with it.
QWidget* ReviewBars::notices() const { return notices_; }
QPushButton* ReviewBars::nextUncertainButton() const { return shared_.nextUncertainButton; }
QToolButton* ReviewBars::assignPopUp() const { return assignPopUp_; }
QPushButton* ReviewBars::splitButton() const { return shared_.splitButton; }
QPushButton* ReviewBars::editButton() const { return shared_.editButton; }
QCheckBox* ReviewBars::learnBox() const { return shared_.learnBox; }
QPushButton* ReviewBars::speakersButton() const { return speakersButton_; }
// This item and the four other menu items below may be null: refreshToolbar tests each before use,
// and a caller needs the same care.
QAction* ReviewBars::confirmAllItem() const { return shared_.confirmAllItem; }
QAction* ReviewBars::autoMergeItem() const { return shared_.autoMergeItem; }
QAction* ReviewBars::undoItem() const { return shared_.undoItem; }
QAction* ReviewBars::findMoreItem() const { return shared_.findMoreItem; }
QAction* ReviewBars::microphoneItem() const { return shared_.microphoneItem; }
QToolButton* ReviewBars::speakersPopUp() const { return speakersPopUp_; }
QToolButton* ReviewBars::exportPopUp() const { return shared_.exportPopUp; }

}  // namespace auren
