#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "AurenApp/MainWindow/MeetingContent/LiveMeetingEdits.hpp"
#include "AurenAppModel/MainWindow/MeetingContent/LiveMeetingHeader.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Live/LiveHints/LiveHint.hpp"
#include "AurenMeeting/Live/LiveTranscript/LiveParagraph.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingRecordingCommand.hpp"

class QLabel;
class QPushButton;
class QScrollArea;
class QTextEdit;
class QVBoxLayout;

namespace auren {

class LiveMeetingHeaderBar;
class LiveTranscriptReader;
class LiveTranscriptView;
class ReviewWindow;
struct MeetingContentState;

// The one-meeting view of the Meetings section: a header bar (back button,
// the meeting's title, its status, its progress, the recording's pause and
// stop buttons and its ellipsis button) over the meeting's live transcript
// and its edit bar. The session folder is read every 0.25 s while `start`
// has it follow, one read at a time off the main thread on a copy of the
// reader, and at once when the header's phase changes; a read that changed
// nothing builds no paragraphs and leaves the text alone. Once the meeting's review is
// embedded, the same header bar over the review's content, which is as high
// as the area and follows its width down to 320 px, scrolling sideways
// below that (and up and down only in an area too low for its controls and
// a few rows of its transcript). Main thread only.
class LiveMeetingView final : public QWidget {
public:
    static constexpr int refreshMilliseconds = 250;
    // Narrower than this, an embedded review starts with its speakers pane
    // collapsed (its remembered choice left as it was).
    static constexpr int speakersCollapseWidth = 800;
    // The review's content never gets narrower; the area scrolls instead.
    static constexpr int minimumReviewWidth = 320;
    static constexpr int turnListMinimum = 280;
    // The embedded review's panes give way down to this height (a few rows
    // of its transcript) before its playback bar and footer do.
    static constexpr int embeddedPanesMinimum = 80;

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
        // The back button was pressed (or Escape).
        std::function<void()> onBack;
        // The finished button was pressed.
        std::function<void()> onOpenFinished{};
        // A recording button asks to stop, pause or resume this meeting.
        std::function<void(MeetingRecordingCommand)> onRecordingCommand{};
        // Learns correction rules from a corrected phrase.
        LiveMeetingEdits::Learn onLearnText{};
        // The names of the people the user knows; run off the main thread
        // when the view starts. Empty: none.
        std::function<std::vector<std::string>()> knownNames{};
    };

    explicit LiveMeetingView(Request request, QWidget* parent = nullptr);
    ~LiveMeetingView() override;
    LiveMeetingView(const LiveMeetingView&) = delete;
    LiveMeetingView& operator=(const LiveMeetingView&) = delete;

    const std::string& sessionID() const noexcept { return request_.sessionID; }
    MeetingContentState& contentState() const noexcept { return *state_; }

    // Reads at once and then every 0.25 s (again from now when it already
    // did); nothing once a review is embedded.
    void start();
    // Stops the 0.25 s reads (a read in flight still shows its result).
    void stopRefresh();
    bool refreshing() const noexcept { return refresh_.has_value(); }
    // One read now: the text held back during a mouse selection shows
    // first; nothing more while a read runs or a review is embedded.
    void refresh();
    // Shows a new header and the finished button's title (shown only once
    // the meeting is saved); a new phase reads at once.
    void update(const LiveMeetingHeader& header, const std::optional<std::string>& finishedTitle = std::nullopt);
    const LiveMeetingHeader& header() const;
    // Whether a read of the session folder is in flight.
    bool reading() const noexcept { return reading_; }
    // How many reads have started, and how many of them built paragraphs.
    int readsStarted() const noexcept { return readsStarted_; }
    int paragraphBuilds() const noexcept { return paragraphBuilds_; }
    // The session's live corrections as the last read found them.
    const std::vector<LiveHint>& hints() const noexcept { return hints_; }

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

    QPushButton* backButton() const;
    QLabel* titleLabel() const;
    QLabel* statusLabel() const;
    QTextEdit* transcriptView() const;
    QScrollArea* reviewArea() const noexcept { return reviewArea_; }
    LiveMeetingHeaderBar* headerBar() const noexcept { return headerBar_; }
    LiveTranscriptView* transcript() const noexcept { return transcript_; }
    LiveMeetingEdits& edits() const noexcept { return *edits_; }
    // The known people's names, empty until loaded.
    const std::vector<std::string>& people() const noexcept { return people_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Anchor {
        LiveMeetingView* view;
    };
    struct ReadResult;
    static Task<void> poll(std::weak_ptr<Anchor> anchor, std::shared_ptr<TaskTimer> timer);
    static Task<void> loadPeople(std::weak_ptr<Anchor> anchor, std::function<std::vector<std::string>()> names);
    static Task<void> readOnce(std::weak_ptr<Anchor> anchor, LiveTranscriptReader reader, LiveMeetingPhase phase);
    void readEnded(std::optional<ReadResult> result);

    Request request_;
    std::shared_ptr<Anchor> anchor_;
    std::shared_ptr<MeetingContentState> state_;
    std::optional<LaunchedTask<void>> refresh_;
    std::optional<LaunchedTask<void>> read_;
    bool reading_ = false;
    int readsStarted_ = 0;
    int paragraphBuilds_ = 0;
    std::vector<LiveHint> hints_;
    std::vector<std::string> people_;
    std::optional<LaunchedTask<void>> peopleTask_;
    std::unique_ptr<LiveMeetingEdits> edits_;
    QVBoxLayout* layout_ = nullptr;
    LiveMeetingHeaderBar* headerBar_ = nullptr;
    LiveTranscriptView* transcript_ = nullptr;
    QScrollArea* reviewArea_ = nullptr;
};

}  // namespace auren
