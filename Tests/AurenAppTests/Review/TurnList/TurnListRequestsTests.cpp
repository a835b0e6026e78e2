/*
 * Checks how a turn list asks for joins and splits, from keys pressed in the word field and from
 * menus and actions on the words. RequestingList puts a real TurnListView on screen, feeds it the
 * fixture's meeting and installs hooks that play the window's part. A key or a menu choice becomes
 * a request, a resolve hook answers it, and the outcome arrives at another hook as accepted,
 * refused or a message. The hooks append to vectors that the tests compare, so the table-driven
 * tests build a fresh list for each case.
 */
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/Review/TurnList/TurnListRequests.hpp"
#include "AurenApp/Review/TurnList/TurnListView.hpp"
#include "AurenApp/Review/TurnList/TurnWordEditor.hpp"
#include "AurenApp/Review/Turns/TurnCellView.hpp"
#include "Review/TurnList/TurnListFixture.hpp"
#include "StoredScreenshot.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace TurnListRequestsTests {

using apptests::TurnListFixture;

// The fixture's rows: 0 holds T00 to T02 (the meeting's first row), 1 holds
// T03 alone, and the last row T29 alone.
constexpr int firstRow = 0;
// Row 1 is "great news", whose two words are the row's first and last, which makes it the smallest
// row that tells both ends apart.
constexpr int singleTurnRow = 1;

// A turn list on screen whose window side is faked: joins and splits are
// answered by `joinAnswer` and `splitAnswer` (by default: accepted, and
// nothing to join before the first row or after the last) and every request,
// acceptance, refusal and edit message is recorded.
struct RequestingList {
    // Members are initialized in the order they are declared, and a QWidget needs an existing
    // QApplication. The comma expression therefore makes the application and sets its look before
    // `list` is built.
    bool applicationMade = (apptests::testApplication(), apptests::useFixedLook(), true);
    // The list's content reads this fixture's maps through pointers, so the fixture is declared
    // before `list` and is destroyed after it.
    TurnListFixture meeting;
    std::unique_ptr<TurnListView> list = std::make_unique<TurnListView>();
    std::vector<ReviewJoinRequest> joinsAsked;
    std::vector<ReviewSplitRequest> splitsAsked;
    std::vector<ReviewJoinRequest> joined;
    std::vector<ReviewSplitRequest> split;
    std::vector<std::string> refusals;
    std::vector<std::optional<std::string>> messages;
    std::vector<std::string> edits;  // the texts the field sent to be saved
    // The resolve hooks look these two up at each request, so a test can assign another answer
    // after construction and the next request gets it.
    std::function<ReviewJoinResolution(const ReviewJoinRequest&)> joinAnswer;
    std::function<ReviewSplitResolution(const ReviewSplitRequest&)> splitAnswer;

    // With `editing` the window is activated and the list starts in word editing mode, as the
    // tests of keys need. Without it the menus can offer joins and splits.
    explicit RequestingList(bool editing = false) {
        TurnListRequests& requests = list->requests();
        joinAnswer = [this](const ReviewJoinRequest& request) {
            const std::vector<ReviewParagraph>& rows = list->paragraphs();
            // The rows are read from the list at the time of the request, so the edges stay right
            // after an update: a backward join from row 0 or a forward one from the last row finds
            // nothing.
            if (!request.forward && request.paragraphID == rows.front().id()) {
                return ReviewJoinResolution::nothing("There is no turn before this one to join.");
            }
            if (request.forward && request.paragraphID == rows.back().id()) {
                return ReviewJoinResolution::nothing("There is no turn after this one to join.");
            }
            // onJoin below records the request and drops this join, so no test compares the
            // speaker or the IDs given here.
            return ReviewJoinResolution::join(ReviewParagraphJoin{{}, "S1", {request.paragraphID}});
        };
        splitAnswer = [](const ReviewSplitRequest& request) {
            return ReviewSplitResolution::split(
                ReviewParagraphSplitCases::SplitTurn{request.turnID.value_or(""), request.word});
        };
        requests.resolveJoin = [this](const ReviewJoinRequest& request) {
            // Recording comes before answering, so `joinsAsked` also counts requests that end in a
            // refusal or in nothing, while `joined` grows on acceptance.
            joinsAsked.push_back(request);
            return joinAnswer(request);
        };
        requests.resolveSplit = [this](const ReviewSplitRequest& request) {
            splitsAsked.push_back(request);
            return splitAnswer(request);
        };
        requests.onJoin = [this](const ReviewParagraphJoin&, const ReviewJoinRequest& request) {
            joined.push_back(request);
        };
        requests.onSplit = [this](const ReviewParagraphSplit&, const ReviewSplitRequest& request) {
            split.push_back(request);
        };
        // Refusals of joins and splits share one vector. It receives those of chosen menu items
        // and actions; what the word field has to say arrives in `messages`.
        requests.onJoinRefused = [this](const std::string& message) { refusals.push_back(message); };
        requests.onSplitRefused = [this](const std::string& message) { refusals.push_back(message); };
        TurnWordEditor& editor = list->wordEditor();
        editor.onEditMessage = [this](const std::optional<std::string>& text) { messages.push_back(text); };
        editor.onEditWords = [this](const std::vector<ReviewWord>&, const std::string& text, bool,
                                    const ReviewRevision&) { edits.push_back(text); };
        // Under X11 this keeps the window manager from placing or resizing the window, so the list
        // can get exactly the size asked for. Showing and resizing still happen asynchronously,
        // hence the waits that follow.
        list->setWindowFlag(Qt::X11BypassWindowManagerHint, true);
        list->resize(700, 500);
        list->show();
        QGuiApplication::sync();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(list.get()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return list->width() == 700 && list->height() == 500; }));
        if (editing) {
            // A window that bypasses the window manager does not get the keyboard by itself, so it
            // is activated before any key is sent.
            list->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(list.get()));
        }
        TurnListContent content = meeting.content();
        // The epoch and run ID come back inside each request's revision as {0, 2, "run-4"}, which
        // lets a test see that a request names the state the list was showing.
        content.wordsEpoch = 2;
        content.runID = "run-4";
        list->update(std::move(content));
        list->setEditingWords(editing);
        QCoreApplication::processEvents();
    }

    TurnListRequests& requests() { return list->requests(); }
    TurnWordEditor& editor() { return list->wordEditor(); }
    WordEditField& field() { return editor().field(); }
    TurnTableView& table() { return list->table(); }
    int lastRow() const { return static_cast<int>(list->paragraphs().size()) - 1; }
    // The words come from the list and not from the fixture, so they follow whatever rows the last
    // update gave. `row` must be a valid index.
    std::vector<ReviewWord> rowWords(int row) const {
        return list->words(list->paragraphs()[static_cast<std::size_t>(row)]);
    }
    TurnCellView* cell(int row) { return dynamic_cast<TurnCellView*>(table().viewForRow(row, true)); }
    QPoint tableWordPoint(int row, std::size_t word) {
        // The word's centre goes from the text view's coordinates to the viewport's and then to
        // the table's, because menuFor takes a point in the table.
        TurnTextView* text = cell(row)->bodyText();
        const std::optional<QRectF> rect = text->rectOfWord(word);
        EXPECT_TRUE(rect);
        return table().tablePoint(text->mapTo(table().viewport(), rect->center().toPoint()));
    }
    std::vector<std::string> menuTitles(int row, std::size_t word) {
        std::vector<std::string> titles;
        // The menu is kept in a member so that its actions can be triggered after this returns.
        // The next call replaces it, and action pointers taken from the earlier menu end with it.
        menu = table().menuFor(tableWordPoint(row, word));
        // A missing menu gives an empty list, so tests that expect no offer compare with an empty
        // vector.
        for (const QAction* item : menu ? menu->actions() : QList<QAction*>{}) {
            titles.push_back(item->text().toStdString() + (item->isEnabled() ? "" : " (off)"));
        }
        return titles;
    }
    void key(Qt::Key key) {
        QTest::keyClick(&field(), key);
        QCoreApplication::processEvents();
    }
    // The field opened on one word of a row, as a click opens it.
    void open(int row, std::size_t word) {
        editor().beginEditing(row, word, word, false);
        ASSERT_TRUE(editor().wordEdit());
    }

    // Declared last, so it is destroyed before the list whose table built it.
    std::unique_ptr<QMenu> menu;
};

// What a key in the field is pressed with, and what it should ask.
enum class Caret { start, end, middle, selectAll };

// Home, End and Right are sent as real keys, so the caret moves the way a user moves it. The
// middle is one character in: "great" gets the caret after its "g". A text of one character would
// have no middle by this rule.
void place(RequestingList& shown, Caret caret) {
    switch (caret) {
        case Caret::start: shown.key(Qt::Key_Home); break;
        case Caret::end: shown.key(Qt::Key_End); break;
        case Caret::middle:
            shown.key(Qt::Key_Home);
            shown.key(Qt::Key_Right);
            break;
        case Caret::selectAll: shown.field().selectAll(); break;
    }
}

TEST(TurnListJoinKeys, TheDeleteKeysAskForAJoinOnlyAtTheRowsEndsOfAnUnchangedField) {
    struct Case {
        const char* name;
        int row;  // -1: the last row
        bool lastWord;
        std::size_t word;  // when not the last word
        Qt::Key key;
        Caret caret;
        bool asks;
        bool forward;
    };
    // The asking cases sit beside neighbours that differ in the word, the caret or the selection.
    // For Backspace on "great", the caret at the start asks, the caret after the "g" deletes the
    // "g", and a full selection deletes the word.
    const std::vector<Case> cases{
        {"Backspace at the start of the row's second word", singleTurnRow, false, 1, Qt::Key_Backspace, Caret::start,
         false, false},
        {"Backspace at the start of the row's first word", singleTurnRow, false, 0, Qt::Key_Backspace, Caret::start,
         true, false},
        {"Backspace on the first word with the word selected", singleTurnRow, false, 0, Qt::Key_Backspace,
         Caret::selectAll, false, false},
        {"Backspace inside the first word", singleTurnRow, false, 0, Qt::Key_Backspace, Caret::middle, false, false},
        {"Delete at the end of the row's last word", singleTurnRow, true, 0, Qt::Key_Delete, Caret::end, true, true},
        {"Delete at the end of a word before the last", singleTurnRow, false, 0, Qt::Key_Delete, Caret::end, false,
         false},
        {"Delete at the start of the last word", singleTurnRow, true, 0, Qt::Key_Delete, Caret::start, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A join that is accepted closes the field, so the cases cannot share a list.
        RequestingList shown(true);
        const int row = c.row < 0 ? shown.lastRow() : c.row;
        const std::vector<ReviewWord> words = shown.rowWords(row);
        const std::size_t index = c.lastWord ? words.size() - 1 : c.word;
        shown.open(row, index);
        // Copied before the key is pressed, because an accepted join ends the edit that holds it.
        const ReviewRevision seen = shown.editor().wordEdit()->seen;
        place(shown, c.caret);
        const QString before = shown.field().text();
        // Tells whether the key has something to delete inside the field: the selection, the "g"
        // before a middle caret, or the "n" after a caret at the start of "news". Backspace at the
        // start and Delete at the end have nothing, so the text must then stay equal although no
        // join was asked.
        const bool keyUsedByField = c.caret == Caret::selectAll || c.caret == Caret::middle ||
                                    (c.key == Qt::Key_Delete && c.caret == Caret::start);
        shown.key(c.key);
        if (!c.asks) {
            EXPECT_TRUE(shown.joinsAsked.empty());
            EXPECT_TRUE(shown.editor().wordEdit()) << "the field stays open";
            EXPECT_EQ(shown.field().text() != before, keyUsedByField) << "the key edits as usual";
            continue;
        }
        ASSERT_EQ(shown.joinsAsked.size(), 1u);
        // The cases that ask all use row 1, so the turn is T03. `fromField` separates this request
        // from one made by the menu, which is otherwise alike.
        const ReviewJoinRequest expected{
            .paragraphID = shown.list->paragraphs()[static_cast<std::size_t>(row)].id(),
            .forward = c.forward,
            .word = words[index].ref,
            .turnID = "T03",
            .seen = seen,
            .fromField = true,
        };
        EXPECT_EQ(shown.joinsAsked[0], expected);
        EXPECT_EQ(shown.joined, std::vector<ReviewJoinRequest>{expected}) << "the accepted join is handed on";
        EXPECT_FALSE(shown.editor().wordEdit()) << "the field closes before the join";
        EXPECT_TRUE(shown.edits.empty()) << "nothing was typed, nothing is saved";
    }
}

TEST(TurnListJoinKeys, NothingToJoinShowsTheMessageAndKeepsTheFieldAsItWas) {
    struct Case {
        const char* name;
        bool lastRow;
        Qt::Key key;
        Caret caret;
        const char* message;
    };
    const std::vector<Case> cases{
        {"Delete at the end of the meeting's last row", true, Qt::Key_Delete, Caret::end,
         "There is no turn after this one to join."},
        {"Backspace at the start of the meeting's first row", false, Qt::Key_Backspace, Caret::start,
         "There is no turn before this one to join."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RequestingList shown(true);
        const int row = c.lastRow ? shown.lastRow() : firstRow;
        // The edge needs the right word as well as the right row: the last word for Delete in the
        // last row, the first word for Backspace in row 0.
        shown.open(row, c.lastRow ? shown.rowWords(row).size() - 1 : 0);
        place(shown, c.caret);
        const QString before = shown.field().text();
        const int caret = shown.field().cursorPosition();
        shown.key(c.key);
        // The request is still made once. It is the answer "nothing" that leaves the field open
        // and turns into a message, so the list does not decide on its own that a row is at the
        // edge.
        ASSERT_EQ(shown.joinsAsked.size(), 1u);
        EXPECT_TRUE(shown.joined.empty());
        ASSERT_FALSE(shown.messages.empty());
        EXPECT_EQ(shown.messages.back(), std::optional<std::string>(c.message));
        ASSERT_TRUE(shown.editor().wordEdit()) << "the field stays open";
        EXPECT_EQ(shown.field().text(), before) << "nothing deleted";
        EXPECT_EQ(shown.field().cursorPosition(), caret);
    }
}

TEST(TurnListJoinKeys, OnceSomethingIsTypedTheKeysEditAndCommitAsUsual) {
    for (const Qt::Key key : {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return}) {
        SCOPED_TRACE(key);
        RequestingList shown(true);
        shown.open(singleTurnRow, 0);
        // Selecting all first makes "Wat" replace "great", so the field now differs from what it
        // opened with.
        shown.field().selectAll();
        QTest::keyClicks(&shown.field(), QStringLiteral("Wat"));
        // The caret goes where the same key would ask for a join or a split in an unchanged field.
        // Backspace at the start and Delete at the end then find nothing to delete, so "Wat" stays
        // as it is.
        place(shown, key == Qt::Key_Delete ? Caret::end : Caret::start);
        shown.key(key);
        EXPECT_TRUE(shown.joinsAsked.empty());
        EXPECT_TRUE(shown.splitsAsked.empty());
        if (key == Qt::Key_Return) {
            EXPECT_EQ(shown.edits, std::vector<std::string>{"Wat"}) << "Return commits the typed text";
            EXPECT_FALSE(shown.editor().wordEdit());
        } else {
            EXPECT_EQ(shown.field().text(), QStringLiteral("Wat"));
            EXPECT_TRUE(shown.editor().wordEdit());
        }
    }
}

TEST(TurnListJoinKeys, ReturnSplitsAtTheEndsOfAnUnchangedFieldAndCommitsElsewhere) {
    struct Case {
        const char* name;
        Caret caret;
        bool asks;
        bool after;
    };
    const std::vector<Case> cases{
        {"inside the text", Caret::middle, false, false},
        {"with the text selected", Caret::selectAll, false, false},
        {"at the end", Caret::end, true, true},
        {"at the start", Caret::start, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RequestingList shown(true);
        // T00 opens the row, so row words 2 and 3 are also its own words 2 and 3, "the
        // Kubernetes". With two words in the field, the first and last word of the request can
        // differ.
        shown.editor().beginEditing(firstRow, 2, 3, false);  // two words of T00
        ASSERT_TRUE(shown.editor().wordEdit());
        // A copy, because Return closes the field and the expected request needs its words, shown
        // text and revision afterwards.
        const WordEditTarget edit = *shown.editor().wordEdit();
        place(shown, c.caret);
        shown.key(Qt::Key_Return);
        EXPECT_FALSE(shown.editor().wordEdit()) << "the field closes either way";
        EXPECT_TRUE(shown.edits.empty()) << "nothing typed, nothing saved";
        if (!c.asks) {
            EXPECT_TRUE(shown.splitsAsked.empty());
            continue;
        }
        // At the end the request names the last word with `after` set (split behind "Kubernetes");
        // at the start it names the first word without it (split before "the"). The field's words
        // and text travel along.
        const ReviewSplitRequest expected{
            .word = c.after ? edit.words.back().ref : edit.words.front().ref,
            .after = c.after,
            .turnID = "T00",
            .seen = edit.seen,
            .field = ReviewSplitRequest::Field{edit.words, edit.shown},
        };
        ASSERT_EQ(shown.splitsAsked.size(), 1u);
        EXPECT_EQ(shown.splitsAsked[0], expected);
        EXPECT_EQ(shown.split, std::vector<ReviewSplitRequest>{expected});
    }
}

TEST(TurnListJoinKeys, ARefusedSplitFromTheFieldShowsTheRefusalAndKeepsTheField) {
    RequestingList shown(true);
    shown.splitAnswer = [](const ReviewSplitRequest&) {
        return ReviewSplitResolution::refused("The turn already ends here.");
    };
    shown.open(firstRow, 2);
    place(shown, Caret::end);
    shown.key(Qt::Key_Return);
    EXPECT_EQ(shown.splitsAsked.size(), 1u);
    EXPECT_TRUE(shown.split.empty());
    // Unlike an accepted split, a refused one must leave the edit open with the caret where it
    // was, and its text goes to the editor's message instead of `refusals`.
    ASSERT_TRUE(shown.editor().wordEdit());
    EXPECT_EQ(shown.field().cursorPosition(), shown.field().text().size());
    EXPECT_EQ(shown.messages.back(), std::optional<std::string>("The turn already ends here."));
}

TEST(TurnListJoinMenus, TheFirstWordOffersTheJoinAndLaterWordsTheSplit) {
    RequestingList shown;
    // On a first word a split would have nothing in front of it, so the join takes its place in
    // the menu.
    EXPECT_EQ(shown.menuTitles(singleTurnRow, 0), std::vector<std::string>{"Join With Previous Turn"});
    EXPECT_EQ(shown.menu->actions()[0]->toolTip(),
              QStringLiteral("This turn joins the one before it and takes its speaker."));
    shown.menu->actions()[0]->trigger();
    ASSERT_EQ(shown.joined.size(), 1u) << "choosing it resolves again and joins";
    EXPECT_EQ(shown.joined[0].paragraphID, "T03");
    EXPECT_FALSE(shown.joined[0].fromField);
    // The menu reports the same revision that the constructor put into the content, so the
    // receiver can compare it with its own state.
    EXPECT_EQ(shown.joined[0].seen, (ReviewRevision{0, 2, "run-4"}));

    EXPECT_EQ(shown.menuTitles(singleTurnRow, 1), std::vector<std::string>{"Split Turn Here"});
    shown.menu->actions()[0]->trigger();
    ASSERT_EQ(shown.split.size(), 1u);
    EXPECT_EQ(shown.split[0].word, shown.rowWords(singleTurnRow)[1].ref);
    // A split from the menu carries no field, since no words were open for editing.
    EXPECT_FALSE(shown.split[0].field);

    // An answer of "nothing" leaves the item out altogether, while a refusal keeps it as a
    // disabled item.
    EXPECT_TRUE(shown.menuTitles(firstRow, 0).empty()) << "the meeting's first row joins nothing";
}

TEST(TurnListJoinMenus, ARefusedJoinShowsDisabledAndAStaleChoiceReportsTheRefusal) {
    RequestingList shown;
    shown.joinAnswer = [](const ReviewJoinRequest&) {
        return ReviewJoinResolution::refused("Wait until the relabelling ends.");
    };
    EXPECT_EQ(shown.menuTitles(singleTurnRow, 0), std::vector<std::string>{"Join With Previous Turn (off)"});
    EXPECT_EQ(shown.menu->actions()[0]->toolTip(), QStringLiteral("Wait until the relabelling ends."));

    // The accessibility action keeps a refused join and reports it when chosen.
    TurnTextView* text = shown.cell(singleTurnRow)->bodyText();
    std::optional<TurnTextAction> action = text->joinAction();
    ASSERT_TRUE(action);
    EXPECT_EQ(action->title, QStringLiteral("Join With Previous Turn"));
    // Performing the action counts as handled even when the join is refused. The refusal then goes
    // to onJoinRefused and nothing is joined.
    EXPECT_TRUE(action->perform());
    EXPECT_TRUE(shown.joined.empty());
    EXPECT_EQ(shown.refusals, std::vector<std::string>{"Wait until the relabelling ends."});
}

TEST(TurnListJoinMenus, InWordEditingModeNeitherMenusNorActionsOfferJoinsOrSplits) {
    RequestingList shown;
    // The list was built outside editing mode and is switched now, so this also covers a change of
    // mode after the content arrived.
    shown.list->setEditingWords(true);
    EXPECT_TRUE(shown.menuTitles(singleTurnRow, 0).empty());
    EXPECT_TRUE(shown.menuTitles(singleTurnRow, 1).empty());
    TurnTextView* text = shown.cell(singleTurnRow)->bodyText();
    EXPECT_FALSE(text->joinAction());
    EXPECT_TRUE(text->splitChoices().empty());
}

TEST(TurnListJoinMenus, SplitRequestsGiveNoneForTheFirstWordThenOneAWord) {
    RequestingList shown;
    // A row of the three words "it failed twice" alone: T05 taken out of its row.
    std::vector<ReviewParagraph> rows = shown.list->paragraphs();
    ASSERT_EQ(rows[2].turnIDs(), (std::vector<std::string>{"T04", "T05"}));
    // T05 is copied into a new row 3 before it is removed from row 2. In the other order there
    // would be no second turn left to copy.
    rows.insert(rows.begin() + 3, ReviewParagraph{{rows[2].turns[1]}});
    rows[2].turns.pop_back();
    TurnListContent content = shown.meeting.content();
    content.paragraphs = rows;
    // meeting.content() leaves the epoch and run ID unset, so they are given again; the expected
    // requests below carry them.
    content.wordsEpoch = 2;
    content.runID = "run-4";
    shown.list->update(std::move(content));
    const std::vector<ReviewWord> words = shown.rowWords(3);
    ASSERT_EQ(words.size(), 3u);

    const auto request = [&](std::size_t i) {
        return std::optional<ReviewSplitRequest>(
            ReviewSplitRequest{words[i].ref, false, "T05", ReviewRevision{0, 2, "run-4"}, std::nullopt});
    };
    // The result has one entry per word, at the word's index. The first is empty because nothing
    // stands before it to split from: "it" gives none, "failed" and "twice" one request each.
    EXPECT_EQ(shown.requests().splitRequests(3),
              (std::vector<std::optional<ReviewSplitRequest>>{std::nullopt, request(1), request(2)}));
    EXPECT_TRUE(shown.splitsAsked.empty()) << "not resolved in advance";
    // A row past the end gives an empty list instead of failing.
    EXPECT_TRUE(shown.requests().splitRequests(99).empty());
}

TEST(TurnListJoinKeys, ReopenFieldOpensOnTheWordOnlyWhileNoOtherEditIsOpen) {
    RequestingList shown(true);
    const std::vector<ReviewWord> words = shown.rowWords(singleTurnRow);
    shown.open(firstRow, 4);
    const WordEditTarget open = *shown.editor().wordEdit();
    // While another word is open the call must return false and leave that edit untouched, even
    // though the word asked for exists.
    EXPECT_FALSE(shown.requests().reopenField(words[1].ref, true, "Joined.", std::nullopt));
    EXPECT_EQ(*shown.editor().wordEdit(), open) << "the open edit stays";

    shown.editor().cancel();
    // The word exists but lies in T03, so naming another turn makes the call fail. Without a turn
    // ID, as above, no turn is demanded.
    EXPECT_FALSE(shown.requests().reopenField(words[1].ref, true, "Joined.", "T99")) << "only in that turn";
    ASSERT_TRUE(shown.requests().reopenField(words[1].ref, true, "Joined.", "T03"));
    ASSERT_TRUE(shown.editor().wordEdit());
    EXPECT_EQ(shown.editor().wordEdit()->paragraphID, "T03");
    EXPECT_EQ(shown.editor().wordEdit()->first, 1u);
    EXPECT_FALSE(shown.field().hasSelectedText());
    EXPECT_EQ(shown.field().cursorPosition(), shown.field().text().size()) << "the caret at the end";
    EXPECT_EQ(shown.messages.back(), std::optional<std::string>("Joined."));
    EXPECT_TRUE(shown.requests().typingElsewhere());
}

TEST(TurnListJoinKeys, FocusSpeakerOpensThePopUpOfTheRowStartingWithTheWord) {
    RequestingList shown(true);
    std::vector<QToolButton*> opened;
    // Replacing the hook records the button and keeps a real pop-up from opening during the test.
    shown.list->openSpeakerMenu = [&](QToolButton* popUp) { opened.push_back(popUp); };
    const WordRef first = shown.rowWords(singleTurnRow)[0].ref;
    // The word starts the row of T03, so asking for it in T04 matches no row and nothing is
    // selected or opened.
    EXPECT_FALSE(shown.requests().focusSpeaker(first, "T04", std::nullopt)) << "no row of that turn starts there";
    ASSERT_TRUE(shown.requests().focusSpeaker(first, std::nullopt, std::nullopt));
    EXPECT_EQ(shown.list->selectedTurnIDs(), std::vector<std::string>{"T03"});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], shown.cell(singleTurnRow)->speakerPopUp());

    shown.open(firstRow, 0);
    // An open word edit blocks the call, so `opened` stays at the one entry from before.
    EXPECT_FALSE(shown.requests().focusSpeaker(first, std::nullopt, std::nullopt)) << "not while typing";
    EXPECT_EQ(opened.size(), 1u);
}

}  // namespace TurnListRequestsTests
}  // namespace auren
