#include "AurenApp/MainWindow/MeetingContent/LiveMeetingView.hpp"

#include <chrono>
#include <exception>
#include <utility>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "AurenApp/MainWindow/MeetingContent/MeetingContentState.hpp"
#include "AurenApp/Review/Speakers/SpeakerSidebarView.hpp"
#include "AurenApp/Review/TurnList/TurnListView.hpp"
#include "AurenApp/Review/Window/ReviewBars.hpp"
#include "AurenApp/Review/Window/ReviewClosing.hpp"
#include "AurenApp/Review/Window/ReviewPanes.hpp"
#include "AurenApp/Review/Window/ReviewSurface.hpp"
#include "AurenApp/Review/Window/ReviewWindow.hpp"
#include "AurenApp/Review/WordEdits/ReviewWordEditCoordinator.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"

namespace auren {

LiveMeetingView::LiveMeetingView(Request request, QWidget* parent)
    : QWidget(parent),
      request_(std::move(request)),
      anchor_(std::make_shared<Anchor>(Anchor{this})),
      state_(std::make_shared<MeetingContentState>(request_.directory, request_.env.get(), request_.progress,
                                                   request_.more)) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(16, 8, 16, 8);
    layout_->setSpacing(8);

    headerBar_ = new QWidget(this);
    auto* header = new QHBoxLayout(headerBar_);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(10);
    back_ = new QPushButton(QString::fromUtf8(backTitle), headerBar_);
    back_->setAutoDefault(false);
    back_->setToolTip(QStringLiteral("Back to the list of meetings"));
    QObject::connect(back_, &QPushButton::clicked, this, [this] {
        if (request_.onBack) request_.onBack();
    });
    title_ = new QLabel(headerBar_);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    title_->setTextFormat(Qt::PlainText);
    status_ = new QLabel(headerBar_);
    status_->setTextFormat(Qt::PlainText);
    header->addWidget(back_);
    header->addWidget(title_);
    header->addStretch(1);
    header->addWidget(status_);
    if (request_.progress != nullptr) header->addWidget(request_.progress);
    if (request_.more != nullptr) header->addWidget(request_.more);
    layout_->addWidget(headerBar_);

    transcript_ = new QPlainTextEdit(this);
    transcript_->setReadOnly(true);
    transcript_->setAccessibleName(QStringLiteral("Transcript"));
    layout_->addWidget(transcript_, 1);
}

LiveMeetingView::~LiveMeetingView() {
    anchor_->view = nullptr;
    stopRefresh();
}

void LiveMeetingView::start() {
    if (refresh_ || state_->review || !request_.main) return;
    refresh_ = launch(request_.main, follow(anchor_, request_.timer));
}

void LiveMeetingView::stopRefresh() {
    if (!refresh_) return;
    refresh_->cancel();
    refresh_.reset();
}

void LiveMeetingView::update(const Header& header) {
    const QString title = QString::fromStdString(header.title);
    if (title_->text() != title) title_->setText(title);
    const QString status = QString::fromStdString(header.status);
    if (status_->text() != status) status_->setText(status);
}

Task<void> LiveMeetingView::follow(std::weak_ptr<Anchor> anchor, std::shared_ptr<TaskTimer> timer) {
    while (true) {
        std::optional<LiveTranscriptReader> reader;
        if (const auto alive = anchor.lock(); alive && alive->view != nullptr) {
            reader = alive->view->state_->reader;
        } else {
            co_return;
        }
        std::optional<LiveTranscriptReader> read;
        try {
            auto reading = offload([copy = std::move(*reader)](std::stop_token) mutable {
                copy.read(true, true);
                return copy;
            });
            read = co_await std::move(reading);
        } catch (const std::exception&) {
            co_return;
        }
        if ((co_await currentToken()).stop_requested()) co_return;
        if (const auto alive = anchor.lock(); alive && alive->view != nullptr) {
            alive->view->state_->reader = std::move(*read);
            alive->view->showTranscript();
        } else {
            co_return;
        }
        const bool slept = co_await sleepFor(timer, std::chrono::milliseconds(refreshMilliseconds));
        if (!slept) co_return;
    }
}

void LiveMeetingView::showTranscript() {
    const LiveTranscriptReader& reader = state_->reader;
    std::string text;
    for (const TranscriptSegment& segment : reader.finals()) text += (text.empty() ? "" : "\n") + segment.text;
    for (const auto& [track, segments] : reader.volatileSegments()) {
        for (const TranscriptSegment& segment : segments) text += (text.empty() ? "" : "\n") + segment.text;
    }
    const QString shown = QString::fromStdString(text);
    if (transcript_->toPlainText() != shown) transcript_->setPlainText(shown);
}

bool LiveMeetingView::embedReview(const std::shared_ptr<ReviewWindow>& review, std::function<void()> onClose) {
    if (state_->review || !review) return false;
    QWidget* host = window();
    if (host == nullptr || host == this) return false;
    QWidget* content = review->surface().embed(host, std::move(onClose));
    if (content == nullptr) return false;

    stopRefresh();
    state_->review = review;
    // The width that decides on the speakers pane is the one laid out.
    if (QWidget* holder = parentWidget(); holder != nullptr && holder->layout() != nullptr) {
        holder->layout()->activate();
    }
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
        panes.onSpeakersHiddenChange = nullptr;
        panes.setSpeakersHidden(true, false);
        panes.onSpeakersHiddenChange = std::move(report);
        ReviewBars(*review).refreshSpeakersButton();
    }

    transcript_->hide();
    reviewArea_ = new QScrollArea(this);
    reviewArea_->setFrameShape(QFrame::NoFrame);
    reviewArea_->setWidgetResizable(true);
    reviewArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // As high as the area while the review's controls fit; in a lower window
    // it scrolls rather than cutting off its playback bar and footer.
    reviewArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    content->setMinimumWidth(minimumReviewWidth);
    reviewArea_->setWidget(content);
    content->show();
    layout_->addWidget(reviewArea_, 1);
    layout_->setContentsMargins(16, 8, 16, 0);
    return true;
}

ReviewWindow* LiveMeetingView::review() const { return state_->review.get(); }

bool LiveMeetingView::reviewClosing() const { return state_->review && state_->review->closeTask().has_value(); }

bool LiveMeetingView::reviewMayClose() const { return !state_->review || state_->review->wordEdits().shouldClose(); }

bool LiveMeetingView::reviewWindowShouldClose() const {
    // The window asking is the host's: the review's own window is not the
    // one closing, so its word edits decide unless it is closing already.
    return !state_->review || reviewClosing() || state_->review->wordEdits().shouldClose();
}

void LiveMeetingView::closeReview() {
    const std::shared_ptr<ReviewWindow> review = state_->review;
    if (!review) return;
    if (!review->closeTask()) ReviewClosing(*review).beginClosing();
    review->surface().close();
}

QWidget* LiveMeetingView::focusTarget() const {
    if (state_->review && state_->review->turnList()) return &state_->review->turnList()->table();
    return transcript_;
}

}  // namespace auren
