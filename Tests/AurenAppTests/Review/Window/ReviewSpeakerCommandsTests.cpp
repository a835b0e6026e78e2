/*
 * Opens a review window on a scripted meeting and checks what its speaker commands, toolbar items,
 * sidebar and turn list ask of the session. A test builds a rig, acts through a widget, a callback
 * or a command, lets the event loop run, then reads back the operations recorded in the engine's
 * ran list. The commands answer partly at once (sheets, beeps, refreshes) and partly after the
 * loop has turned, so checks on engine results sit behind pumpUntil or settle. Shared state lives
 * in the session, which several tests alter directly to reach a condition before refreshing the
 * window.
 */
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/Review/Speakers/SpeakerSidebarView.hpp"
#include "AurenApp/Review/TurnList/TurnListView.hpp"
#include "AurenApp/Review/TurnList/TurnWordEditor.hpp"
#include "AurenApp/Review/Turns/TurnCellView.hpp"
#include "AurenApp/Review/Turns/TurnTextView.hpp"
#include "AurenApp/Review/Window/NewSpeakerSheet.hpp"
#include "AurenApp/Review/Window/ReviewBars.hpp"
#include "AurenApp/Review/Window/ReviewJoins.hpp"
#include "AurenApp/Review/Window/ReviewKeyWindow.hpp"
#include "AurenApp/Review/Window/ReviewPlaybackControls.hpp"
#include "AurenApp/Review/Window/ReviewSpeakerCommands.hpp"
#include "AurenApp/Review/Window/ReviewSurface.hpp"
#include "AurenApp/Review/Window/ReviewWordCommands.hpp"
#include "AurenAppTests/Review/Window/ReviewWindowFixture.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Speakers/TrackDiarization.hpp"
#include "AurenMeeting/Live/Launch/MaintenanceLauncher.hpp"
#include "AurenMeeting/Workspace/People/ProfileTarget.hpp"

namespace auren {
namespace ReviewSpeakerCommandsTests {

using apptests::ReviewWindowRig;
using Operation = ReviewSession::Operation;

// The fixture's rows: T00 to T02 (S1), T03 (S2), T04 and T05 (S3), T06 (S1)...
// A review window that counts its beeps; `people` opens it with a people
// store holding p1 and p2, `tracks` labels the meeting with these tracks and
// hands the session a maintenance launcher (its tool is never run: the
// scripted engine runs the relabel operation).
struct SpeakersRig : ReviewWindowRig {
    // Never reset, so a test that reuses its rig compares with a reading taken just before the
    // act.
    int beeps = 0;

    // People and mode are given to the meeting before it opens, and the window is made last
    // because it needs the opened session. Without a mode the fixture keeps its own. The closing
    // settle lets the start-up work finish, so tests begin with a loaded window.
    explicit SpeakersRig(bool people = false, std::vector<TrackDiarization> tracks = {},
                         std::optional<MeetingMode> mode = std::nullopt)
        : ReviewWindowRig(false, apptests::TurnListFixture::turns(), tracks) {
        ReviewWindowServices made = services();
        // Captures this, so the rig has to stay at one address for as long as the window can beep;
        // do not copy or move it.
        made.beep = [this] { ++beeps; };
        if (people) meeting.remember({{"p1", "Grace"}, {"p2", "Linus"}});
        if (mode) meeting.setMode(*mode);
        // Stays null when no tracks are given, and the meeting is then opened without a launcher.
        std::shared_ptr<MaintenanceLauncher> launcher;
        if (!tracks.empty()) {
            launcher = MaintenanceLauncher::make("/nonexistent/murmel", meeting.main, WorkerPool::current().timer());
        }
        meeting.open(people, launcher);
        window = ReviewWindow::make("meeting-1", meeting.session, std::nullopt, made);
        settle();
    }

    ReviewSpeakerCommands& commands() { return window->speakerCommands(); }
    TurnListView& list() { return *window->turnList(); }
    // The speaker actions of every operation the engine ran, in order.
    std::vector<SpeakerEditAction> ranActions() const {
        // Flattens the actions of all operations into one list. An operation without optimistic
        // actions adds nothing, so the size here can differ from the number of operations run.
        std::vector<SpeakerEditAction> actions;
        for (const auto& operation : meeting.engine->ran) {
            for (const SpeakerEditAction& action : operation->optimistic) actions.push_back(action);
        }
        return actions;
    }
    // The dialog of this type shown on the review's window.
    template <class Dialog>
    Dialog* sheet() {
        // Searches the children of the review's own window, so a dialog with another parent is not
        // found. Hidden dialogs are skipped: one that was answered but not yet deleted counts as
        // gone. The pointer is borrowed, and null means no such dialog is showing.
        for (QDialog* shown : window->surface().ownedWindow().findChildren<QDialog*>()) {
            auto* dialog = dynamic_cast<Dialog*>(shown);
            if (dialog && dialog->isVisible()) return dialog;
        }
        return nullptr;
    }
    // The arguments of the relabels the engine ran.
    std::vector<std::vector<std::string>> relabels() const {
        std::vector<std::vector<std::string>> made;
        // Operations of other kinds are passed over, so the result counts relabels and not
        // everything that ran.
        for (const auto& operation : meeting.engine->ran) {
            if (const auto* relabel = std::get_if<Operation::Relabel>(&operation->kind)) {
                made.push_back(relabel->arguments);
            }
        }
        return made;
    }
    // Clicks the question's button titled `title`.
    bool answer(const QString& title) {
        // Matches the whole button text. False means that no message box is showing or that none
        // of its buttons has this title, so callers should assert the result.
        auto* box = sheet<QMessageBox>();
        if (!box) return false;
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == title) {
                // Returns straight after the click, since the click may close the box and the
                // remaining buttons are of no more interest.
                button->click();
                return true;
            }
        }
        return false;
    }
    // The shown speaker with this number.
    std::string speakerNumbered(std::int64_t ordinal) {
        // Needs a loaded projection. An unknown number gives an empty string, which the caller
        // must check before using it as an id.
        for (const ProjectedSpeaker& speaker : session().state().projection->speakers) {
            if (speaker.ordinal == ordinal) return speaker.id;
        }
        return std::string();
    }
};

// Builds a track with the given number of clusters, named from c0 upwards: 3 gives c0, c1 and c2,
// and 0 gives a track that was not split at all.
TrackDiarization diarizedTrack(std::string name, TrackPolicy policy, int clusters) {
    TrackDiarization made;
    // Set before the loop, because the clusters copy the track's name from here.
    made.track = std::move(name);
    made.policy = std::move(policy);
    for (int i = 0; i < clusters; ++i) {
        made.clusters.push_back(ClusterSummary{"c" + std::to_string(i), made.track, 10});
    }
    return made;
}

TEST(ReviewSpeakerCommands, ADigitGivesTheSelectedTurnsToTheSpeakerOfThatNumberAndBeepsWhenItCannot) {
    SpeakersRig rig;
    const std::string third = rig.speakerNumbered(3);
    ASSERT_FALSE(third.empty());
    // The two turns belong to different speakers (S2 and S1), yet one digit must produce a single
    // action that carries both.
    rig.list().select({"T03", "T06"}, false);
    ASSERT_EQ(rig.list().selectedTurnIDs().size(), 2U) << "two rows of one turn each";

    // The turn table's own key, as typed.
    QTest::keyClick(&rig.list().table(), Qt::Key_3);
    ASSERT_TRUE(rig.pumpUntil([&] { return !rig.ranActions().empty(); }));
    const std::vector<SpeakerEditAction> actions = rig.ranActions();
    ASSERT_EQ(actions.size(), 1U);
    const auto* reassigned = std::get_if<SpeakerEditAction::ReassignTurns>(&actions.front().value);
    ASSERT_NE(reassigned, nullptr);
    EXPECT_EQ(reassigned->turnIDs, (std::vector<std::string>{"T03", "T06"}));
    EXPECT_EQ(reassigned->to, third);
    EXPECT_EQ(rig.beeps, 0);
    // Lets the reassignment finish, so the operation counts taken in the cases below do not move
    // because of it.
    rig.settle();

    struct Case {
        const char* name;
        std::vector<std::string> selected;
        std::int64_t ordinal;
    };
    const std::vector<Case> cases{
        {"no speaker numbered 7", {"T03"}, 7},
        {"nothing selected", {}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one rig, so the counts are read afresh: beeps go from 0 to 1 in the
        // first case and from 1 to 2 in the second, while the engine stays at the one operation
        // from the key above.
        const int beeps = rig.beeps;
        const std::size_t ran = rig.meeting.engine->ran.size();
        rig.list().select(c.selected, false);
        // Confirms the setup. The second case relies on an empty selection replacing the T03 left
        // by the first; otherwise the digit 3 would find a turn to reassign.
        ASSERT_EQ(rig.list().selectedTurnIDs().empty(), c.selected.empty());
        rig.list().table().onDigit(static_cast<int>(c.ordinal));
        rig.settle();
        EXPECT_EQ(rig.beeps, beeps + 1);
        EXPECT_EQ(rig.meeting.engine->ran.size(), ran) << "nothing changed";
        EXPECT_FALSE(rig.window->problem());
    }
}

TEST(ReviewSpeakerCommands, TheNewSpeakerSheetCountsItsTurnsAndHandsOnTheNameAsTyped) {
    // The window hands the name on as typed; the session trims it and makes
    // an empty one an unnamed speaker.
    struct Case {
        std::vector<std::string> turns;
        const char* message;
        const char* typed;
        std::optional<std::string> created;
    };
    const std::vector<Case> cases{
        {{"T03"}, "New speaker for this turn", "", std::nullopt},
        {{"T00", "T01", "T02", "T03"}, "New speaker for 4 turns", "  Grace ", "Grace"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A new rig for each case, so the first action in its engine is the one this case's sheet
        // created.
        SpeakersRig rig;
        rig.commands().newSpeaker(c.turns);
        auto* sheet = rig.sheet<NewSpeakerSheet>();
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(rig.window->surface().showsSheet());
        // Window modal blocks the review's window and leaves the application's other windows
        // usable.
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        EXPECT_EQ(sheet->messageLabel()->text().toStdString(), c.message);
        EXPECT_EQ(sheet->nameField()->placeholderText().toStdString(), "Name (optional)");
        EXPECT_TRUE(sheet->createButton()->isDefault());
        sheet->nameField()->setText(QString::fromUtf8(c.typed));
        sheet->createButton()->click();
        ASSERT_TRUE(rig.pumpUntil([&] { return !rig.ranActions().empty(); }));
        const std::vector<SpeakerEditAction> actions = rig.ranActions();
        const auto* created = std::get_if<SpeakerEditAction::NewSpeaker>(&actions.front().value);
        ASSERT_NE(created, nullptr);
        EXPECT_EQ(created->name, c.created);
        EXPECT_EQ(created->turnIDs, c.turns);
    }

    // Cancel, and a sheet answered after its window went, do nothing.
    SpeakersRig rig;
    rig.commands().newSpeaker({"T03"});
    rig.sheet<NewSpeakerSheet>()->cancelButton()->click();
    rig.commands().newSpeaker({});
    rig.settle();
    // One check covers both steps: the cancelled sheet is hidden and therefore not found, and an
    // empty list of turns must not have opened another.
    EXPECT_EQ(rig.sheet<NewSpeakerSheet>(), nullptr) << "none left open, none opened without turns";
    EXPECT_TRUE(rig.meeting.engine->ran.empty());
}

TEST(ReviewSpeakerCommands, TheReportOfChangesThatNoLongerApplyListsTheMostFrequentReasonsFirst) {
    // The reasons occur three times (e3, e5, e7), three times (e2, e4, e6) and once (e1). The tie
    // is settled by the text and not by first appearance: "speaker gone" comes earlier in this
    // list, but "a run changed" is reported first.
    const std::vector<StaleEdit> edits{{"e1", "turn gone"},   {"e2", "speaker gone"}, {"e3", "a run changed"},
                                       {"e4", "speaker gone"}, {"e5", "a run changed"}, {"e6", "speaker gone"},
                                       {"e7", "a run changed"}};
    EXPECT_EQ(ReviewSpeakerCommands::staleEditLines(edits),
              (std::vector<std::string>{"3 \u00D7 a run changed", "3 \u00D7 speaker gone", "1 \u00D7 turn gone"}));
    EXPECT_TRUE(ReviewSpeakerCommands::staleEditLines({}).empty());

    SpeakersRig rig;
    // Written straight into the projection, which is where the command takes its list from.
    rig.session().state().projection->staleEdits = edits;
    rig.commands().showStaleEdits();
    auto* box = rig.sheet<QMessageBox>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->text().toStdString(), "Changes that could not be applied");
    // The fixed paragraph, a blank line, then the report lines joined by line breaks with none
    // after the last.
    EXPECT_EQ(box->informativeText().toStdString(),
              std::string(ReviewSpeakerCommands::staleInformative) +
                  "\n\n3 \u00D7 a run changed\n3 \u00D7 speaker gone\n1 \u00D7 turn gone");
    EXPECT_EQ(box->buttons().size(), 1);
    box->buttons().front()->click();
}

TEST(ReviewSpeakerCommands, UndoDropsTheJoinMarksAndRefreshesBeforeTheSessionUndoes) {
    for (const bool joined : {true, false}) {
        SCOPED_TRACE(joined ? "with join marks" : "without");
        SpeakersRig rig;
        if (joined) {
            // A join mark belongs to the window and runs no session operation, so even with a mark
            // the session itself has nothing to undo.
            const ProjectedTurn turn = *rig.session().shown().turn("T03");
            rig.window->paragraphBreaks().join(turn, rig.session().state().projection->runID);
            ASSERT_FALSE(rig.window->paragraphBreaks().joins().empty());
        }
        // Nothing may turn the event loop between this reading and the check on the problem below.
        // Those checks describe what undo does before it returns, and the session's answer arrives
        // later.
        const std::int64_t refreshes = rig.window->refreshCount();
        rig.commands().undo();
        EXPECT_TRUE(rig.window->paragraphBreaks().joins().empty());
        // Without marks there is nothing to redraw, so the count must stay as it was.
        EXPECT_EQ(rig.window->refreshCount(), refreshes + (joined ? 1 : 0));
        EXPECT_FALSE(rig.window->problem()) << "the session has not undone anything yet";
        ASSERT_TRUE(rig.pumpUntil([&] { return rig.window->problem().has_value(); }));
        // The session's refusal doubles as proof that the undo reached it after the window's own
        // part was done.
        EXPECT_EQ(*rig.window->problem(), "There is no change in this window to undo.");
    }
}

TEST(ReviewSpeakerCommands, FindMoreSpeakersNeedsATrackSplitIntoSpeakersAndAsksFirst) {
    {
        SCOPED_TRACE("no track split into speakers");
        SpeakersRig rig(false, {diarizedTrack("mic", TrackPolicy::channel("mic:me", "Me"), 0)});
        rig.window->refreshToolbar();
        QAction* item = rig.window->bars().findMoreItem();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text().toStdString(), "Find More Speakers\u2026");
        EXPECT_FALSE(item->isEnabled());
        // Calls the command directly, because a disabled item would not trigger. The command must
        // refuse by itself and not rely on the toolbar.
        rig.commands().findMoreSpeakers();
        rig.settle();
        EXPECT_EQ(rig.sheet<QMessageBox>(), nullptr) << "no question asked";
        EXPECT_TRUE(rig.meeting.engine->ran.empty());
    }

    SpeakersRig rig(false, {diarizedTrack("mic", TrackPolicy::diarized(), 3)});
    rig.window->refreshToolbar();
    EXPECT_TRUE(rig.window->bars().findMoreItem()->isEnabled());
    // Both answers are given on the same rig, Cancel first. The single relabel counted at the end
    // therefore also shows that Cancel ran nothing.
    for (const bool confirm : {false, true}) {
        rig.window->bars().findMoreItem()->trigger();
        auto* box = rig.sheet<QMessageBox>();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text().toStdString(), "Find more speakers?");
        // The track carries three clusters, and the expected minimum is one more, 4.
        EXPECT_EQ(box->informativeText().toStdString(), ReviewSpeakerCommands::findMoreInformative(4));
        // The comparison above uses the function's own output on one side, so a wrong sentence in
        // it would go unnoticed; this spells out the part with the number.
        EXPECT_NE(box->informativeText().indexOf(QStringLiteral("at least 4 speakers.")), -1);
        const auto buttons = box->buttons();
        const auto found = std::find_if(buttons.begin(), buttons.end(), [&](QAbstractButton* button) {
            return button->text() == (confirm ? QStringLiteral("Find More Speakers") : QStringLiteral("Cancel"));
        });
        ASSERT_NE(found, buttons.end());
        (*found)->click();
        // Lets whatever the answer queued run before the next round opens its question.
        rig.settle();
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(rig.pumpUntil([&] { return !rig.meeting.engine->ran.empty(); }));
    ASSERT_EQ(rig.meeting.engine->ran.size(), 1U) << "only the confirmed question relabels";
    const auto* relabel = std::get_if<Operation::Relabel>(&rig.meeting.engine->ran.front()->kind);
    ASSERT_NE(relabel, nullptr);
    const auto& arguments = relabel->arguments;
    // The flag and its value are separate, neighbouring arguments.
    const auto minimum = std::find(arguments.begin(), arguments.end(), "--min-speakers");
    ASSERT_NE(minimum, arguments.end());
    // A flag in last place would make the next position the end iterator, which must not be
    // dereferenced.
    ASSERT_NE(minimum + 1, arguments.end());
    EXPECT_EQ(*(minimum + 1), "4");
}

TEST(ReviewSpeakerCommands, AutomaticMergingIsRememberedForTheNextReview) {
    SpeakersRig rig;
    ASSERT_FALSE(rig.session().state().autoMergeVoices);
    rig.commands().toggleAutoMerge();
    EXPECT_TRUE(rig.session().state().autoMergeVoices);
    // Reads the setting through a fresh call to services, so this holds as long as the rig hands
    // out the same defaults that the window writes to.
    EXPECT_EQ(rig.services().defaults.boolean("reviewAutoMergeVoices"), true);
    rig.commands().toggleAutoMerge();
    EXPECT_EQ(rig.services().defaults.boolean("reviewAutoMergeVoices"), false);
}

TEST(ReviewWindowWiring, PickingAPersonAndConfirmingASuggestionLinkTheSameWay) {
    SpeakersRig rig(true);
    SpeakerSidebarView& sidebar = *rig.window->sidebar();
    // Holds the first link in the engine while the second is requested, so the test also covers a
    // request made while another is running. Both must still run, in the order they were made.
    rig.meeting.engine->holdNext = true;
    sidebar.onPickPerson("S1", "p1");
    sidebar.onConfirm("S2", "p2");
    // The release must meet an operation that is already held, so wait for it first.
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.meeting.engine->isHolding(); }));
    rig.meeting.engine->release();
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.meeting.engine->ran.size() >= 2; }));
    std::vector<Operation::Link> links;
    for (const auto& operation : rig.meeting.engine->ran) {
        if (const auto* link = std::get_if<Operation::Link>(&operation->kind)) links.push_back(*link);
    }
    ASSERT_EQ(links.size(), 2U);
    EXPECT_EQ(links[0].speakerID, "S1");
    EXPECT_EQ(links[0].target, ProfileTarget::existing("p1"));
    EXPECT_EQ(links[1].speakerID, "S2");
    EXPECT_EQ(links[1].target, ProfileTarget::existing("p2"));
    // Both callbacks must produce the same kind of link, down to this flag; the expected value
    // itself is not fixed here.
    EXPECT_EQ(links[0].byName, links[1].byName);
}

TEST(ReviewWindowWiring, TheSpeedPopUpSelectsOnlyARateItOffers) {
    struct Case {
        double rate;
        std::optional<int> index;
    };
    // A rate between two offered ones is not rounded: 1.1 lies between 1.0 and 1.25 and gives no
    // index, as does 0.5 below the lowest.
    for (const Case& c : std::vector<Case>{{1.0, 0}, {1.25, 1}, {1.5, 2}, {2.0, 3}, {1.1, std::nullopt},
                                           {0.5, std::nullopt}}) {
        EXPECT_EQ(ReviewPlaybackControls::speedIndex(c.rate), c.index) << c.rate;
    }
}

TEST(ReviewWindowWiring, TheListsSpeakerChoicesAndWordQuestionsReachTheSession) {
    SpeakersRig rig;
    TurnListView& list = rig.list();
    rig.meeting.engine->holdNext = true;
    list.onAssign({"T03"}, ReviewAssignTarget::unknown());
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.meeting.engine->isHolding(); }));
    rig.meeting.engine->release();
    ASSERT_TRUE(rig.pumpUntil([&] { return !rig.ranActions().empty(); }));
    const std::vector<SpeakerEditAction> actions = rig.ranActions();
    const auto* reassigned = std::get_if<SpeakerEditAction::ReassignTurns>(&actions.front().value);
    ASSERT_NE(reassigned, nullptr);
    EXPECT_EQ(reassigned->turnIDs, std::vector<std::string>{"T03"});
    // The unknown target arrives as a reassignment with no speaker, not as an action of its own.
    EXPECT_EQ(reassigned->to, std::nullopt);

    list.onNewSpeaker({"T04", "T05"});
    auto* sheet = rig.sheet<NewSpeakerSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->messageLabel()->text().toStdString(), "New speaker for 2 turns");
    sheet->cancelButton()->click();

    // Checked before the call, since calling an unset callback would end the test with an error
    // instead of a plain failure.
    ASSERT_TRUE(list.deletedWords);
    EXPECT_TRUE(list.deletedWords("T03").empty()) << "nothing deleted in this meeting";
    // Checked for being connected and not called.
    ASSERT_TRUE(list.revertRefusal);
}

TEST(ReviewSpeakerCommands, TheMicrophonesRelabelIsOfferedOnlyForACallWhoseMicrophoneWasOneSpeaker) {
    // The microphone has no clusters and a channel policy, so it stands for one speaker, while the
    // system track is split into two. Both rigs below use these same tracks, so the mode alone
    // decides whether the item shows.
    const std::vector<TrackDiarization> micAlone{diarizedTrack("mic", TrackPolicy::channel("mic:me", "Me"), 0),
                                                 diarizedTrack("system", TrackPolicy::diarized(), 2)};
    {
        SCOPED_TRACE("in person");
        SpeakersRig rig(false, micAlone, MeetingMode::inPerson);
        rig.window->refreshToolbar();
        EXPECT_FALSE(rig.window->bars().microphoneItem()->isVisible());
    }
    SpeakersRig rig(false, micAlone, MeetingMode::call);
    rig.window->refreshToolbar();
    QAction& item = *rig.window->bars().microphoneItem();
    EXPECT_EQ(item.text().toStdString(), "Label Speakers on My Microphone\u2026");
    ASSERT_TRUE(item.isVisible());
    ASSERT_TRUE(item.isEnabled());
    item.trigger();
    auto* box = rig.sheet<QMessageBox>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text().toStdString(), "Label the speakers on your microphone?");
    EXPECT_EQ(box->informativeText().toStdString(), ReviewSpeakerCommands::microphoneInformative);
    ASSERT_TRUE(rig.answer(QStringLiteral("Label Speakers")));
    ASSERT_TRUE(rig.pumpUntil([&] { return !rig.relabels().empty(); }));
    const std::vector<std::string> arguments = rig.relabels().front();
    // This argument tells the microphone's relabel apart from an ordinary one, so finding some
    // relabel in the engine would not be enough.
    EXPECT_NE(std::find(arguments.begin(), arguments.end(), "--others-in-room"), arguments.end());
}

TEST(ReviewSpeakerCommands, TheFootersLabelAgainRelabelsWithoutAskingAndAGoneWindowIgnoresAnAnswer) {
    SpeakersRig rig(false, {diarizedTrack("mic", TrackPolicy::diarized(), 3)});
    // Makes the footer offer its notice: the flag is set directly in the state, and the refresh
    // then rebuilds the notices from it.
    rig.session().state().snapshot.transcriptChanged = true;
    rig.window->refreshFooter();
    QPushButton* labelAgain = nullptr;
    for (QPushButton* button : rig.window->bars().notices()->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Label Again")) labelAgain = button;
    }
    ASSERT_NE(labelAgain, nullptr);
    labelAgain->click();
    // Must come before the loop runs again, while a question opened by the click would still be
    // showing.
    EXPECT_EQ(rig.sheet<QMessageBox>(), nullptr) << "no question first";
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.relabels().size() == 1; }));
    const std::vector<std::string> arguments = rig.relabels().front();
    EXPECT_EQ(std::find(arguments.begin(), arguments.end(), "--force"), arguments.end()) << "never forced";

    // A question still open when its window goes changes nothing.
    rig.commands().findMoreSpeakers();
    // Becomes null by itself if the box is deleted, so the delete at the end is harmless in that
    // case too.
    QPointer<QMessageBox> box = rig.sheet<QMessageBox>();
    ASSERT_TRUE(box);
    // A child dialog is destroyed with its window. Detaching it keeps it alive, so its button can
    // still be clicked afterwards, and leaves this test to delete it.
    box->setParent(nullptr);
    // From here on commands, list and sheet must not be called, as they go through the window. The
    // relabels helper reads the engine and still works.
    rig.window.reset();
    rig.settle();
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == QStringLiteral("Find More Speakers")) button->click();
    }
    rig.settle();
    // Still the one from Label Again: the late answer added none.
    EXPECT_EQ(rig.relabels().size(), 1U);
    delete box.data();
}

TEST(ReviewWindowWiring, EditingAWordOutsideEditModeTurnsTheModeOnOnlyWhileWordsMayBeEdited) {
    for (const bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "word editing blocked" : "words may be edited");
        SpeakersRig rig;
        TurnListView& list = rig.list();
        // The same flag that brings up the footer's notice also blocks word editing.
        if (blocked) rig.session().state().snapshot.transcriptChanged = true;
        ASSERT_FALSE(list.editingWords());
        ASSERT_TRUE(list.onRequestEditing);
        list.onRequestEditing();
        EXPECT_EQ(list.editingWords(), !blocked);
    }

    // The cell's own request, as its accessibility action makes it.
    SpeakersRig rig;
    auto* cell = dynamic_cast<TurnCellView*>(rig.list().table().viewForRow(0, false));
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(cell->bodyText()->onEditWord);
    // One call has to do two things: switch the edit mode on, since it starts off, and open the
    // field on word 0.
    EXPECT_TRUE(cell->bodyText()->onEditWord(0));
    EXPECT_TRUE(rig.list().editingWords());
    EXPECT_TRUE(rig.list().wordEditor().wordEdit());
}

TEST(ReviewSpeakerCommands, TheSpeakerOfASplitsNewPartIsNotFocusedWhileAWordFieldIsOpen) {
    SpeakersRig rig;
    // Copied before editing starts. It needs T03 to have at least one word.
    const WordRef first = rig.session().shown().words("T03").front().ref;
    rig.window->searchField()->setText(QStringLiteral("billing"));
    rig.settle();
    // Confirms that the search has taken hold; otherwise the checks at the end would say nothing
    // about keeping it.
    ASSERT_EQ(rig.window->query(), "billing");
    // The mode comes first, then the field, and the check after them makes sure that a field is
    // really open when the focus is requested.
    rig.window->wordCommands().setEditMode(true);
    rig.list().wordEditor().beginEditing(0, 0, 0, false);
    ASSERT_TRUE(rig.list().wordEditor().wordEdit());
    // A refusal must return false and leave the search alone. The query and the field's text are
    // checked separately because the query follows the typed text only after the loop has run.
    EXPECT_FALSE(rig.window->joins().focusSpeaker(first, std::string("T03"), std::nullopt));
    EXPECT_EQ(rig.window->query(), "billing") << "the search stays";
    EXPECT_EQ(rig.window->searchField()->text(), QStringLiteral("billing"));
}

}  // namespace ReviewSpeakerCommandsTests
}  // namespace auren
