#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QWidget>

#include "AurenAppModel/MainWindow/MeetingContent/LiveMeetingHeader.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingRecordingCommand.hpp"

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace auren {

// The header bar of the one-meeting view: the back button, the meeting's
// name, a dot coloured by the phase beside the status text, the progress,
// the pause and stop buttons of the recording, the finished button and the
// ellipsis button. It shows a `LiveMeetingHeader` that others make; below
// 520 pixels the back button shows its chevron alone and below 640 the stop
// button its icon alone. Main thread only.
class LiveMeetingHeaderBar final : public QWidget {
public:
    static constexpr int compactBackWidth = 520;
    static constexpr int compactStopWidth = 640;
    static constexpr const char* backTitle = "Meetings";
    static constexpr const char* stopAndSaveTitle = "Stop and Save\u2026";
    static constexpr const char* cancelStartTitle = "Stop Recording";

    struct Request {
        std::string sessionID;
        // The header's progress bar and ellipsis button; the bar takes them.
        QWidget* progress = nullptr;
        QWidget* more = nullptr;
        std::function<void()> onBack;
        std::function<void()> onOpenFinished;
        std::function<void(MeetingRecordingCommand)> onRecordingCommand;
    };

    explicit LiveMeetingHeaderBar(Request request, QWidget* parent = nullptr);

    // Shows the header: name, status, dot, the recording controls for this
    // session while it is live, the finished button under `finishedTitle`
    // once the meeting is saved.
    void apply(const LiveMeetingHeader& header, const std::optional<std::string>& finishedTitle);
    // Fits the titles to the view's width.
    void fitWidth(int width);

    const LiveMeetingHeader& header() const noexcept { return header_; }
    bool stopCompact() const noexcept { return stopCompact_; }
    QPushButton* backButton() const noexcept { return back_; }
    QLabel* titleLabel() const noexcept { return title_; }
    QLabel* statusDot() const noexcept { return dot_; }
    QLabel* statusLabel() const noexcept { return status_; }
    QWidget* recordingControls() const noexcept { return recordingControls_; }
    QPushButton* pauseButton() const noexcept { return pause_; }
    QPushButton* stopButton() const noexcept { return stop_; }
    QPushButton* finishedButton() const noexcept { return finished_; }

    // The phase's word ("Recording", ...) and the status text shown: the
    // detail, else the phase's word.
    static std::string phaseWord(LiveMeetingPhase phase);
    static std::string statusText(const LiveMeetingHeader& header);

private:
    void applyRecordingControls();
    void compactStopButton(bool compact);
    void compactBackButton(bool compact);
    void pauseOrResume();
    void stopRecording();

    Request request_;
    LiveMeetingHeader header_{{}, LiveMeetingPhase::starting, {}, MeetingRecordingControls::none()};
    bool stopCompact_ = false;
    bool backCompact_ = false;
    QPushButton* back_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* dot_ = nullptr;
    QLabel* status_ = nullptr;
    QWidget* recordingControls_ = nullptr;
    QPushButton* pause_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* finished_ = nullptr;
};

}  // namespace auren
