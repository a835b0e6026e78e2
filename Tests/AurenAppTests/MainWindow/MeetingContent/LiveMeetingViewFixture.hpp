#pragma once

// One live meeting view over a real recording session folder: the test
// appends finalized phrases to its journal through the session archive,
// volatile text to live.json through the live text publisher and live
// corrections through the hint store, moves the view's 0.25 s timer itself
// and pumps the main executor and the event loop until the view has read.

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPoint>
#include <QRect>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AurenAppModel/MainWindow/MeetingContent/LiveMeetingHeader.hpp"
#include "AurenApp/MainWindow/MeetingContent/LiveMeetingView.hpp"
#include "AurenApp/MainWindow/MeetingContent/LiveTranscriptView.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Live/LiveHints/LiveHintStore.hpp"
#include "AurenMeeting/Live/LiveTranscript/LiveTextPublisher.hpp"
#include "AurenMeetingTests/LiveSessionTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/WaitUntil.hpp"
#include "TestApplication.hpp"

namespace auren::apptests {

class LiveViewRig {
public:
    testsupport::LiveSessionFixture session;
    std::vector<MeetingRecordingCommand> commands;
    int backs = 0;
    // What learning from a corrected phrase was asked (heard, meant) and
    // what it answers.
    std::vector<std::pair<std::string, std::string>> learned;
    LiveTextLearning learning{.learned = std::vector<Correction>{}, .owned = std::vector<Correction>{},
                              .displaced = std::vector<Correction>{}};
    // The known people's names; set before the view starts.
    std::vector<std::string> people;

    LiveViewRig() {
        testApplication();
        env_ = testsupport::testEnv();
        view_ = std::make_unique<LiveMeetingView>(LiveMeetingView::Request{
            .sessionID = session.id(),
            .directory = session.session(),
            .main = main_,
            .timer = timer_,
            .env = env_,
            .onBack = [this] { ++backs; },
            .onRecordingCommand = [this](MeetingRecordingCommand command) { commands.push_back(command); },
            .onLearnText =
                [this](const LiveHints::CorrectionLearningState&, const std::string& heard, const std::string& meant) {
                    learned.emplace_back(heard, meant);
                    return learning;
                },
            .knownNames = [this] { return people; },
        });
    }
    ~LiveViewRig() {
        if (publisher_) publisher_->close();
        view_.reset();
        main_->runUntilIdle();
    }
    LiveViewRig(const LiveViewRig&) = delete;
    LiveViewRig& operator=(const LiveViewRig&) = delete;

    LiveMeetingView& view() const { return *view_; }
    LiveTranscriptView& transcript() const { return *view_->transcript(); }
    QTextEdit& text() const { return *view_->transcriptView(); }
    QString shown() const { return text().toPlainText(); }

    // The controls of a recording of this session.
    MeetingRecordingControls recordingControls() const {
        MeetingRecordingControls controls;
        controls.sessionID = session.id();
        controls.stop = MeetingRecordingControls::Stop::stopAndSave;
        controls.stopEnabled = true;
        controls.pause = MeetingRecordingControls::Pause::pause;
        controls.pauseEnabled = true;
        return controls;
    }
    void header(LiveMeetingPhase phase, const MeetingRecordingControls& controls = MeetingRecordingControls::none(),
                const std::string& detail = {}) {
        view_->update(LiveMeetingHeader{"Standup", phase, detail, controls});
    }

    // Shows the view as a window `width` × 600, outside the window manager
    // so that it gets its size at once, and starts its reads.
    bool showView(int width = 900, int height = 600) {
        view_->setWindowFlag(Qt::X11BypassWindowManagerHint);
        view_->resize(width, height);
        view_->show();
        if (!QTest::qWaitForWindowExposed(view_.get())) return false;
        QGuiApplication::sync();
        if (!pumpUntil([&] { return view_->width() == width && view_->height() == height; })) return false;
        view_->start();
        return settle();
    }

    bool pumpUntil(const std::function<bool()>& condition) {
        return testsupport::waitUntil([&] {
            main_->runUntilIdle();
            QCoreApplication::processEvents();
            return condition();
        });
    }
    // Until no read is in flight and nothing is queued.
    bool settle() {
        return pumpUntil([&] { return !view_->reading() && main_->pendingCount() == 0; });
    }
    // One tick of the 0.25 s timer and the read it starts.
    bool tick() {
        timer_->advance(std::chrono::milliseconds(LiveMeetingView::refreshMilliseconds));
        return settle();
    }
    // Ticks until `condition` holds, at most `ticks` times.
    bool tickUntil(const std::function<bool()>& condition, int ticks = 40) {
        for (int at = 0; at < ticks; ++at) {
            if (condition()) return true;
            if (!tick()) return false;
        }
        return condition();
    }

    // A finalized phrase in the journal, as the recorder writes it.
    void phrase(const TranscriptSegment& segment) {
        session.archive()->recordEvent(MeetingEventKind::transcriptFinalized, testsupport::finalizedDetails(segment));
    }
    // The volatile text of a track in live.json.
    void volatileText(const std::string& track, std::vector<TranscriptSegment> segments) {
        if (!publisher_) publisher_ = LiveTextPublisher::make(session.session(), workers_, env_);
        publisher_->set(track, std::move(segments));
    }
    void hint(const LiveHint& hint) { LiveHintStore::append(hint, session.session(), env_); }

    // The window point of the middle of the character at `position`.
    QPoint pointOf(int position) const {
        QTextCursor cursor(text().document());
        cursor.setPosition(position);
        const QRect caret = text().cursorRect(cursor);
        return text().viewport()->mapTo(view_->window(), QPoint(caret.x() + 3, caret.center().y()));
    }
    QPoint viewportPointOf(int position) const {
        QTextCursor cursor(text().document());
        cursor.setPosition(position);
        const QRect caret = text().cursorRect(cursor);
        return QPoint(caret.x() + 3, caret.center().y());
    }
    void selectRange(int start, int end) {
        QTextCursor cursor(text().document());
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        text().setTextCursor(cursor);
    }
    QScrollBar& scroll() const { return *text().verticalScrollBar(); }

private:
    SystemEnv env_;
    WorkerPool workers_{2, "live-view-tests"};
    std::shared_ptr<ManualExecutor> main_ = std::make_shared<ManualExecutor>(workers_);
    std::shared_ptr<ManualTimer> timer_ = std::make_shared<ManualTimer>();
    std::shared_ptr<LiveTextPublisher> publisher_;
    std::unique_ptr<LiveMeetingView> view_;
};

}  // namespace auren::apptests
