/*
 * Opens a meeting's review, builds its window over one loaded session, and handles showing it,
 * losing and regaining focus, and stepping aside for maintenance. Opening awaits the session and
 * the title; make() then constructs the object and wires it in a second step, since the weak
 * pointers given to callbacks exist only once a shared_ptr owns it. Key, close, session and player
 * callbacks lock such a pointer and forward to a part of the window or to a refresh. The parts and
 * this class share one record of views and display state, reached through shared_.
 */
#include "AurenApp/Review/Window/ReviewWindow.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <utility>

#include "AurenApp/Review/Speakers/SpeakerSidebarView.hpp"
#include "AurenApp/Review/TurnList/TurnListView.hpp"
#include "AurenApp/Review/TurnList/TurnWordEditor.hpp"
#include "AurenApp/Review/Window/ReviewBars.hpp"
#include "AurenApp/Review/Window/ReviewClosing.hpp"
#include "AurenApp/Review/Window/ReviewJoins.hpp"
#include "AurenApp/Review/Window/ReviewKeyWindow.hpp"
#include "AurenApp/Review/Window/ReviewKeys.hpp"
#include "AurenApp/Review/Window/ReviewPanes.hpp"
#include "AurenApp/Review/Window/ReviewPlaybackControls.hpp"
#include "AurenApp/Review/Window/ReviewScreenText.hpp"
#include "AurenApp/Review/Window/ReviewSpeakerCommands.hpp"
#include "AurenApp/Review/Window/ReviewSurface.hpp"
#include "AurenApp/Review/Window/ReviewWindowShared.hpp"
#include "AurenApp/Review/Window/ReviewWindowWordEditHost.hpp"
#include "AurenApp/Review/Window/ReviewWordCommands.hpp"
#include "AurenAppModel/Review/Window/ReviewSpeakersPaneMemory.hpp"
#include "AurenAppModel/Review/WordEdits/OpenWordField.hpp"
#include "AurenAppModel/Review/WordEdits/ReviewWordEditCoordinator.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingNaming.hpp"
#include "AurenMeeting/Workspace/Review/Playback/ReviewPlaybackSpeed.hpp"

namespace auren {

// The suffix is added for display only: a meeting called "Standup" shows as "Standup — Review",
// while meetingTitle_ stays bare.
static QString reviewWindowTitle(const std::string& meetingTitle) {
    return QString::fromStdString(meetingTitle + ReviewWindow::titleSuffix);
}

// `opening` is taken by value, so the coroutine owns it across both awaits. The session's services
// get copies of its fields, because the title step and make() still read from it; only the last
// line moves parts of it out.
Task<std::shared_ptr<ReviewWindow>> ReviewWindow::open(ReviewWindowOpening opening) {
    ReviewSession::Opening made{
        .services = {.main = opening.main,
                     .engine = opening.engine,
                     .timer = opening.timer,
                     .session = opening.session,
                     .profiles = SpeakerProfileStore(opening.peopleFolder, opening.window.env.get()),
                     .maintenance = opening.maintenance,
                     .baseExtractor = nullptr,
                     .exportDelay = std::chrono::seconds(2),
                     .analyseVoices = true,
                     .sampleDelay = std::chrono::milliseconds(1500),
                     .pendingVoices = PendingVoiceSamples{opening.window.defaults},
                     .env = opening.window.env}};
    std::shared_ptr<ReviewSession> review = co_await ReviewSession::open(std::move(made));
    const UserDefaults& defaults = opening.window.defaults;
    // A toggle never stored reads as false. Both are set before make(), so the first refresh
    // already picks the right list of turns.
    review->setAutoMergeVoices(defaults.boolean("reviewAutoMergeVoices").value_or(false));
    review->setShowsShortInterjections(defaults.boolean("reviewShowsShortInterjections").value_or(false));
    std::function<std::optional<std::string>(const std::filesystem::path&)> readTitle = opening.title;
    if (!readTitle) {
        // Captures a reference wrapper, not the environment itself: the SystemEnv must outlive the
        // title read, which runs on another thread.
        readTitle = [env = opening.window.env](const std::filesystem::path& session) -> std::optional<std::string> {
            return MeetingNaming::currentTitle(session, env.get().wallNow(), env.get());
        };
    }
    // The lambda holds its own copies of the reader and the path, so the work off the main thread
    // does not touch `opening`.
    Task<std::optional<std::string>> titled =
        offload([readTitle, session = opening.session](std::stop_token) { return readTitle(session); });
    std::optional<std::string> title = co_await std::move(titled);
    co_return make(std::move(opening.sessionID), std::move(review), std::move(title), std::move(opening.window));
}

std::shared_ptr<ReviewWindow> ReviewWindow::make(std::string sessionID, std::shared_ptr<ReviewSession> review,
                                                 std::optional<std::string> title, ReviewWindowServices services) {
    std::shared_ptr<ReviewWindow> window(
        new ReviewWindow(std::move(sessionID), std::move(review), std::move(title), std::move(services)));
    // Not possible in the constructor: weak_from_this() would still be empty there, and callbacks
    // made from it would find no window. shouldClose, for one, would then answer true each time.
    window->build();
    return window;
}

// The parts are made before the body runs, while surface_ and player_ are still null. A part's
// constructor may keep the reference to the window but must not ask it for surface() or player().
ReviewWindow::ReviewWindow(std::string sessionID, std::shared_ptr<ReviewSession> review,
                           std::optional<std::string> title, ReviewWindowServices services)
    : sessionID_(std::move(sessionID)),
      review_(std::move(review)),
      services_(std::move(services)),
      shared_(std::make_unique<ReviewWindowShared>()),
      bars_(std::make_unique<ReviewBars>(*this, *shared_)),
      playback_(std::make_unique<ReviewPlaybackControls>(*this, *shared_)),
      screenText_(std::make_unique<ReviewScreenText>(*this, *shared_)),
      closer_(std::make_unique<ReviewClosing>(*this, *shared_)),
      wordCommands_(std::make_unique<ReviewWordCommands>(*this, *shared_)),
      joins_(std::make_unique<ReviewJoins>(*this, *shared_)),
      speakerCommands_(std::make_unique<ReviewSpeakerCommands>(*this, *shared_)) {
    // Falls back to the session's name only when there is no title at all; a title that is present
    // but empty is kept.
    meetingTitle_ = title ? *title : review_->editability().sessionName();
    surface_ = std::make_unique<ReviewSurface>(std::make_unique<ReviewKeyWindow>());
    player_ = ReviewPlayer::make(ReviewPlayerServices{.main = review_->main(),
                                                      .makeEngine = services_.makeEngine,
                                                      .makePlayback = services_.makePlayback,
                                                      .env = review_->state().env});
}

// The session and the player are held by shared_ptr and can outlive the window, for example in a
// reread or a volume computation still running, so they are made to let go of what the window gave
// them.
ReviewWindow::~ReviewWindow() {
    review_->setOnChange(nullptr);
    review_->setOnRelabelChange(nullptr);
    review_->setSpeakerBeingNamed(nullptr);
    player_->setOnChange(nullptr);
}

// The order matters: content and wiring come first, then the session and player callbacks, then
// the load and the refresh. refresh() returns early without a turn list and a sidebar, so it has
// to come last.
void ReviewWindow::build() {
    const std::weak_ptr<ReviewWindow> weak = weak_from_this();
    ReviewKeyWindow& own = surface_->ownedWindow();
    own.setMinimumSize(minimumWidth, minimumHeight);
    own.resize(ReviewKeyWindow::initialWidth, ReviewKeyWindow::initialHeight);
    surface_->window()->setWindowTitle(reviewWindowTitle(meetingTitle_));
    // With the window gone this answers false, which leaves the key unhandled; the playback
    // handler below does the same.
    own.keyHandler = [weak](QKeyEvent& event) {
        const auto self = weak.lock();
        return self && ReviewKeys(*self).handleKey(event);
    };
    own.playbackKeyHandler = [weak](QKeyEvent& event) {
        const auto self = weak.lock();
        return self && self->playback().handleKey(event);
    };
    // With the window gone this answers true, since nothing is left that could object to closing.
    own.shouldClose = [weak] {
        const auto self = weak.lock();
        return !self || self->closer().windowShouldClose();
    };
    own.onClose = [weak] {
        if (const auto self = weak.lock()) self->closer().windowWillClose();
    };
    own.onActivationChange = [weak](bool active) {
        const auto self = weak.lock();
        if (!self) return;
        if (active) {
            self->windowDidBecomeKey();
        } else {
            self->windowDidResignKey();
        }
    };
    player_->setRate(ReviewPlaybackSpeed::load(services_.defaults));
    own.setContentView(bars().makeContent());
    wire();
    // Goes through scheduleRefresh(), so a burst of session changes costs one redraw. The player's
    // callback further down redraws its bar directly.
    review_->setOnChange([weak] {
        if (const auto self = weak.lock()) self->scheduleRefresh();
    });
    review_->setOnRelabelChange([weak](bool relabelling) {
        if (const auto self = weak.lock(); self && self->onRelabel) self->onRelabel(relabelling);
    });
    // Set before the first load, so a state change that load causes is reported too.
    player_->setOnChange([weak] {
        if (const auto self = weak.lock()) self->refreshPlayback();
    });
    reloadPlayback();
    refresh();
}

// Both objects are kept together: the coordinator works through the host, and the host reaches the
// window weakly, which avoids an ownership cycle. Edits run on the session's main executor.
ReviewWordEditCoordinator& ReviewWindow::wordEdits() {
    if (!wordEdits_) {
        wordEditHost_ = std::make_shared<ReviewWindowWordEditHost>(weak_from_this(), *shared_);
        wordEdits_ = ReviewWordEditCoordinator::make(wordEditHost_, review_->main());
    }
    return *wordEdits_;
}

// The sidebar and the turn list must exist before the first call, since the panes are made from
// them.
ReviewPanes& ReviewWindow::panes() {
    if (!shared_->panes) {
        shared_->panes = new ReviewPanes(shared_->sidebar, shared_->turnList);
        const ReviewSpeakersPaneMemory memory(services_.defaults);
        // Restored before onSpeakersHiddenChange is set, so bringing back the remembered choice
        // does not call into the bars. The memory is asked by session ID, so the choice belongs to
        // the meeting.
        shared_->panes->setSpeakersHidden(memory.isHidden(sessionID_), false);
        const std::weak_ptr<ReviewWindow> weak = weak_from_this();
        shared_->panes->onSpeakersHiddenChange = [weak](bool hidden) {
            const auto self = weak.lock();
            if (self) self->bars().speakersHiddenChanged(hidden);
        };
    }
    return *shared_->panes;
}

// True only when both are there, so after a true answer a caller may dereference either one.
bool ReviewWindow::viewsAlive() const {
    return shared_->turnList && shared_->sidebar;
}

void ReviewWindow::setMeetingTitle(std::string title) {
    meetingTitle_ = std::move(title);
    // While embedded, window() is the host, so it is the host's title that changes.
    surface_->window()->setWindowTitle(reviewWindowTitle(meetingTitle_));
}

void ReviewWindow::show() {
    ReviewKeyWindow& own = surface_->ownedWindow();
    // Centres the own window once; later calls leave it where the user put it. While embedded the
    // flag stays unset, so the own window is still centred at its first showing.
    if (!positioned_ && !surface_->isEmbedded()) {
        if (QScreen* screen = own.screen()) {
            const QRect area = screen->availableGeometry();
            // A 1000 by 700 window on an area centred at (960, 540) has its corner put at (460,
            // 190).
            own.move(area.center() - QPoint(own.width() / 2, own.height() / 2));
        }
        positioned_ = true;
    }
    QWidget* window = surface_->window();
    window->show();
    window->raise();
    window->activateWindow();
    if (!viewsAlive()) return;
    // An existing selection is kept. The first turn comes from the same list that refresh() groups
    // into rows, chosen by the interjections toggle.
    if (shared_->turnList->selectedTurnIDs().empty() && review_->state().projection) {
        const SpeakerProjection& projection = *review_->state().projection;
        const std::vector<ProjectedTurn>& turns =
            review_->state().showsShortInterjections ? projection.shownTurnsWithHidden : projection.shownTurns;
        if (!turns.empty()) shared_->turnList->select({turns.front().id}, true);
    }
    shared_->turnList->table().setFocus(Qt::OtherFocusReason);
}

Task<void> ReviewWindow::pauseForMaintenance(ReviewMaintenance::Hold hold, std::string banner) {
    // The open word field, read and closed.
    std::optional<ReviewSession::TypedEdit> typed;
    TurnWordEditor& editor = shared_->turnList->wordEditor();
    const std::optional<WordEditTarget>& target = editor.wordEdit();
    // Read before editor.close(), because `target` refers to the editor's own state. With no open
    // field, or when openFieldEdit() yields nothing, `typed` stays empty and the session is paused
    // without an edit.
    if (std::optional<TypedWordEdit> open =
            target ? openFieldEdit(target->words, target->shown, editor.typed(), target->seen) : std::nullopt) {
        std::vector<WordRef> refs;
        for (const ReviewWord& word : open->words) refs.push_back(word.ref);
        typed = ReviewSession::TypedEdit{.words = std::move(refs), .text = std::move(open->text), .seen = open->seen};
    }
    editor.close();
    player_->invalidate();
    refresh();
    // The window may go while the pause is awaited, so the steps after it use the locked pointer
    // and not `this`. The local `review` keeps the session alive meanwhile.
    const std::weak_ptr<ReviewWindow> weak = weak_from_this();
    const std::shared_ptr<ReviewSession> review = review_;
    Task<std::optional<std::string>> paused = review->pause(std::move(hold), std::move(banner), std::move(typed));
    const std::optional<std::string> message = co_await std::move(paused);
    const auto self = weak.lock();
    if (!self || !message) co_return;
    // Asked before dropJoins() clears them. The rows need regrouping only if some were joined; the
    // footer is redrawn last, to show the message.
    const bool joined = !self->shared_->paragraphBreaks.joins().empty();
    self->dropJoins();
    if (joined) self->refresh();
    self->shared_->problem = message;
    self->refreshFooter();
}

// Focus lost to the review's own dialog starts no absence, so closing that dialog causes no
// reread.
void ReviewWindow::windowDidResignKey() {
    if (surface_->showsSheet()) return;
    resignedKeyAt_ = services_.env.get().bootNow();
}

void ReviewWindow::windowDidBecomeKey() {
    // An absence of 3 seconds rereads the labels; one of 1.5 seconds, or of exactly 2, does not.
    if (resignedKeyAt_ && services_.env.get().bootNow() - *resignedKeyAt_ > awayBeforeReread &&
        !surface_->showsSheet()) {
        reloadLabels();
    }
    // Cleared whether or not a reread ran, so one absence causes at most one.
    resignedKeyAt_.reset();
}

void ReviewWindow::controlTextDidChange() {
    if (!shared_->searchField || !viewsAlive()) return;
    shared_->query = shared_->searchField->text().toStdString();
    refresh();
    // Read after the refresh, so these are the rows the new query leaves. If nothing is selected
    // then, the first of them is.
    const std::vector<ReviewParagraph>& shown = shared_->turnList->paragraphs();
    if (!shown.empty() && shared_->turnList->selectedTurnIDs().empty()) {
        shared_->turnList->select({shown.front().id()}, true);
    }
}

// The first task wins and a later one is dropped. Its mere presence marks the closing: the rereads
// look at it before they begin and again after their await.
void ReviewWindow::beganClosing(LaunchedTask<void> task) {
    if (!shared_->closeTask) shared_->closeTask = std::move(task);
    // A screen text batch running ends with the window.
    screenText_->cancelBatch();
}

SpeakerSidebarView* ReviewWindow::sidebar() const {
    return shared_->sidebar;
}

TurnListView* ReviewWindow::turnList() const {
    return shared_->turnList;
}

QLineEdit* ReviewWindow::searchField() const {
    return shared_->searchField;
}

const std::optional<std::string>& ReviewWindow::problem() const {
    return shared_->problem;
}

const std::optional<std::string>& ReviewWindow::notice() const {
    return shared_->notice;
}

// Changes the record only; the footer shows it at the next refreshFooter().
void ReviewWindow::setProblem(std::optional<std::string> problem) {
    shared_->problem = std::move(problem);
}

const std::string& ReviewWindow::query() const {
    return shared_->query;
}

// Handed out for changing, but the rows on screen follow only at the next refresh().
ReviewParagraphBreaks& ReviewWindow::paragraphBreaks() {
    return shared_->paragraphBreaks;
}

// Each refresh with live views replaces or clears the contents, so do not keep references to
// single rows.
const std::vector<ReviewParagraph>& ReviewWindow::allParagraphs() const {
    return allParagraphs_;
}

const std::optional<LaunchedTask<void>>& ReviewWindow::closeTask() const {
    return shared_->closeTask;
}

// Counts refreshes that ended early for want of views as well.
std::int64_t ReviewWindow::refreshCount() const {
    return refreshes_;
}

std::int64_t ReviewWindow::playbackLoads() const {
    return playbackLoads_;
}

}  // namespace auren
