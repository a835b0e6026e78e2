/*
 * Shows a live meeting as a header bar above its transcript, and can later swap the transcript for
 * an embedded review. A timer loop calls refresh(), which launches one offloaded read at a time;
 * the result returns through readEnded() and is drawn. The transcript reader travels with each
 * read and comes back with its result, so state_->reader is not usable in between. The tasks hold
 * a weak anchor instead of the view, and the destructor clears the anchor's pointer. Once
 * state_->review is set, no new reads start and the transcript is left alone.
 */
#include "AurenApp/MainWindow/MeetingContent/LiveMeetingView.hpp"

#include <chrono>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QKeySequence>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QTextEdit>
#include <QVBoxLayout>

#include "AurenApp/MainWindow/MeetingContent/LiveMeetingHeaderBar.hpp"
#include "AurenAppModel/MainWindow/MeetingContent/LiveTranscriptPoll.hpp"
#include "AurenApp/MainWindow/MeetingContent/LiveTranscriptView.hpp"
#include "AurenApp/MainWindow/MeetingContent/MeetingContentState.hpp"
#include "AurenApp/MainWindow/Widgets/FittingScrollArea.hpp"
#include "AurenApp/Review/Speakers/SpeakerSidebarView.hpp"
#include "AurenApp/Review/TurnList/TurnListView.hpp"
#include "AurenApp/Review/Window/ReviewBars.hpp"
#include "AurenApp/Review/Window/ReviewClosing.hpp"
#include "AurenApp/Review/Window/ReviewPanes.hpp"
#include "AurenApp/Review/Window/ReviewSurface.hpp"
#include "AurenApp/Review/Window/ReviewWindow.hpp"
#include "AurenAppModel/Review/WordEdits/ReviewWordEditCoordinator.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"

namespace auren {

// What a finished read hands back. No paragraphs means that there is nothing to redraw, which
// differs from an empty list, as that is shown. A read that threw is reported as no ReadResult at
// all.
struct LiveMeetingView::ReadResult {
    LiveTranscriptReader reader;
    std::optional<std::vector<LiveParagraph>> paragraphs;
};

LiveMeetingView::LiveMeetingView(Request request, QWidget* parent)
    : QWidget(parent),
      request_(std::move(request)),
      anchor_(std::make_shared<Anchor>(Anchor{this})),
      state_(std::make_shared<MeetingContentState>(request_.directory, request_.env.get(), request_.progress,
                                                   request_.more)) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(12);

    const std::weak_ptr<Anchor> anchor = anchor_;
    headerBar_ = new LiveMeetingHeaderBar(
        LiveMeetingHeaderBar::Request{
            .sessionID = request_.sessionID,
            .progress = request_.progress,
            .more = request_.more,
            .onBack =
                [this] {
                    if (request_.onBack) request_.onBack();
                },
            .onOpenFinished =
                [this] {
                    if (request_.onOpenFinished) request_.onOpenFinished();
                },
            .onRecordingCommand =
                [this](MeetingRecordingCommand command) {
                    if (request_.onRecordingCommand) request_.onRecordingCommand(command);
                },
        },
        this);
    layout_->addWidget(headerBar_);

    // edits_ is still null when these lambdas are made. They look it up when called, so neither
    // action may run before the assignment below; the transcript has to come first because the
    // edits take its pointer.
    transcript_ = new LiveTranscriptView(LiveTranscriptView::Actions{
                                             .correctText = [this] { edits_->correctText(); },
                                             .nameSpeaker = [this] { edits_->nameSpeaker(); },
                                         },
                                         this);
    edits_ = std::make_unique<LiveMeetingEdits>(LiveMeetingEdits::Host{
        .transcript = transcript_,
        .window = this,
        .session = request_.directory,
        .env = request_.env,
        .phase = [this] { return headerBar_->header().phase; },
        .hints = [this] { return hints_; },
        .people = [this] { return people_; },
        .refresh = [this] { refresh(); },
        .learn = request_.onLearnText,
    });
    transcript_->setPhase(headerBar_->header().phase);
    layout_->addWidget(transcript_, 1);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape is caught only while the focus is in this view or one of its children, so the rest of
    // the window keeps its own use of the key.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(escape, &QShortcut::activated, this, [this] {
        // With a review embedded, this shortcut does not lead back to the meeting list.
        if (!state_->review && request_.onBack) request_.onBack();
    });
}

LiveMeetingView::~LiveMeetingView() {
    // Cleared first: a task that resumes later may still lock the anchor, and the null pointer is
    // what tells it that the view is gone. Cancelling alone does not wait for a task to end.
    anchor_->view = nullptr;
    stopRefresh();
    if (read_) read_->cancel();
    if (peopleTask_) peopleTask_->cancel();
    // The edits' callbacks reach into headerBar_, hints_ and people_, so they end here, before the
    // members and child widgets are destroyed.
    edits_.reset();
}

QPushButton* LiveMeetingView::backButton() const { return headerBar_->backButton(); }
QLabel* LiveMeetingView::titleLabel() const { return headerBar_->titleLabel(); }
QLabel* LiveMeetingView::statusLabel() const { return headerBar_->statusLabel(); }
QTextEdit* LiveMeetingView::transcriptView() const { return transcript_->textView(); }
const LiveMeetingHeader& LiveMeetingView::header() const { return headerBar_->header(); }

// The first read starts at once instead of after a full interval. Calling this again replaces the
// timer loop, so two never run side by side, but does not load the people a second time.
void LiveMeetingView::start() {
    if (state_->review || !request_.main) return;
    refresh();
    if (request_.knownNames && !peopleTask_) peopleTask_ = launch(request_.main, loadPeople(anchor_, request_.knownNames));
    stopRefresh();
    refresh_ = launch(request_.main, poll(anchor_, request_.timer));
}

// Ends only the timer loop. A read already under way carries on and is still taken in by
// readEnded().
void LiveMeetingView::stopRefresh() {
    if (!refresh_) return;
    refresh_->cancel();
    refresh_.reset();
}

void LiveMeetingView::update(const LiveMeetingHeader& header, const std::optional<std::string>& finishedTitle) {
    // Taken before apply(), which overwrites the header that this refers to. A changed phase is
    // read for at once, since the phase is an input of the read; a new detail or name alone waits
    // for the timer.
    const LiveMeetingPhase before = headerBar_->header().phase;
    headerBar_->apply(header, finishedTitle);
    transcript_->setPhase(header.phase);
    if (header.phase != before) refresh();
}

void LiveMeetingView::refresh() {
    if (transcript_->held() && !state_->review) {
        // Copied first, so that show() is not given a reference into the transcript's own held
        // paragraphs while it replaces what is shown.
        const std::vector<LiveParagraph> held = *transcript_->held();
        transcript_->show(held);
    }
    // While a read is out, the reader here has been moved from, so a second read must not start.
    // The call is dropped, not queued; a running timer loop tries again at its next tick.
    if (reading_ || state_->review || !request_.main) return;
    reading_ = true;
    ++readsStarted_;
    // The reader goes to the read and comes back with it: one read at a
    // time, so nothing else uses it meanwhile, and nothing is copied.
    read_ = launch(request_.main, readOnce(anchor_, std::move(state_->reader), headerBar_->header().phase));
}

// The anchor is locked only after each sleep, never across it. Both checks on it matter: the lock
// fails once nobody holds the anchor, while a null view means that another task still holds it
// after the view's end. The read is launched by refresh() and not awaited here, so a slow one does
// not delay the ticks.
Task<void> LiveMeetingView::poll(std::weak_ptr<Anchor> anchor, std::shared_ptr<TaskTimer> timer) {
    while (true) {
        const bool slept = co_await sleepFor(timer, std::chrono::milliseconds(refreshMilliseconds));
        if (!slept || (co_await currentToken()).stop_requested()) co_return;
        const auto alive = anchor.lock();
        if (!alive || alive->view == nullptr) co_return;
        alive->view->refresh();
    }
}

// The names are fetched in an offloaded call and stored only after the anchor check. If fetching
// throws, people_ stays as it was.
Task<void> LiveMeetingView::loadPeople(std::weak_ptr<Anchor> anchor, std::function<std::vector<std::string>()> names) {
    std::vector<std::string> people;
    try {
        people = co_await offload([names = std::move(names)](std::stop_token) { return names(); });
    } catch (const std::exception&) {
        co_return;
    }
    const auto alive = anchor.lock();
    if (!alive || alive->view == nullptr) co_return;
    alive->view->people_ = std::move(people);
}

Task<void> LiveMeetingView::readOnce(std::weak_ptr<Anchor> anchor, LiveTranscriptReader reader,
                                     LiveMeetingPhase phase) {
    std::optional<ReadResult> result;
    try {
        // Despite its name, copy is the reader itself, moved in. The lambda is mutable so that the
        // read can advance the reader and then move it out again.
        auto reading = offload([copy = std::move(reader), phase](std::stop_token) mutable {
            std::optional<std::vector<LiveParagraph>> paragraphs = LiveTranscriptPoll::read(copy, phase);
            // The paragraphs are built in the statement before, because after this move the reader
            // can no longer be read from.
            return ReadResult{std::move(copy), std::move(paragraphs)};
        });
        result = co_await std::move(reading);
    } catch (const std::exception&) {
        result.reset();
    }
    const auto alive = anchor.lock();
    if (!alive || alive->view == nullptr) co_return;
    // Called after a failed read too, with no result. Otherwise reading_ would stay true and
    // refresh() would never start another read.
    alive->view->readEnded(std::move(result));
}

void LiveMeetingView::readEnded(std::optional<ReadResult> result) {
    reading_ = false;
    if (!result) {
        // The read never ran: the next one starts over on the folder.
        state_->reader = LiveTranscriptReader(request_.directory, request_.env.get());
        return;
    }
    // Put back before any return below, so that the reader's progress is kept even when there is
    // nothing to draw.
    state_->reader = std::move(result->reader);
    if (!result->paragraphs) return;
    // The hints change only in a read that built paragraphs.
    hints_ = state_->reader.hints();
    // A read launched before the review was embedded can end after it. Its reader and hints are
    // kept, but the hidden transcript is not redrawn.
    if (state_->review) return;
    ++paragraphBuilds_;
    transcript_->show(*result->paragraphs);
}

void LiveMeetingView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    headerBar_->fitWidth(width());
}

// Swaps the transcript for the review's content. It returns false, with the transcript and its
// timer loop untouched, when a review is already embedded, none is given, this view is not inside
// another window, or the surface yields no content.
bool LiveMeetingView::embedReview(const std::shared_ptr<ReviewWindow>& review, std::function<void()> onClose) {
    if (state_->review || !review) return false;
    QWidget* host = window();
    // window() returns the widget itself when it is top-level, in which case there is no host to
    // embed into.
    if (host == nullptr || host == this) return false;
    QWidget* content = review->surface().embed(host, std::move(onClose));
    if (content == nullptr) return false;

    // Stopped only now that embedding has succeeded. Storing the review next is what makes
    // refresh() and readEnded() leave the transcript alone.
    stopRefresh();
    state_->review = review;
    // The width that decides on the speakers pane is the one laid out.
    if (QWidget* holder = parentWidget(); holder != nullptr && holder->layout() != nullptr) {
        holder->layout()->activate();
    }
    // The state owns the review, and the review's surface holds this callback, so a strong capture
    // would keep both alive for good. A refused close also drops the pending close of the main
    // window and whatever was to follow it.
    review->surface().onCloseRefused = [weak = std::weak_ptr<MeetingContentState>(state_)] {
        if (const auto state = weak.lock()) {
            state->closeMainWindow = false;
            state->afterClose = nullptr;
        }
    };
    ReviewPanes& panes = review->panes();
    panes.listItem()->setMinimumWidth(turnListMinimum);
    if (width() < speakersCollapseWidth) {
        // The collapse fits this narrow view only: the meeting's remembered
        // choice is not told of it.
        std::function<void(bool)> report = std::move(panes.onSpeakersHiddenChange);
        // A moved-from std::function is not guaranteed to be empty, so it is cleared explicitly
        // before the call that could report the change. The handler goes back afterwards, so the
        // user's own later choices are reported again.
        panes.onSpeakersHiddenChange = nullptr;
        panes.setSpeakersHidden(true, false);
        panes.onSpeakersHiddenChange = std::move(report);
        review->bars().refreshSpeakersButton();
    }

    transcript_->textView()->hide();
    transcript_->hide();
    // As high as the area, so that its playback bar and footer stay in view
    // and its transcript is what scrolls: in a main window lower than the
    // review's panes ask, the panes give way first, down to a few rows. The
    // review scrolls sideways below 320 px, and up and down only in an area
    // lower than even that, rather than drawing its parts over each other.
    panes.setMinimumHeight(embeddedPanesMinimum);
    reviewArea_ = new FittingScrollArea(this);
    content->setMinimumWidth(minimumReviewWidth);
    reviewArea_->setWidget(content);
    // Qt hides a widget when it gets a new parent, so the content has to be shown explicitly.
    content->show();
    auto* inset = new QHBoxLayout;
    inset->setContentsMargins(16, 0, 16, 0);
    inset->addWidget(reviewArea_);
    // The stretch matches the transcript's; hidden widgets take no room in a layout, so the review
    // fills the space that was freed.
    layout_->addLayout(inset, 1);
    return true;
}

ReviewWindow* LiveMeetingView::review() const { return state_->review.get(); }

bool LiveMeetingView::reviewClosing() const { return state_->review && state_->review->closeTask().has_value(); }

// True without a review; otherwise the word edits decide, even when the review is already closing.
// reviewWindowShouldClose() differs there: it does not ask them again once a close task exists.
bool LiveMeetingView::reviewMayClose() const { return !state_->review || state_->review->wordEdits().shouldClose(); }

bool LiveMeetingView::reviewWindowShouldClose() const {
    // The window asking is the host's: the review's own window is not the
    // one closing, so its word edits decide unless it is closing already.
    return !state_->review || reviewClosing() || state_->review->wordEdits().shouldClose();
}

void LiveMeetingView::closeReview() {
    // The local pointer keeps the review alive to the end of this method, even if closing the
    // surface makes the state let go of it.
    const std::shared_ptr<ReviewWindow> review = state_->review;
    if (!review) return;
    // An existing close task is left to run, so calling this twice does not begin a second
    // closing.
    if (!review->closeTask()) review->closer().beginClosing();
    review->surface().close();
}

// Falls back to the transcript's text view when there is no review or its turn list does not exist
// yet.
QWidget* LiveMeetingView::focusTarget() const {
    if (state_->review && state_->review->turnList()) return &state_->review->turnList()->table();
    return transcript_->textView();
}

}  // namespace auren
