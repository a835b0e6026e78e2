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
#include "AurenApp/Review/Window/ReviewWindowWordEditHost.hpp"
#include "AurenApp/Review/Window/ReviewWordCommands.hpp"
#include "AurenAppModel/Review/WordEdits/ReviewWordEditCoordinator.hpp"
#include "AurenApp/Review/Window/ReviewKeyWindow.hpp"
#include "AurenApp/Review/Window/ReviewKeys.hpp"
#include "AurenApp/Review/Window/ReviewPanes.hpp"
#include "AurenApp/Review/Window/ReviewPlaybackControls.hpp"
#include "AurenAppModel/Review/Window/ReviewSpeakersPaneMemory.hpp"
#include "AurenApp/Review/Window/ReviewSurface.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingNaming.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptWordEdit.hpp"
#include "AurenMeeting/Workspace/Review/ReviewPlaybackSpeed.hpp"

namespace auren {

static QString reviewWindowTitle(const std::string& meetingTitle) {
    return QString::fromStdString(meetingTitle + ReviewWindow::titleSuffix);
}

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
    review->setAutoMergeVoices(defaults.boolean("reviewAutoMergeVoices").value_or(false));
    review->setShowsShortInterjections(defaults.boolean("reviewShowsShortInterjections").value_or(false));
    std::function<std::optional<std::string>(const std::filesystem::path&)> readTitle = opening.title;
    if (!readTitle) {
        readTitle = [env = opening.window.env](const std::filesystem::path& session) -> std::optional<std::string> {
            return MeetingNaming::currentTitle(session, env.get().wallNow(), env.get());
        };
    }
    Task<std::optional<std::string>> titled =
        offload([readTitle, session = opening.session](std::stop_token) { return readTitle(session); });
    std::optional<std::string> title = co_await std::move(titled);
    co_return make(std::move(opening.sessionID), std::move(review), std::move(title), std::move(opening.window));
}

std::shared_ptr<ReviewWindow> ReviewWindow::make(std::string sessionID, std::shared_ptr<ReviewSession> review,
                                                 std::optional<std::string> title, ReviewWindowServices services) {
    std::shared_ptr<ReviewWindow> window(
        new ReviewWindow(std::move(sessionID), std::move(review), std::move(title), std::move(services)));
    window->build();
    return window;
}

ReviewWindow::ReviewWindow(std::string sessionID, std::shared_ptr<ReviewSession> review,
                           std::optional<std::string> title, ReviewWindowServices services)
    : sessionID_(std::move(sessionID)), review_(std::move(review)), services_(std::move(services)) {
    meetingTitle_ = title ? *title : review_->editability().sessionName();
    surface_ = std::make_unique<ReviewSurface>(std::make_unique<ReviewKeyWindow>());
    player_ = ReviewPlayer::make(ReviewPlayerServices{.main = review_->main(),
                                                      .makeEngine = services_.makeEngine,
                                                      .makePlayback = services_.makePlayback,
                                                      .env = review_->state().env});
}

ReviewWindow::~ReviewWindow() {
    review_->setOnChange(nullptr);
    review_->setOnRelabelChange(nullptr);
    review_->setSpeakerBeingNamed(nullptr);
    player_->setOnChange(nullptr);
}

void ReviewWindow::build() {
    const std::weak_ptr<ReviewWindow> weak = weak_from_this();
    ReviewKeyWindow& own = surface_->ownedWindow();
    own.setMinimumSize(minimumWidth, minimumHeight);
    own.resize(ReviewKeyWindow::initialWidth, ReviewKeyWindow::initialHeight);
    surface_->window()->setWindowTitle(reviewWindowTitle(meetingTitle_));
    own.keyHandler = [weak](QKeyEvent& event) {
        const auto self = weak.lock();
        return self && self->handleKey(event);
    };
    own.playbackKeyHandler = [weak](QKeyEvent& event) {
        const auto self = weak.lock();
        return self && self->handlePlaybackKey(event);
    };
    own.shouldClose = [weak] {
        const auto self = weak.lock();
        return !self || ReviewClosing(*self).windowShouldClose();
    };
    own.onClose = [weak] {
        if (const auto self = weak.lock()) ReviewClosing(*self).windowWillClose();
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
    own.setContentView(makeContent());
    wire();
    review_->setOnChange([weak] {
        if (const auto self = weak.lock()) self->scheduleRefresh();
    });
    review_->setOnRelabelChange([weak](bool relabelling) {
        if (const auto self = weak.lock(); self && self->onRelabel) self->onRelabel(relabelling);
    });
    player_->setOnChange([weak] {
        if (const auto self = weak.lock()) self->refreshPlayback();
    });
    reloadPlayback();
    refresh();
}

QWidget* ReviewWindow::makeContent() {
    return ReviewBars(*this).makeContent();
}

ReviewWordEditCoordinator& ReviewWindow::wordEdits() {
    if (!wordEdits_) {
        wordEditHost_ = std::make_shared<ReviewWindowWordEditHost>(weak_from_this());
        wordEdits_ = ReviewWordEditCoordinator::make(wordEditHost_, review_->main());
    }
    return *wordEdits_;
}

ReviewPanes& ReviewWindow::panes() {
    if (!panes_) {
        panes_ = new ReviewPanes(sidebar_, turnList_);
        const ReviewSpeakersPaneMemory memory(services_.defaults);
        panes_->setSpeakersHidden(memory.isHidden(sessionID_), false);
        const std::weak_ptr<ReviewWindow> weak = weak_from_this();
        panes_->onSpeakersHiddenChange = [weak](bool hidden) {
            const auto self = weak.lock();
            if (self) ReviewBars(*self).speakersHiddenChanged(hidden);
        };
    }
    return *panes_;
}

bool ReviewWindow::viewsAlive() const {
    return turnList_ && sidebar_;
}

void ReviewWindow::setMeetingTitle(std::string title) {
    meetingTitle_ = std::move(title);
    surface_->window()->setWindowTitle(reviewWindowTitle(meetingTitle_));
}

void ReviewWindow::show() {
    ReviewKeyWindow& own = surface_->ownedWindow();
    if (!positioned_ && !surface_->isEmbedded()) {
        if (QScreen* screen = own.screen()) {
            const QRect area = screen->availableGeometry();
            own.move(area.center() - QPoint(own.width() / 2, own.height() / 2));
        }
        positioned_ = true;
    }
    QWidget* window = surface_->window();
    window->show();
    window->raise();
    window->activateWindow();
    if (!viewsAlive()) return;
    if (turnList_->selectedTurnIDs().empty() && review_->state().projection) {
        const SpeakerProjection& projection = *review_->state().projection;
        const std::vector<ProjectedTurn>& turns =
            review_->state().showsShortInterjections ? projection.shownTurnsWithHidden : projection.shownTurns;
        if (!turns.empty()) turnList_->select({turns.front().id}, true);
    }
    turnList_->table().setFocus(Qt::OtherFocusReason);
}

std::optional<ReviewSession::TypedEdit> ReviewWindow::typedEdit(const std::optional<OpenWordEdit>& edit) {
    if (!edit) return std::nullopt;
    if (TranscriptWordEdit::cleaned(edit->typed) == TranscriptWordEdit::cleaned(edit->shown)) return std::nullopt;
    return ReviewSession::TypedEdit{.words = edit->words, .text = edit->typed, .seen = edit->seen};
}

Task<void> ReviewWindow::pauseForMaintenance(ReviewMaintenance::Hold hold, std::string banner) {
    // The open word field, read and closed.
    std::optional<OpenWordEdit> open;
    TurnWordEditor& editor = turnList_->wordEditor();
    if (const std::optional<WordEditTarget>& target = editor.wordEdit()) {
        std::vector<WordRef> refs;
        for (const ReviewWord& word : target->words) refs.push_back(word.ref);
        open = OpenWordEdit{std::move(refs), target->shown, editor.typed(), target->seen};
    }
    editor.close();
    std::optional<ReviewSession::TypedEdit> typed = typedEdit(open);
    player_->invalidate();
    refresh();
    const std::weak_ptr<ReviewWindow> weak = weak_from_this();
    const std::shared_ptr<ReviewSession> review = review_;
    Task<std::optional<std::string>> paused = review->pause(std::move(hold), std::move(banner), std::move(typed));
    const std::optional<std::string> message = co_await std::move(paused);
    const auto self = weak.lock();
    if (!self || !message) co_return;
    const bool joined = !self->paragraphBreaks_.joins().empty();
    self->dropJoins();
    if (joined) self->refresh();
    self->problem_ = message;
    self->refreshFooter();
}

void ReviewWindow::windowDidResignKey() {
    if (surface_->showsSheet()) return;
    resignedKeyAt_ = services_.env.get().bootNow();
}

void ReviewWindow::windowDidBecomeKey() {
    if (resignedKeyAt_ && services_.env.get().bootNow() - *resignedKeyAt_ > awayBeforeReread &&
        !surface_->showsSheet()) {
        reloadLabels();
    }
    resignedKeyAt_.reset();
}

void ReviewWindow::controlTextDidChange() {
    if (!searchField_ || !viewsAlive()) return;
    query_ = searchField_->text().toStdString();
    refresh();
    const std::vector<ReviewParagraph>& shown = turnList_->paragraphs();
    if (!shown.empty() && turnList_->selectedTurnIDs().empty()) turnList_->select({shown.front().id()}, true);
}

void ReviewWindow::beganClosing(LaunchedTask<void> task) {
    if (!closeTask_) closeTask_ = std::move(task);
    // A screen text batch running ends with the window.
    if (screenOCRTask_) screenOCRTask_->cancel();
}

bool ReviewWindow::handleKey(QKeyEvent& event) {
    return ReviewKeys(*this).handleKey(event);
}

bool ReviewWindow::handlePlaybackKey(QKeyEvent& event) {
    return ReviewPlaybackControls(*this).handleKey(event);
}

}  // namespace auren
