/*
 * Checks the recovery of interrupted meetings, both when it is started directly and when the app
 * asks about them at launch. The tests reach it through the SpeakerModelsFixture, whose fake tool
 * answers from files put beside it and whose controller keeps the registry of meetings in use.
 * Questions block in a modal loop, so a timer that answers them is started before the prompt, and
 * the closing alert is read afterwards by pumping. The ids already asked about are stored in the
 * defaults, which is what a second MeetingRecovery over the same defaults relies on.
 */
#include <filesystem>
#include <memory>
#include <set>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "AurenApp/Delegate/AppSpeakerModels.hpp"
#include "AurenApp/MeetingCommands/MeetingRecovery.hpp"
#include "Delegate/SpeakerModelsFixture.hpp"
#include "MeetingCommands/MeetingCommandsFixture.hpp"

namespace auren {
namespace MeetingRecoveryTests {

using apptests::shownPrompts;
using apptests::SpeakerModelsFixture;

// The directory follows from the name, so "Standup" gives Standup.auren under `sessions`, the path
// later expected in the tool's arguments. Nothing is created on disk.
SessionSummary interruptedMeeting(const std::filesystem::path& sessions, const std::string& id,
                                  const std::string& name) {
    SessionSummary meeting;
    meeting.id = id;
    meeting.name = name;
    meeting.directory = sessions / (name + ".auren");
    meeting.state = SessionState::interrupted;
    return meeting;
}

// Answers the next questions in turn with `buttons`, keeping what each
// showed.
std::shared_ptr<std::vector<apptests::PromptAsked>> answerQuestions(std::vector<std::string> buttons) {
    // Shared by the timer and the caller, so the answers stay readable after the timer has deleted
    // itself.
    auto asked = std::make_shared<std::vector<apptests::PromptAsked>>();
    // Has no parent and frees itself with the last answer, so `buttons` needs one entry for each
    // question that will come, and at least one.
    auto* timer = new QTimer();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, asked, buttons] {
        const std::vector<QMessageBox*> boxes = shownPrompts();
        // Waits for a later tick until the newest box is the active modal widget, so a box that is
        // not yet ready is not clicked.
        if (boxes.empty() || QApplication::activeModalWidget() != boxes.back()) return;
        QMessageBox& box = *boxes.back();
        apptests::PromptAsked seen{box.text().toStdString(), box.informativeText().toStdString(), {}, std::nullopt};
        for (QAbstractButton* each : box.buttons()) seen.buttons.push_back(each->text().toStdString());
        asked->push_back(seen);
        // The question was added just before, so its index is the size less one: the first
        // question makes the size 1 and takes buttons[0].
        const std::string button = buttons[asked->size() - 1];
        // Stopped before the click, because the click lets the code behind the question continue,
        // and a further box should not meet this timer again.
        if (asked->size() == buttons.size()) {
            timer->stop();
            timer->deleteLater();
        }
        // Comes last, when everything needed has been read from the box.
        apptests::clickPromptButton(box, button);
    });
    timer->start();
    return asked;
}

// The first meeting-command box once one shows, read and closed.
std::optional<std::pair<std::string, std::string>> takeAlert(SpeakerModelsFixture& fixture) {
    if (!fixture.runUntil([] { return !shownPrompts().empty(); })) return std::nullopt;
    QMessageBox* const box = shownPrompts().front();
    std::pair<std::string, std::string> texts{box->text().toStdString(), box->informativeText().toStdString()};
    box->close();
    return texts;
}

// Recovery goes through the same registry as the other commands: the refusal names the work in
// progress, starts no tool and leaves the existing entry as it was.
TEST(MeetingRecovery, AMeetingInUseElsewhereIsRefusedWithTheInUseMessage) {
    SpeakerModelsFixture fixture;
    const SessionSummary meeting = interruptedMeeting(fixture.folder.path() / "Sessions", "A1", "Design review");
    ASSERT_TRUE(fixture.controller->uses().beginUsing(meeting.id, "Deleting\u2026"));
    fixture.side().runRecovery(meeting);
    const auto shown = takeAlert(fixture);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->first, "Murmel is working on \u201CDesign review\u201D.");
    // Only part of the text is checked here, enough to show that the reason comes from the
    // registry entry.
    EXPECT_NE(shown->second.find("Deleting"), std::string::npos) << shown->second;
    EXPECT_TRUE(fixture.tool.calls("session").empty());
    EXPECT_EQ(fixture.controller->uses().use(meeting.id), "Deleting\u2026");
}

TEST(MeetingRecovery, TheRecoveryRunsAsAMeetingCommandAndTellsItsEnd) {
    struct Case {
        const char* name;
        int code;
        std::string message;
    };
    const std::vector<Case> cases{
        {"recovered", 0, "Recovered \u201CDesign review\u201D."},
        {"recovered with a warning", 3, "Recovered \u201CDesign review\u201D, with a warning."},
    };
    // Both rows print the same summary, so the differing title can only come from the exit code, 0
    // or 3.
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        SpeakerModelsFixture fixture;
        const SessionSummary meeting = interruptedMeeting(fixture.folder.path() / "Sessions", "A1", "Design review");
        // The files are named after the tool's first argument: one holds what `session` prints,
        // the other its exit code.
        fixture.tool.put("session.out", R"({"summary": "Rebuilt the transcript from 4 chunks."})");
        fixture.tool.put("session.code", std::to_string(item.code));
        fixture.side().runRecovery(meeting);
        // Seen before any pumping, so the meeting is already taken when runRecovery() returns. No
        // question is asked on this path.
        EXPECT_EQ(fixture.controller->uses().use(meeting.id), "Recovering\u2026");
        const auto shown = takeAlert(fixture);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->first, item.message);
        EXPECT_EQ(shown->second, "Rebuilt the transcript from 4 chunks.");
        EXPECT_EQ(fixture.tool.calls("session"),
                  (std::vector<std::string>{"session recover " + meeting.directory.string() + " --json"}));
        // Read right after the alert, by which time the meeting has to be free again.
        EXPECT_FALSE(fixture.controller->uses().use(meeting.id));
    }
}

// Two interrupted meetings get different answers, which shows that each is asked about separately
// and that only the accepted one reaches the tool.
TEST(MeetingRecovery, TheLaunchAsksOncePerInterruptedMeetingAndRecoverRunsTheTool) {
    SpeakerModelsFixture fixture;
    const std::filesystem::path root = fixture.folder.path() / "Sessions";
    *fixture.rows = {interruptedMeeting(root, "A1", "Design review"), interruptedMeeting(root, "B2", "Standup")};
    fixture.tool.put("session.out", R"({"summary": "Rebuilt the transcript."})");
    // The first is put off, the second recovered.
    const auto asked = answerQuestions({MeetingRecovery::laterButton, MeetingRecovery::recoverButton});
    fixture.side().promptAboutInterruptedRecordings();
    // Both questions have to be answered before `asked` is indexed below.
    ASSERT_TRUE(fixture.runUntil([&] { return asked->size() == 2; }));
    EXPECT_EQ((*asked)[0].text, "Recover \u201CDesign review\u201D?");
    EXPECT_EQ((*asked)[0].buttons, (std::vector<std::string>{"Recover", "Later"}));
    EXPECT_EQ((*asked)[1].text, "Recover \u201CStandup\u201D?");
    const auto shown = takeAlert(fixture);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->first, "Recovered \u201CStandup\u201D.");
    // A single call, for Standup: putting off the first meeting runs nothing for it.
    EXPECT_EQ(fixture.tool.calls("session"),
              (std::vector<std::string>{"session recover " + (root / "Standup.auren").string() + " --json"}));
    // Both ids are stored, the postponed one too, so "Later" also counts as having been asked.
    EXPECT_EQ(fixture.harness.stored(MeetingRecovery::promptedKey), nlohmann::json({"A1", "B2"}));

    // The next launch asks about neither again.
    std::optional<LaunchedTask<std::vector<SessionSummary>>> listed;
    // Stands for the next launch: a new object that shares only the defaults, the executor and the
    // controller with the first. It has no runner, as it should never get as far as a command.
    const auto again = MeetingRecovery::make(MeetingRecoveryParts{
        .main = fixture.harness.main,
        .commands = [] { return nullptr; },
        .interrupted =
            [&](std::set<std::string> excluding) -> std::optional<LaunchedTask<std::vector<SessionSummary>>> {
            // Keeps a copy of the task so that the test can wait for the same listing. The ids to
            // leave out come from the recovery itself, and with A1 and B2 among them the list ends
            // up empty.
            listed = fixture.controller->interruptedSessions(std::move(excluding));
            return listed;
        },
        .defaults = fixture.harness.defaults(),
        .askRecover = [](const SessionSummary& session) -> bool {
            // Fails the test if the question is reached at all, and names the meeting concerned.
            ADD_FAILURE() << "asked again about " << session.id;
            return false;
        },
    });
    again->promptAboutInterruptedRecordings();
    ASSERT_TRUE(listed);
    ASSERT_TRUE(fixture.runUntil([&] { return listed->isFinished(); }));
    EXPECT_TRUE(listed->get().empty());
    // Lets the work that follows the finished listing run while the test is still active, so a
    // wrong question would be reported here.
    fixture.harness.main->runUntilIdle();
}

}  // namespace MeetingRecoveryTests
}  // namespace auren
