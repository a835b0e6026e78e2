#pragma once

// The Meetings pane over a sessions folder of finished meetings that the
// catalog lists as reviewable, beside a real review of the meeting
// "meeting-1" (a labelled meeting of 30 turns). The pane asks for the review
// through its `openReview` closure, which counts the asks and, unless told
// not to, hands the rig's review back to the pane.

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenApp/MainWindow/MeetingContent/LiveMeetingView.hpp"
#include "AurenApp/MainWindow/MeetingContent/MeetingContentState.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingNavigation.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingsPane.hpp"
#include "AurenApp/Review/Speakers/SpeakerSidebarView.hpp"
#include "AurenApp/Review/TurnList/TurnListView.hpp"
#include "AurenApp/Review/TurnList/TurnWordEditor.hpp"
#include "AurenAppTests/MainWindow/Meetings/MeetingsPaneFixture.hpp"
#include "AurenAppTests/Review/Window/ReviewWindowFixture.hpp"
#include "Support/WaitUntil.hpp"

namespace auren::apptests {

class MeetingContentRig {
public:
    static constexpr const char* reviewed = "meeting-1";
    static constexpr const char* other = "meeting-2";

    MeetingsPaneFixture fixture;
    ReviewWindowRig review;
    std::vector<std::string> asked;
    bool installOnAsk = true;
    std::optional<bool> installed;
    MeetingsPane* pane = nullptr;

    // `older` more meetings, each newer than the reviewed one, fill the list.
    explicit MeetingContentRig(int older = 0) {
        for (int index = 0; index < older; ++index) {
            fixture.meeting("meeting-x" + std::to_string(index), "Filler " + std::to_string(index),
                            (index + 1) * paneHour);
        }
        fixture.meeting(reviewed, "Standup", 3 * paneDay);
        fixture.meeting(other, "Retro", 4 * paneDay);
        reviewable(true);
        MeetingsPane::Request request = fixture.request();
        request.openReview = [this](const SessionSummary& summary) {
            asked.push_back(summary.id);
            if (installOnAsk) installed = pane->navigation().installReview(review.window);
        };
        owned_ = std::make_unique<MeetingsPane>(std::move(request));
        pane = owned_.get();
    }
    ~MeetingContentRig() {
        owned_.reset();
        fixture.main().runUntilIdle();
    }
    MeetingContentRig(const MeetingContentRig&) = delete;
    MeetingContentRig& operator=(const MeetingContentRig&) = delete;

    // Gives the pane away (to a main window that shows it as a section).
    MeetingsPane* release() { return owned_.release(); }

    // Later reads list the meetings with a speaker run (reviewable) or as
    // still processing without one.
    void reviewable(bool can) {
        fixture.editRows([can](std::vector<SessionSummary>& rows) {
            for (SessionSummary& row : rows) {
                row.runID = can ? std::optional<std::string>("R1") : std::nullopt;
                if (!can) row.state = SessionState::processing;
            }
        });
    }
    std::filesystem::path folder(const std::string& id) const { return SessionPaths::folder(id, fixture.root()); }

    // Runs both executors and the event loop until `condition` holds.
    bool pumpUntil(const std::function<bool()>& condition) {
        return testsupport::waitUntil([&] {
            fixture.main().runUntilIdle();
            review.meeting.main->runUntilIdle();
            QCoreApplication::processEvents();
            return condition();
        });
    }
    // Until the pane's read has ended and nothing is queued.
    bool settle() {
        return pumpUntil([&] { return !pane->loading() && fixture.main().pendingCount() == 0; });
    }
    // Shows the pane as a window of `width` × 600 pixels, outside the window
    // manager so that it gets the size at once, and reads the list.
    bool showPane(int width = 900) {
        pane->setWindowFlag(Qt::X11BypassWindowManagerHint);
        pane->resize(width, 600);
        static_cast<QWidget*>(pane)->show();
        if (!QTest::qWaitForWindowExposed(pane)) return false;
        QGuiApplication::sync();
        if (!pumpUntil([&] { return pane->width() == width; })) return false;
        pane->sectionDidShow();
        return settle();
    }
    // Shows the reviewed meeting with its review embedded.
    bool showReviewed() {
        if (!review.playerReady()) return false;
        pane->navigation().showLive(reviewed, folder(reviewed));
        return settle() && embedded() != nullptr;
    }

    LiveMeetingView* live() const { return pane->navigation().live(); }
    ReviewWindow* embedded() const { return pane->navigation().review(); }
    // Types over the first two words of the review's first row; the field
    // stays open.
    void typeInReview(const std::string& text) {
        TurnListView& list = *review.window->turnList();
        list.setEditingWords(true);
        TurnWordEditor& editor = list.wordEditor();
        editor.beginEditing(0, 0, 1, false);
        editor.field().setText(QString::fromStdString(text));
    }

private:
    std::unique_ptr<MeetingsPane> owned_;
};

}  // namespace auren::apptests
