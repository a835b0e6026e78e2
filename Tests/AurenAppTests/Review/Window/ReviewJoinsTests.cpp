/*
 * Drives joining and splitting of transcript rows in a whole review window, through the list's
 * requests, the split sheet and the word-edit field. Joining rows of one speaker, or breaking a
 * row between turns, changes just the grouping; joining across speakers saves a reassignment, and
 * splitting inside a turn saves a split. Tests tell these apart by counting the speaker edits on
 * disk. Queued work advances when the test pumps it, so saved results are checked after pump() or
 * quiet(). A scripted engine stands in where a save must fail or pause midway, and the last test
 * reads the result through the command-line tool.
 */
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "AurenApp/Review/Split/SplitSheet.hpp"
#include "AurenApp/Review/TurnList/TurnListRequests.hpp"
#include "AurenApp/Review/TurnList/TurnListView.hpp"
#include "AurenApp/Review/TurnList/TurnWordEditor.hpp"
#include "AurenApp/Review/Turns/TurnCellView.hpp"
#include "AurenApp/Review/Window/EditModeBanner.hpp"
#include "AurenApp/Review/Window/ReviewJoins.hpp"
#include "AurenApp/Review/Window/ReviewKeyWindow.hpp"
#include "AurenApp/Review/Window/ReviewSurface.hpp"
#include "AurenApp/Review/Window/ReviewWordCommands.hpp"
#include "AurenAppTests/Review/Window/ReviewWindowFixture.hpp"
#include "AurenCLITests/ToolTestSupport.hpp"
#include "AurenMeetingTests/Workspace/Review/WordSavingReview.hpp"
#include "AurenCore/Base/AurenError.hpp"

namespace auren {
namespace ReviewJoinsTests {

using apptests::ReviewWindowRig;

// The fixture's rows: T00 to T02 (S1), T03 (S2), T04 and T05 (S3), T06 (S1)...
// A review window whose screen reader runs, recording what it announced and
// which speaker pop-ups the list opened. With `realSaves` its session saves
// through the real queue engine; otherwise the scripted engine runs the
// operations (their changes show only while they are queued or running).
struct JoiningRig : ReviewWindowRig {
    std::vector<std::string> announced;
    // Recorded in place of opening a menu. The buttons belong to the list's cells, so these
    // pointers are not owned here.
    std::vector<QToolButton*> popUps;
    // Null when the scripted engine is used; run() and savedEdits() test it to know which mode
    // they are in.
    std::unique_ptr<testsupport::WordSavingReview> saving;

    // The window is made in this constructor because the changed services have to be in place
    // before ReviewWindow::make receives them.
    explicit JoiningRig(bool realSaves = true) : ReviewWindowRig(false) {
        ReviewWindowServices made = services();
        made.screenReaderRunning = [] { return true; };
        // The callback captures this rig, so the window must not outlive it; the destructor sees
        // to that.
        made.announce = [this](const std::string& text) { announced.push_back(text); };
        std::shared_ptr<ReviewSession> review;
        if (realSaves) {
            saving = std::make_unique<testsupport::WordSavingReview>(apptests::TurnListFixture::turns());
            saving->open(env);
            review = saving->session;
        } else {
            meeting.open();
            review = meeting.session;
        }
        window = ReviewWindow::make("meeting-1", review, std::nullopt, made);
        // Waiting for the player lets the window's opening work settle before a test begins to act
        // on it.
        EXPECT_TRUE(pump([&] { return window->player().state() == ReviewPlayer::State::ready(); }));
        run();
        list().openSpeakerMenu = [this](QToolButton* popUp) { popUps.push_back(popUp); };
    }
    // The window goes first, while the session, the queues and the recording vectors still exist.
    // The run afterwards drains what closing left queued, before the members that work may use are
    // destroyed.
    ~JoiningRig() {
        window.reset();
        run();
    }

    ReviewSession& review() { return *window->review(); }
    // With real saves there are two main queues to drain, the saving review's and the meeting's.
    void run() {
        if (saving) saving->review.main->runUntilIdle();
        meeting.main->runUntilIdle();
    }
    // Each round drains the main queues, then handles Qt events, then asks the condition, so the
    // condition sees the effects of both.
    bool pump(const std::function<bool()>& condition) {
        return testsupport::waitUntil([&] {
            run();
            QCoreApplication::processEvents();
            return condition();
        });
    }
    // The queue quiet, every change shown.
    void quiet() {
        // An empty list is not enough, since the queue may still be draining its last operation.
        // The extra round afterwards lets the list take up the final change.
        EXPECT_TRUE(pump([&] { return review().editQueue().operations().empty() && !review().editQueue().draining(); }));
        run();
        QCoreApplication::processEvents();
    }
    TurnListView& list() { return *window->turnList(); }
    ReviewJoins& joins() { return window->joins(); }
    ReviewKeyWindow& keys() { return window->surface().ownedWindow(); }
    // These are the rows shown, so a search shortens the result.
    std::vector<std::vector<std::string>> rows() {
        std::vector<std::vector<std::string>> ids;
        for (const ReviewParagraph& paragraph : list().paragraphs()) ids.push_back(paragraph.turnIDs());
        return ids;
    }
    // Gives -1 when no shown row holds the turn, for example when a search hides it.
    int rowOf(const std::string& turnID) {
        const std::vector<ReviewParagraph>& shown = list().paragraphs();
        for (std::size_t row = 0; row < shown.size(); ++row) {
            if (shown[row].contains(turnID)) return static_cast<int>(row);
        }
        return -1;
    }
    // Empty both for a turn without a speaker and for a turn that isn't there, so a test that must
    // tell them apart has to check the row too.
    std::optional<std::string> speakerOf(const std::string& turnID) {
        const std::optional<ProjectedTurn> turn = review().shown().turn(turnID);
        return turn ? turn->speakerID : std::nullopt;
    }
    std::vector<ReviewWord> words(const std::string& turnID) { return review().shown().words(turnID); }
    // The ID may be that of any turn in the row. The row must be shown and must offer a join,
    // because the optional is read without a check.
    ReviewJoinRequest joinRequest(const std::string& rowID) {
        return *list().requests().joinRequest(rowOf(rowID));
    }
    // The turn must hold at least one word. `last` picks the word and `after` picks its side, so
    // (true, true) means the end of the turn and (false, false) its start. The current revision is
    // attached, as for a choice made just now.
    ReviewSplitRequest splitRequest(const std::string& turnID, bool last, bool after) {
        const std::vector<ReviewWord> held = words(turnID);
        return ReviewSplitRequest{last ? held.back().ref : held.front().ref, after, turnID,
                                  review().shown().revision(), std::nullopt};
    }
    // Breaks the row before a turn, as Return at a turn's start does.
    void breakBefore(const std::string& turnID) {
        joins().applySplit(ReviewParagraphSplitCases::BreakBefore{turnID}, review().shown().revision(), false,
                           std::nullopt);
    }
    std::size_t ran() const { return meeting.engine->ran.size(); }
    // The speaker edits saved in the meeting's journal.
    std::size_t savedEdits() { return saving ? saving->onDisk().journal.edits.size() : 0; }
    // Searches plain widgets with dynamic_cast, which doesn't need the banner class to have a Qt
    // meta-object of its own. An empty string means no banner was found.
    std::string banner() {
        for (QWidget* child : keys().findChildren<QWidget*>()) {
            if (auto* shown = dynamic_cast<EditModeBanner*>(child)) return shown->label()->text().toStdString();
        }
        return std::string();
    }
};

// The fixture shows T00 to T02 as one row, so the test first breaks it to have two rows of the
// same speaker to join.
TEST(ReviewJoins, AJoinOfOneSpeakersRowsOnlyMergesThem) {
    JoiningRig rig;
    rig.breakBefore("T01");
    ASSERT_EQ(rig.rows()[0], std::vector<std::string>{"T00"});
    ASSERT_EQ(rig.rows()[1], (std::vector<std::string>{"T01", "T02"}));
    const std::size_t saved = rig.savedEdits();

    rig.list().requests().joinChosen(JoinChoice(rig.joinRequest("T01")));
    // Checked before any pumping: a join that is just a regrouping takes effect within the call.
    EXPECT_EQ(rig.rows()[0], (std::vector<std::string>{"T00", "T01", "T02"}));
    rig.quiet();
    EXPECT_EQ(rig.savedEdits(), saved) << "no speaker edit saved";
    EXPECT_EQ(rig.announced, std::vector<std::string>{ReviewJoins::joinedMessage});
    EXPECT_EQ(rig.list().selectedTurnIDs(), (std::vector<std::string>{"T00", "T01", "T02"}));
}

// The speaker to take over comes from the earlier row, even when that row has none: the later row
// then loses its speaker as well.
TEST(ReviewJoins, AJoinAcrossSpeakersGivesTheLaterRowToTheEarlierRowsFirstSpeaker) {
    struct Case {
        const char* name;
        bool earlierUnknown;
        std::optional<std::string> speaker;
    };
    const std::vector<Case> cases{
        {"to the speaker before", false, "S1"},
        {"to no one when the row before has no speaker", true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JoiningRig rig;
        if (c.earlierUnknown) {
            // Clears the speaker of the whole first row through the window's own edit path, so the
            // save counted later is the join's alone.
            rig.window->perform([](std::shared_ptr<ReviewSession> review) {
                return review->speakerEdits().assign({"T00", "T01", "T02"}, ReviewAssignTarget::unknown());
            });
            rig.quiet();
            ASSERT_FALSE(rig.speakerOf("T00"));
            rig.window->refresh();
        }
        // A different speaker keeps T03 in a row of its own until the join.
        ASSERT_EQ(rig.rowOf("T03"), 1);
        const std::size_t saved = rig.savedEdits();
        rig.list().requests().joinChosen(JoinChoice(rig.joinRequest("T03")));
        ASSERT_TRUE(rig.pump([&] { return rig.rowOf("T03") == 0; })) << "the rows merge";
        rig.quiet();
        EXPECT_EQ(rig.speakerOf("T03"), c.speaker) << rig.window->problem().value_or("no problem");
        // Asked again after the queue is quiet, because the merge shown while the edit was pending
        // must also hold once it is saved.
        EXPECT_EQ(rig.rowOf("T03"), 0);
        EXPECT_EQ(rig.savedEdits(), saved + 1) << "one reassignment saved";
        EXPECT_FALSE(rig.window->problem());
        EXPECT_EQ(rig.announced, std::vector<std::string>{ReviewJoins::joinedAcrossMessage});
    }
}

TEST(ReviewJoins, AFailedReassignmentSeparatesTheRowsAgainAndShowsTheError) {
    JoiningRig rig(false);
    // The outcome and the hold are set up before the join, since the engine may take the operation
    // as soon as the queue is pumped.
    rig.meeting.engine->outcomes.push_back(std::make_exception_ptr(AurenError::io("The speaker changes were not saved.")));
    rig.meeting.engine->holdNext = true;
    rig.list().requests().joinChosen(JoinChoice(rig.joinRequest("T03")));
    ASSERT_TRUE(rig.pump([&] { return rig.meeting.engine->isHolding(); }));
    rig.window->refresh();
    // The list shows the expected result early, while the engine still holds the operation.
    EXPECT_EQ(rig.rowOf("T03"), 0) << "merged while the reassignment runs";
    rig.meeting.engine->release();
    ASSERT_TRUE(rig.pump([&] { return rig.window->problem().has_value(); }));
    // Searched for and not compared whole, so the window may add words around the engine's
    // message.
    EXPECT_NE(rig.window->problem()->find("The speaker changes were not saved."), std::string::npos)
        << *rig.window->problem();
    EXPECT_EQ(rig.rowOf("T03"), 1) << "the rows separate again";
    EXPECT_EQ(rig.speakerOf("T03"), "S2");
    // The remembered join has to go along with the failed reassignment, or the window would keep a
    // grouping that its speakers don't support.
    EXPECT_TRUE(rig.window->paragraphBreaks().joins().empty());
}

// A join needs the true row before, which a search may hide, while a split acts on a row the user
// can see.
TEST(ReviewJoins, JoinsUseEveryRowWhileSplitsUseTheRowsShown) {
    JoiningRig rig;
    rig.window->searchField()->setText(QStringLiteral("great news"));
    rig.quiet();
    ASSERT_EQ(rig.rowOf("T00"), -1) << "the search hides the row before T03";
    ASSERT_EQ(rig.rows().front(), std::vector<std::string>{"T03"});
    // The speaker S1 comes from the hidden first row, which shows that the resolver looked past
    // the search.
    EXPECT_EQ(rig.joins().resolveJoin(rig.joinRequest("T03")),
              ReviewJoinResolution::join(ReviewParagraphJoin{{"T03"}, "S1", {"T03"}}));

    EXPECT_EQ(rig.joins().resolveSplit(rig.splitRequest("T01", false, false)),
              ReviewSplitResolution::refused(ReviewJoins::startsHereMessage))
        << "no row shown holds T01";
    rig.window->searchField()->clear();
    rig.quiet();
    // The same request succeeds once the row is shown again, so it was the search that caused the
    // refusal.
    EXPECT_EQ(rig.joins().resolveSplit(rig.splitRequest("T01", false, false)),
              ReviewSplitResolution::split(ReviewParagraphSplitCases::BreakBefore{"T01"}));
}

TEST(ReviewJoins, SplitsAtATurnsEndsBreakTheRowOrSayWhyNot) {
    struct Case {
        const char* name;
        std::string turnID;
        bool lastWord;
        bool after;
        ReviewSplitResolution expected;
    };
    using Cases = ReviewParagraphSplitCases::BreakBefore;
    // The end of T00 and the start of T01 are the same boundary, so both resolve to a break before
    // T01. At the row's outer ends there is nothing to separate, and the refusal says why.
    const std::vector<Case> cases{
        {"the end of a turn before another of its row", "T00", true, true,
         ReviewSplitResolution::split(Cases{"T01"})},
        {"the end of the row's last turn", "T02", true, true, ReviewSplitResolution::refused("The turn already ends here.")},
        {"the start of a later turn of the row", "T01", false, false, ReviewSplitResolution::split(Cases{"T01"})},
        {"the start of the row's first turn", "T00", false, false,
         ReviewSplitResolution::refused(
             "The turn already starts here. Return at the start of a later word splits the turn before it.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JoiningRig rig;
        // Resolving only decides what a split would do; the rows change when a choice is applied.
        EXPECT_EQ(rig.joins().resolveSplit(rig.splitRequest(c.turnID, c.lastWord, c.after)), c.expected);
    }

    // Chosen from the menu, a row break selects the new row and opens its pop-up.
    JoiningRig rig;
    const std::size_t saved = rig.savedEdits();
    rig.list().requests().splitChosen(SplitChoice(rig.splitRequest("T00", true, true)));
    EXPECT_EQ(rig.rows()[0], std::vector<std::string>{"T00"});
    EXPECT_EQ(rig.rows()[1], (std::vector<std::string>{"T01", "T02"}));
    EXPECT_EQ(rig.list().selectedTurnIDs(), (std::vector<std::string>{"T01", "T02"}));
    // A row break has no save to wait for, so the pop-up is already recorded here, before the
    // queue is pumped.
    ASSERT_EQ(rig.popUps.size(), 1u);
    rig.quiet();
    EXPECT_EQ(rig.savedEdits(), saved) << "a row break saves no speaker edit";
}

// The pop-up is meant for naming the new turn's speaker. It must wait for the save, and it must
// not interrupt a user who has started something else by then.
TEST(ReviewJoins, ASplitInsideATurnOpensTheNewTurnsPopUpOnceSavedUnlessAFieldOpenedMeanwhile) {
    for (const bool fieldOpened : {false, true}) {
        SCOPED_TRACE(fieldOpened ? "a field opened meanwhile" : "nothing opened meanwhile");
        JoiningRig rig;
        // Row 0 and word index 2: the third word of T00, so the boundary is inside the turn.
        const std::optional<ReviewSplitRequest> request = rig.list().requests().splitRequest(0, 2);
        ASSERT_TRUE(request);
        rig.list().requests().splitChosen(SplitChoice(*request));
        EXPECT_TRUE(rig.popUps.empty()) << "not before the save";
        if (fieldOpened) {
            // Opened and closed again: no field is open, but the user moved on.
            rig.window->wordCommands().setEditMode(true);
            // Row 3 lies away from the row being split, so the field and the split don't touch the
            // same words.
            rig.list().wordEditor().beginEditing(3, 0, 0, false);
            ASSERT_TRUE(rig.list().wordEditor().wordEdit());
            rig.list().wordEditor().cancel();
        }
        rig.quiet();
        ASSERT_EQ(rig.rows()[0], std::vector<std::string>{"T00"}) << rig.window->problem().value_or("no problem");
        // rfind with position 0 is a prefix test. The new turn's ID starts with the old one's and
        // a slash, and the rest of it is left open.
        ASSERT_EQ(rig.rows()[1].front().rfind("T00/", 0), 0u) << rig.rows()[1].front();
        if (fieldOpened) {
            EXPECT_TRUE(rig.popUps.empty());
            continue;
        }
        ASSERT_EQ(rig.popUps.size(), 1u);
        // The pop-up must be that of the second row's cell, the part after the split, and not the
        // one of the row the request came from.
        EXPECT_EQ(rig.popUps[0], dynamic_cast<TurnCellView*>(rig.list().table().viewForRow(1, false))->speakerPopUp());
        const std::vector<std::string> second = rig.list().selectedTurnIDs();
        ASSERT_FALSE(second.empty());
        EXPECT_EQ(second[0].rfind("T00/", 0), 0u) << second[0];
        // Words keep their references through the split, so the chosen word can be recognised as
        // the new turn's first.
        EXPECT_EQ(rig.words(second[0]).front().ref, request->word);
    }
}

// One word has no boundary inside it to choose, and several rows give no single text to show.
TEST(ReviewJoins, TheSplitSheetOpensOnlyOverOneRowOfTwoWordsOrMore) {
    JoiningRig rig;
    // T07 ("good") alone in its row.
    rig.breakBefore("T08");
    struct Case {
        const char* name;
        std::vector<std::string> selected;
        bool opens;
    };
    const std::vector<Case> cases{
        {"no row", {}, false},
        {"two rows", {"T00", "T03"}, false},
        {"a row of one word", {"T07"}, false},
        {"a row of several words", {"T03"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.list().select(c.selected, false);
        rig.joins().splitTurn();
        auto* sheet = rig.keys().findChild<SplitSheet*>();
        EXPECT_EQ(rig.window->surface().showsSheet(), c.opens);
        EXPECT_EQ(sheet != nullptr, c.opens);
        // A cancelled sheet is deleted later, and processEvents alone may leave that deletion
        // pending. Sending the deferred deletes keeps the next case's findChild from finding the
        // old sheet.
        if (sheet) sheet->cancel();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_FALSE(rig.window->surface().showsSheet());
}

// The sheet over the first row (T00 to T02), the caret at `caret`.
SplitSheet* openSheetOnFirstRow(JoiningRig& rig, int caret) {
    rig.list().select({"T00"}, false);
    rig.joins().splitTurn();
    auto* sheet = rig.keys().findChild<SplitSheet*>();
    // A fatal assertion can't be used in a function that returns a value, so this records the
    // failure and returns null; each caller asserts on the result.
    EXPECT_NE(sheet, nullptr);
    if (!sheet) return nullptr;
    QTextCursor cursor = sheet->textView()->textCursor();
    cursor.setPosition(caret);
    sheet->textView()->setTextCursor(cursor);
    return sheet;
}

TEST(ReviewJoins, TheSplitSheetSplitsATurnOrBreaksTheRowAtATurnsStart) {
    {
        JoiningRig rig;
        SplitSheet* sheet = openSheetOnFirstRow(rig, 4);  // in "shipped", T00's second word
        ASSERT_TRUE(sheet);
        // Word indexes start at zero, and a caret inside a word chooses the boundary before that
        // word.
        ASSERT_EQ(sheet->splitIndex(), std::optional<std::size_t>(1));
        sheet->split();
        rig.quiet();
        ASSERT_EQ(rig.rows()[0], std::vector<std::string>{"T00"}) << rig.window->problem().value_or("no problem");
        EXPECT_EQ(rig.rows()[1].front().rfind("T00/", 0), 0u) << "T00 split at its second word";
        EXPECT_FALSE(rig.window->surface().showsSheet());
    }
    {
        JoiningRig rig;
        const std::string firstTurn =
            "we shipped the Kubernetes upgrade on Friday ";  // T01's first word starts after it
        // The text is plain ASCII, so its 44 bytes are also 44 caret positions.
        SplitSheet* sheet = openSheetOnFirstRow(rig, static_cast<int>(firstTurn.size()));
        ASSERT_TRUE(sheet);
        // T00 has seven words, 0 to 6, so index 7 is the first word of T01 and the split falls
        // between two turns.
        EXPECT_EQ(sheet->splitIndex(), std::optional<std::size_t>(7));
        const std::size_t saved = rig.savedEdits();
        sheet->split();
        rig.quiet();
        EXPECT_EQ(rig.rows()[0], std::vector<std::string>{"T00"});
        EXPECT_EQ(rig.savedEdits(), saved) << "only the row breaks";
    }
}

// The sheet remembers the words it was opened with. Once they have been replaced, its word index
// may point elsewhere, so the split is refused instead of being applied to the wrong place.
TEST(ReviewJoins, WordsChangedWhileTheSheetWasOpenAskToChooseAgain) {
    JoiningRig rig;
    SplitSheet* sheet = openSheetOnFirstRow(rig, 4);
    ASSERT_TRUE(sheet);
    rig.review().editQueue().setWordsEpoch(rig.review().editQueue().wordsEpoch() + 1);  // a reread brought another revision's words
    sheet->split();
    ASSERT_TRUE(rig.pump([&] { return rig.window->problem().has_value(); }));
    EXPECT_EQ(*rig.window->problem(),
              "The words were changed elsewhere while the split was being chosen; choose where to split again.");
    EXPECT_EQ(rig.rows()[0], (std::vector<std::string>{"T00", "T01", "T02"}));
}

TEST(ReviewJoins, SplitBoundaryFollowsTheWordThroughReplacementsAndDeletions) {
    struct Case {
        const char* name;
        std::int64_t word;
        bool atEnd;
        // Each move maps a half-open range of word indexes to a new one within a segment: {2, 3}
        // to {2, 5} turns one word into three.
        std::vector<ReviewWordMove> moves;
        ReviewJoins::Boundary expected;
    };
    // With {2, 3} becoming {2, 5}, a boundary before word 2 stays at 2, one after it goes to 4,
    // the last replacement, and word 6 shifts by two to 8. Moves apply in order: word 3 is deleted
    // to position 2, then two more words in front carry it to 4. After a deletion the boundary is
    // before a word, even if it was chosen at a word's end.
    const std::vector<Case> cases{
        {"no move", 2, true, {}, {{"s1", 2}, true}},
        {"replaced by three: the first", 2, false, {{"s1", {2, 3}, {2, 5}}}, {{"s1", 2}, false}},
        {"replaced by three, at the end: the last", 2, true, {{"s1", {2, 3}, {2, 5}}}, {{"s1", 4}, true}},
        {"deleted: where it was", 3, true, {{"s1", {2, 4}, {2, 2}}}, {{"s1", 2}, false}},
        {"after a replacement: shifted", 6, false, {{"s1", {2, 3}, {2, 5}}}, {{"s1", 8}, false}},
        {"in another segment: kept", 2, true, {{"s2", {0, 5}, {0, 0}}}, {{"s1", 2}, true}},
        {"deleted, then words put before it", 3, false, {{"s1", {2, 4}, {2, 2}}, {"s1", {0, 1}, {0, 3}}},
         {{"s1", 4}, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReviewWord word(WordRef{"s1", c.word}, "w", 0, std::nullopt, true);
        EXPECT_EQ(ReviewJoins::splitBoundary(word, c.atEnd, c.moves), std::optional<ReviewJoins::Boundary>(c.expected));
    }
    // Without a word there is nothing to follow, so no boundary comes back.
    EXPECT_FALSE(ReviewJoins::splitBoundary(std::nullopt, false, {}));
}

TEST(ReviewJoins, AfterTheWindowIsReleasedBothResolversSayTheReviewIsClosing) {
    JoiningRig rig;
    // Copies of the callbacks, kept so that they can still be called when the window that made
    // them is gone.
    const auto resolveJoin = rig.list().requests().resolveJoin;
    const auto resolveSplit = rig.list().requests().resolveSplit;
    // Both requests are built now, because the helpers read the list and the session through the
    // window.
    const ReviewJoinRequest join = rig.joinRequest("T03");
    const ReviewSplitRequest split = rig.splitRequest("T00", true, true);
    // A weak pointer doesn't prolong the window's life, and it shows when the last owner has let
    // go, which may be later than the reset.
    const std::weak_ptr<ReviewWindow> held = rig.window;
    rig.window.reset();
    // A volume plan still being computed holds the window until it ends.
    ASSERT_TRUE(rig.pump([&] { return held.expired(); }));
    // The resolvers have to notice that the window is gone and answer with a refusal, without
    // reaching into it.
    EXPECT_EQ(resolveJoin(join), ReviewJoinResolution::refused("The review is closing."));
    EXPECT_EQ(resolveSplit(split), ReviewSplitResolution::refused("The review is closing."));
}

// The review's own window on screen and active, in word-editing mode.
struct FieldRig : JoiningRig {
    explicit FieldRig(bool realSaves = true) : JoiningRig(realSaves) {
        ReviewKeyWindow& own = keys();
        // Lets the window show and become active without a window manager. It is set before
        // show(), because changing a flag on a visible window hides it.
        own.setWindowFlag(Qt::X11BypassWindowManagerHint, true);
        own.show();
        QGuiApplication::sync();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&own));
        own.activateWindow();
        // Keyboard focus goes to the active window, and the field tests depend on focus and real
        // key events.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&own));
        window->wordCommands().setEditMode(true);
        QCoreApplication::processEvents();
    }
    // Fetched anew on each use, since tests close the field and open it again.
    WordEditField& field() { return list().wordEditor().field(); }
    // Handles the events that follow the click, so the field's reaction is visible when this
    // returns.
    void key(Qt::Key key) {
        QTest::keyClick(&field(), key);
        QCoreApplication::processEvents();
    }
};

// The test follows one join from the keyboard: the field closes, keys are refused while the
// reassignment runs, and the field then opens on the same word.
TEST(ReviewJoinsField, BackspaceOnARowsFirstWordJoinsAtOnceHoldsKeysBackThenReopensTheField) {
    FieldRig rig;
    // Kept by reference and not by index, because the word's place in the row changes when the
    // rows merge.
    const WordRef first = rig.words("T03").front().ref;
    rig.list().wordEditor().beginEditing(rig.rowOf("T03"), 0, 0, false);
    ASSERT_TRUE(rig.list().wordEditor().wordEdit());
    // Backspace means a join only with the caret before the row's first character; elsewhere it
    // would delete text.
    rig.key(Qt::Key_Home);
    rig.key(Qt::Key_Backspace);

    EXPECT_FALSE(rig.list().wordEditor().wordEdit()) << "the field closed for the join";
    ASSERT_EQ(rig.keys().fieldClosedForJoin, std::optional<int>(1));
    // Built by hand and shown only to refuses(), so the question is asked without typing anything
    // into the window.
    const QKeyEvent typed(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    EXPECT_TRUE(rig.keys().refuses(typed, &rig.list().table())) << "keys are held back while it runs";
    ASSERT_TRUE(rig.pump([&] { return rig.rowOf("T03") == 0; })) << "merged";
    // The merge shows before the hold on keys is lifted, so the two are waited for separately.
    ASSERT_TRUE(rig.pump([&] { return !rig.keys().fieldClosedForJoin.has_value(); }));
    rig.quiet();
    EXPECT_EQ(rig.speakerOf("T03"), "S1");
    const std::optional<WordEditTarget>& reopened = rig.list().wordEditor().wordEdit();
    ASSERT_TRUE(reopened) << "the field is open again";
    EXPECT_EQ(reopened->words.front().ref, first);
    EXPECT_EQ(rig.field().cursorPosition(), 0) << "the caret where it was";
    EXPECT_EQ(rig.banner(), ReviewJoins::joinedAcrossMessage);
    // The same event is accepted now, so the refusal lasted only as long as the join.
    EXPECT_FALSE(rig.keys().refuses(typed, &rig.list().table()));

    // Return right there breaks the row again, before T03, and opens its speaker pop-up.
    const std::size_t saved = rig.savedEdits();
    rig.key(Qt::Key_Return);
    EXPECT_EQ(rig.rowOf("T03"), 1);
    EXPECT_EQ(rig.rows()[1].front(), "T03");
    EXPECT_EQ(rig.popUps.size(), 1u);
    rig.quiet();
    // The break separates the rows without undoing the reassignment: no further edit is saved, so
    // T03 stays with S1 in its own row.
    EXPECT_EQ(rig.savedEdits(), saved) << "only the row breaks";
}

TEST(ReviewJoinsField, AFailedSplitFromTheFieldOpensItAgainWithTheError) {
    FieldRig rig(false);
    // Queued before any key is pressed, so the split from the field is the operation that meets
    // this failure.
    rig.meeting.engine->outcomes.push_back(std::make_exception_ptr(AurenError::io("The split was not saved.")));
    const ReviewWord third = rig.words("T00").at(2);
    rig.list().wordEditor().beginEditing(0, 2, 2, false);
    // The caret before the third word makes Return split inside T00, which needs a save and so can
    // fail.
    rig.key(Qt::Key_Home);
    rig.key(Qt::Key_Return);
    EXPECT_FALSE(rig.list().wordEditor().wordEdit()) << "the field closed for the split";
    ASSERT_TRUE(rig.pump([&] { return rig.list().wordEditor().wordEdit().has_value(); }));
    // The same single word is open again with the caret at its start, so the user can retry from
    // where they were.
    EXPECT_EQ(rig.list().wordEditor().wordEdit()->words, std::vector<ReviewWord>{third});
    EXPECT_EQ(rig.field().cursorPosition(), 0);
    // The error appears both in the banner by the field and as the window's problem.
    EXPECT_NE(rig.banner().find("The split was not saved."), std::string::npos) << rig.banner();
    ASSERT_TRUE(rig.window->problem());
    EXPECT_NE(rig.window->problem()->find("The split was not saved."), std::string::npos);
}

TEST(ReviewJoinsField, ReturnAtAFieldsEndOnTheRowsLastTurnSaysTheTurnAlreadyEndsHere) {
    FieldRig rig;
    // Counts the words of the whole row, across T00 to T02, so the index is that of T02's last
    // word.
    const std::size_t last = rig.list().words(rig.list().paragraphs()[0]).size() - 1;
    rig.list().wordEditor().beginEditing(0, last, last, false);
    rig.key(Qt::Key_End);
    rig.key(Qt::Key_Return);
    // A refused split has nothing to save, so the field never closes and no pumping is needed.
    ASSERT_TRUE(rig.list().wordEditor().wordEdit()) << "the field stays open";
    EXPECT_EQ(rig.banner(), "The turn already ends here.");
    EXPECT_EQ(rig.rows()[0], (std::vector<std::string>{"T00", "T01", "T02"}));
}

}  // namespace ReviewJoinsTests
}  // namespace auren

namespace auren {
namespace ReviewJoinsTests {

// The speaker of each turn as `murmel speakers list --json --turns` of the
// meeting's folder prints it.
std::map<std::string, std::optional<std::string>> listedSpeakers(const std::filesystem::path& folder) {
    // The tool runs as a process of its own and sees only what is on disk, so it confirms the save
    // independently of the window's state.
    const testsupport::ToolRun listed = testsupport::runMurmel({"speakers", "list", "--json", "--turns", folder.string()});
    EXPECT_EQ(listed.status, 0) << listed.err;
    std::map<std::string, std::optional<std::string>> speakers;
    // The expectation above doesn't stop the function, so it returns early here and doesn't parse
    // output from a failed run.
    if (listed.status != 0) return speakers;
    const nlohmann::json document = nlohmann::json::parse(listed.out);
    for (const nlohmann::json& turn : document.at("turns")) {
        const nlohmann::json& speaker = turn.at("speakerID");
        // A null speaker is kept as an empty optional, so a turn with no speaker still has an
        // entry in the map.
        speakers[turn.at("id").get<std::string>()] =
            speaker.is_null() ? std::nullopt : std::optional<std::string>(speaker.get<std::string>());
    }
    return speakers;
}

TEST(ReviewJoinsTool, AJoinSavedByTheWindowShowsInTheToolsListingUnderOneSpeaker) {
    ASSERT_TRUE(std::filesystem::exists(AUREN_MURMEL_PATH)) << "the tool is not built beside the app";
    JoiningRig rig;
    const std::filesystem::path folder = rig.saving->folder();
    // The starting state is checked through the tool too, so the S1 found later must come from the
    // join.
    ASSERT_EQ(listedSpeakers(folder)["T03"], std::optional<std::string>("S2"));

    rig.list().requests().joinChosen(JoinChoice(rig.joinRequest("T03")));
    // Everything has to be written before the tool reads the folder.
    rig.quiet();
    ASSERT_FALSE(rig.window->problem()) << *rig.window->problem();
    const std::map<std::string, std::optional<std::string>> listed = listedSpeakers(folder);
    for (const char* turn : {"T00", "T01", "T02", "T03"}) {
        // at() throws for a turn missing from the listing, where operator[] would quietly add an
        // empty one.
        EXPECT_EQ(listed.at(turn), std::optional<std::string>("S1")) << turn;
    }
    EXPECT_EQ(listed.at("T04"), std::optional<std::string>("S3")) << "the next row keeps its speaker";
}

}  // namespace ReviewJoinsTests
}  // namespace auren
