#pragma once

// A labelled meeting of three speakers opened as a review with the people
// store Ada (P1), Grace (P2) and Linus (P3): S1 is linked to Ada, Grace is
// suggested for S2 from the known voices, and S3 was named Linus
// automatically from a recognised voice. S1 said a 59-character line and a
// short one, S2 a line longer than a preview and a short one, S3 one line.
// `rows()` builds the sidebar's rows from the review as it is then.

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/Review/Speakers/SpeakerSidebarView.hpp"
#include "AurenAppModel/Review/Speakers/SpeakerSidebarRows.hpp"
#include "AurenMeetingTests/Workspace/Review/SpokenReview.hpp"
#include "StoredScreenshot.hpp"
#include "TestApplication.hpp"

namespace auren::apptests {

inline const std::string sidebarFiftyNine = "we moved the release to Friday so the team can finish tests";
inline const std::string sidebarLong =
    "the billing export failed twice last week and the fix is waiting in review for now";

class SpeakerSidebarFixture {
public:
    SpeakerSidebarFixture() : review_(turns()) {
        review_.remember({{"P1", "Ada"}, {"P2", "Grace"}, {"P3", "Linus"}});
        review_.meeting().journal({SpeakerEditAction{SpeakerEditAction::LinkProfile{"S1", "P1"}}});
        review_.meeting().recognize({SpeakerMatch{"S2", "P2", "Grace", 0.4, RecognitionTier::possible},
                                     SpeakerMatch{"S3", "P3", "Linus", 0.1, RecognitionTier::likely}});
        review_.open(true);
    }

    static std::vector<testsupport::SpokenTurn> turns() {
        return {{.id = "T1", .start = 0, .end = 9, .speakerID = "S1", .words = sidebarFiftyNine},
                {.id = "T2", .track = "system", .start = 10, .end = 22, .speakerID = "S2", .words = sidebarLong},
                {.id = "T3", .start = 23, .end = 25, .speakerID = "S1", .words = "sounds good to me"},
                {.id = "T4", .track = "system", .start = 26, .end = 29, .speakerID = "S3", .words = "thanks everyone"},
                {.id = "T5", .track = "system", .start = 30, .end = 32, .speakerID = "S2", .words = "the numbers agree"}};
    }

    ReviewSession& session() { return *review_.session; }

    // One row per shown speaker, as the review window makes them with its
    // player ready.
    std::vector<SpeakerSidebarRow> rows() const { return speakerSidebarRows(*review_.session, true); }
    std::vector<SpeakerProfile> people() const { return review_.session->editability().knownPeople(); }
    std::int64_t suggestionCount() const { return review_.session->suggestions().suggestionCount(); }

    // Grace also sounds like speaker `speakerID` in this meeting's voices.
    void soundsLikeGrace(const std::string& speakerID) {
        MeetingVoiceSuggestion voice;
        voice.speakerID = speakerID;
        voice.profileID = "P2";
        voice.profileName = "Grace";
        voice.anchorSpeakerID = "S9";
        voice.distance = 0.2;
        session().state().voiceMatches.suggestions.push_back(voice);
    }

    // Pushes the review as it is into the sidebar.
    void push(SpeakerSidebarView& sidebar) const { sidebar.update(rows(), people(), true, suggestionCount()); }

private:
    testsupport::SpokenReview review_;
};

// A sidebar in an active window of its own, with what it reported.
struct ShownSidebar {
    bool applicationMade = (testApplication(), useFixedLook(), true);
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    SpeakerSidebarView* sidebar = new SpeakerSidebarView(window.get());
    std::vector<std::string> reported;  // "<callback> <arguments>"

    explicit ShownSidebar(int width = 320, int height = 460) {
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(sidebar);
        const auto two = [this](const char* name) {
            return [this, name](const std::string& a, const std::string& b) {
                reported.push_back(std::string(name) + " " + a + " " + b);
            };
        };
        sidebar->onName = two("name");
        sidebar->onPickPerson = two("pick");
        sidebar->onMerge = two("merge");
        sidebar->onConfirm = two("confirm");
        sidebar->onPlaySamples = [this](const std::string& id) { reported.push_back("play " + id); };
        sidebar->onMarkSelf = [this](const std::string& id) { reported.push_back("self " + id); };
        sidebar->onReject = [this](const std::string& id, const std::optional<std::string>& person) {
            reported.push_back("reject " + id + " " + person.value_or("none"));
        };
        sidebar->onConfirmAll = [this] { reported.push_back("confirm all"); };
        window->resize(width, height);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
};

}  // namespace auren::apptests
