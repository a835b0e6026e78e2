#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QWidget>

#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace auren {

class ReviewWindow;
struct MeetingContentState;

// The one-meeting view of the Meetings section: a header bar (back button,
// the meeting's title, its status, its progress and ellipsis button) over
// the meeting's transcript, read from its session folder every 0.25 s off
// the main thread while `start` has it follow; once the meeting's review is
// embedded, the same header bar over the review's content, which follows
// the area's size down to 320 px wide and its own least height and scrolls
// beyond them. Main thread only.
class LiveMeetingView final : public QWidget {
public:
    static constexpr int refreshMilliseconds = 250;
    // Narrower than this, an embedded review starts with its speakers pane
    // collapsed (its remembered choice left as it was).
    static constexpr int speakersCollapseWidth = 800;
    // The review's content never gets narrower; the area scrolls instead.
    static constexpr int minimumReviewWidth = 320;
    static constexpr int turnListMinimum = 280;
    static constexpr const char* backTitle = "\u2039 Meetings";

    struct Request {
        std::string sessionID;
        std::filesystem::path directory;
        // The executor the reads come back on and the timer between them.
        std::shared_ptr<Executor> main;
        std::shared_ptr<TaskTimer> timer;
        std::reference_wrapper<const SystemEnv> env;
        // The header's progress bar and ellipsis button; the view takes them.
        QWidget* progress = nullptr;
        QWidget* more = nullptr;
        // The back button was pressed.
        std::function<void()> onBack;
    };

    // What the header shows of the meeting.
    struct Header {
        std::string title;
        std::string status;
        bool operator==(const Header&) const = default;
    };

    explicit LiveMeetingView(Request request, QWidget* parent = nullptr);
    ~LiveMeetingView() override;
    LiveMeetingView(const LiveMeetingView&) = delete;
    LiveMeetingView& operator=(const LiveMeetingView&) = delete;

    const std::string& sessionID() const noexcept { return request_.sessionID; }
    MeetingContentState& contentState() const noexcept { return *state_; }

    // Follows the transcript (a no-op while it already does).
    void start();
    // Stops following it.
    void stopRefresh();
    bool refreshing() const noexcept { return refresh_.has_value(); }
    void update(const Header& header);

    // Embeds the meeting's review: false, changing nothing, when the view
    // holds a review already, is in no window, or the review's surface
    // gives no content. Embedded, the transcript stops following, the
    // turn list keeps at least 280 px, and a view narrower than 800 px
    // collapses the speakers pane without changing the remembered choice.
    bool embedReview(const std::shared_ptr<ReviewWindow>& review, std::function<void()> onClose);
    ReviewWindow* review() const;
    // Closing of the embedded review has begun.
    bool reviewClosing() const;
    // What the review's word edits answer to leaving it.
    bool reviewMayClose() const;
    // What the review answers when its window is to close.
    bool reviewWindowShouldClose() const;
    // Starts the review's closing when it has not begun, and ends its
    // presence here (the embedding's close closure runs).
    void closeReview();
    // The review's turn table while one is embedded, else the transcript.
    QWidget* focusTarget() const;

    QPushButton* backButton() const noexcept { return back_; }
    QLabel* titleLabel() const noexcept { return title_; }
    QLabel* statusLabel() const noexcept { return status_; }
    QPlainTextEdit* transcriptView() const noexcept { return transcript_; }
    QScrollArea* reviewArea() const noexcept { return reviewArea_; }
    QWidget* headerBar() const noexcept { return headerBar_; }

private:
    struct Anchor {
        LiveMeetingView* view;
    };
    static Task<void> follow(std::weak_ptr<Anchor> anchor, std::shared_ptr<TaskTimer> timer);
    void showTranscript();

    Request request_;
    std::shared_ptr<Anchor> anchor_;
    std::shared_ptr<MeetingContentState> state_;
    std::optional<LaunchedTask<void>> refresh_;
    QVBoxLayout* layout_ = nullptr;
    QWidget* headerBar_ = nullptr;
    QPushButton* back_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* status_ = nullptr;
    QPlainTextEdit* transcript_ = nullptr;
    QScrollArea* reviewArea_ = nullptr;
};

}  // namespace auren
