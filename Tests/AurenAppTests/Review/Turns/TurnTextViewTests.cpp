/*
 * Shows transcript text in a TurnTextView and reads back word indexes, ranges, rectangles, tool
 * tips, marks and actions. ShownText makes the application, then sizes and shows a view; wordOf
 * and wordsOf build its words, whose place in the list is the index the view answers with. Points
 * to hit are taken from the view's own word rectangles, so they follow the font and the line
 * breaks in use. Callbacks, a paint counter and a parent widget then show what leaves the view.
 */
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/Review/Turns/TurnTextView.hpp"
#include "Review/Turns/TurnFixture.hpp"
#include "StoredScreenshot.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace TurnTextViewTests {

using apptests::TurnFixture;
using apptests::turnFixOf;

// A text view `width` wide and tall enough for its text, on screen.
struct ShownText {
    // Members are initialised in the order of their declaration, so this one has to stay above
    // `view`: a widget cannot be made before the application exists. The comma expression runs
    // both calls and then yields true.
    bool applicationMade = (apptests::testApplication(), apptests::useFixedLook(), true);
    std::unique_ptr<TurnTextView> view{TurnTextView::make()};

    // The height is measured before the view has its text, which works because heightOf is static.
    // The exposure check is an EXPECT because a fatal assertion cannot be used in a constructor,
    // so a test goes on even when the window did not appear.
    ShownText(const std::string& text, const std::vector<ReviewWord>& words, int width = 400) {
        view->resize(width, static_cast<int>(std::ceil(TurnTextView::heightOf(text, width))) + 4);
        view->show(text, words, QColor(Qt::black));
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
};

// Every word made here is in segment "seg-1", so `index` alone tells two references apart.
ReviewWord wordOf(const std::string& text, std::int64_t index, double start = 0,
                  std::optional<TranscriptWordFix> fix = std::nullopt, bool revertible = true) {
    return ReviewWord(WordRef{"seg-1", index}, text, start, std::move(fix), revertible);
}

std::vector<ReviewWord> wordsOf(const std::vector<std::string>& texts) {
    std::vector<ReviewWord> words;
    for (std::size_t i = 0; i < texts.size(); ++i) words.push_back(wordOf(texts[i], static_cast<std::int64_t>(i)));
    return words;
}

// The middle of the gap between words `a` and `a + 1`.
QPointF spaceAfter(const TurnTextView& view, std::size_t a) {
    // Both words must have been found and stand on one line: the optionals are read unchecked, and
    // halfway to a word on the next line is no gap. With the left word ending at x 50 and the
    // right one starting at 54, the point is at x 52.
    const QRectF left = *view.rectOfWord(a);
    const QRectF right = *view.rectOfWord(a + 1);
    return QPointF((left.right() + right.left()) / 2, left.center().y());
}

// A gap between two words counts for the word before it, while the space past a line's end or
// under the text counts for no word.
TEST(TurnTextView, HitsTheWordUnderAPoint) {
    const TurnFixture standup(TurnFixture::standup());
    const apptests::TurnRow& ada = standup.rows.at(0);
    const apptests::TurnRow& repeated = standup.rows.at(2);
    struct Case {
        std::string name;
        std::string text;
        std::vector<ReviewWord> words;
        int width;
        std::function<QPointF(const TurnTextView&)> point;
        std::optional<std::size_t> expected;
    };
    const std::vector<Case> cases{
        {"the space after a word", ada.text, ada.words, 400, [](const TurnTextView& v) { return spaceAfter(v, 2); },
         2},
        {"the gap past a short last line", ada.text, ada.words, 200,
         [](const TurnTextView& v) {
             // The narrow width wraps the text, and the point sits 4 pixels in from the right edge
             // at the height of the last word. The case needs that last line to end before this x.
             const QRectF last = *v.rectOfWord(v.wordRanges().size() - 1);
             return QPointF(v.width() - 4, last.center().y());
         },
         std::nullopt},
        {"below the last line", ada.text, ada.words, 400,
         [](const TurnTextView& v) { return QPointF(5, v.rectOfWord(0)->bottom() + 40); }, std::nullopt},
        {"the second of a repeated word", repeated.text, repeated.words, 400,
         [](const TurnTextView& v) { return v.rectOfWord(1)->center(); }, 1},
        {"a word in other case and accents", "Caf\u00E9 R\u00C9SUM\u00C9 ends", wordsOf({"cafe", "resume", "ends"}),
         400, [](const TurnTextView& v) { return v.rectOfWord(1)->center(); }, 1},
        {"the place of a missing word", "alpha beta gamma", wordsOf({"alpha", "zeta", "gamma"}), 400,
         [](const TurnTextView& v) { return QPointF(v.rectOfWord(2)->left() - 20, v.rectOfWord(2)->center().y()); },
         0},
    };
    // Points are worked out once the view is laid out. In the missing-word case, 20 pixels left of
    // "gamma" falls on "beta", which matches no word; "zeta" has no range, so the answer is 0, the
    // found word before it.
    for (const Case& c : cases) {
        const ShownText shown(c.text, c.words, c.width);
        EXPECT_EQ(shown.view->wordIndex(c.point(*shown.view)), c.expected) << c.name;
    }
}

TEST(TurnTextView, FindsEachWordInTheTextOnlyOnce) {
    const TurnFixture standup(TurnFixture::standup());
    const apptests::TurnRow& repeated = standup.rows.at(2);
    ASSERT_EQ(repeated.text, "the the report");
    const ShownText shown(repeated.text, repeated.words);
    // A range is a start and a length in UTF-16 units. The search goes on behind the last match,
    // so the second "the" starts at 3 + 1 = 4 and not at 0, and "report" at 4 + 3 + 1 = 8.
    EXPECT_EQ(shown.view->wordRanges(),
              (std::vector<std::optional<UTF16Range>>{UTF16Range{{0}, 3}, UTF16Range{{4}, 3}, UTF16Range{{8}, 6}}));
    EXPECT_EQ(shown.view->shownText(0, 2), "the the report");

    const ShownText loose("Caf\u00E9 beta R\u00C9SUM\u00C9", wordsOf({"cafe", "zeta", "resume"}));
    // Matching ignores case and accents, but the ranges count the text as shown. An accented
    // letter is one UTF-16 unit here, so the last word starts at 4 + 1 + 4 + 1 = 10; in UTF-8
    // bytes it would be 11. The failed "zeta" does not keep "resume" from being found.
    EXPECT_EQ(loose.view->wordRanges(),
              (std::vector<std::optional<UTF16Range>>{UTF16Range{{0}, 4}, std::nullopt, UTF16Range{{10}, 6}}));
    EXPECT_FALSE(loose.view->rectOfWord(1)) << "a word not found has no place";
    // Both bounds are included. A span that starts at the word not found gives nothing, while 0 to
    // 2 has found words at both ends and takes whatever stands between them, here "beta".
    EXPECT_FALSE(loose.view->shownText(1, 2));
    EXPECT_EQ(loose.view->shownText(0, 2), "Caf\u00E9 beta R\u00C9SUM\u00C9") << "inner text as shown";
}

TEST(TurnTextView, DescribesAFixInItsToolTip) {
    // The two spaces in the heard words come out as one in the expected sentences.
    const TranscriptWordFix edited = turnFixOf(1, 2, "Cooper  Netties", TranscriptWordFixKind::reviewEdit);
    struct Case {
        TranscriptWordFix fix;
        bool revertible;
        std::string expected;
    };
    const std::string split = " (edited together and now in two speaker turns, so it can be neither reverted nor "
                              "edited here; the other words of each turn can)";
    const std::vector<Case> cases{
        {edited, true, "Heard as \u201CCooper Netties\u201D, you edited it"},
        {edited, false, "Heard as \u201CCooper Netties\u201D, you edited it" + split},
        {turnFixOf(1, 2, "cube", TranscriptWordFixKind::term), true,
         "Heard as \u201Ccube\u201D, a word-list term the local model chose"},
        {turnFixOf(1, 2, "cube", TranscriptWordFixKind::correction), true,
         "Heard as \u201Ccube\u201D, fixed by a learned correction"},
    };
    for (const Case& c : cases) EXPECT_EQ(TurnTextView::fixDescription(c.fix, c.revertible), c.expected);

    const ShownText shown("we shipped Kubernetes", {wordOf("we", 0), wordOf("shipped", 1),
                                                    wordOf("Kubernetes", 2, 1.5, edited)});
    EXPECT_EQ(shown.view->toolTipAt(shown.view->rectOfWord(2)->center()),
              QString::fromStdString(cases[0].expected));
    EXPECT_FALSE(shown.view->toolTipAt(shown.view->rectOfWord(1)->center())) << "an unfixed word has no tool tip";
    // The underline starts where the word does in the shown text: "we " and "shipped " take 3 + 8
    // = 11 units.
    ASSERT_EQ(shown.view->fixMarks().size(), 1u);
    EXPECT_EQ(shown.view->fixMarks()[0].start, 11);
    EXPECT_EQ(shown.view->fixMarks()[0].format.underlineStyle(), QTextCharFormat::DotLine);
}

// No actions and an empty list both give an empty vector, so a comparison through this helper
// cannot tell them apart.
std::vector<std::string> titles(const std::optional<std::vector<TurnTextAction>>& actions) {
    std::vector<std::string> all;
    if (actions) {
        for (const TurnTextAction& action : *actions) all.push_back(action.title.toStdString());
    }
    return all;
}

// "we shipped Cooper Netties today": the three middle words are one fix of
// the user's edit, "we" and "today" unfixed.
std::vector<ReviewWord> threeWordFix() {
    // `end` is one past the last word, so 1 to 4 covers words 1, 2 and 3, and the heard text
    // belongs to the three together.
    const TranscriptWordFix fix = turnFixOf(1, 4, "ship cube ernetes", TranscriptWordFixKind::reviewEdit);
    // The start of "today" is 3600 + 2 * 60 + 5.9 seconds, which the titles show as 01:02:05 with
    // the fraction dropped.
    return {wordOf("we", 0, 1), wordOf("shipped", 1, 2, fix), wordOf("Cooper", 2, 3, fix),
            wordOf("Netties", 3, 4, fix), wordOf("today", 4, 3725.9)};
}

TEST(TurnTextView, OffersOneRevertForAFixOfSeveralWords) {
    const ShownText shown("we shipped Cooper Netties today", threeWordFix());
    shown.view->canRevertFix = true;
    shown.view->canEditWord = [] { return true; };
    const std::string fixed = ", Heard as \u201Cship cube ernetes\u201D, you edited it)";
    // Five words give a play and an edit title each, and the revert comes once, after the first
    // word of the fix: 11 titles.
    EXPECT_EQ(titles(shown.view->accessibilityCustomActions()),
              (std::vector<std::string>{
                  "Play from \u201Cwe\u201D (00:00:01)",
                  "Edit \u201Cwe\u201D",
                  "Play from \u201Cshipped\u201D (00:00:02" + fixed,
                  "Edit \u201Cshipped\u201D",
                  "Revert to \u201Cship cube ernetes\u201D",
                  "Play from \u201CCooper\u201D (00:00:03" + fixed,
                  "Edit \u201CCooper\u201D",
                  "Play from \u201CNetties\u201D (00:00:04" + fixed,
                  "Edit \u201CNetties\u201D",
                  "Play from \u201Ctoday\u201D (01:02:05)",
                  "Edit \u201Ctoday\u201D",
              }));

    shown.view->revertRefusal = [](const WordRef&) { return std::optional<std::string>("Not now."); };
    EXPECT_EQ(titles(shown.view->accessibilityCustomActions()).size(), 10u) << "a refused revert is not offered";
}

TEST(TurnTextView, OffersOnlyPlaySplitJoinAndRestoreWhenFixesCannotBeReverted) {
    const ShownText shown("we shipped Cooper Netties today", threeWordFix());
    // With this off the edit titles go as well as the revert, even though canEditWord still
    // answers true.
    shown.view->canRevertFix = false;
    shown.view->canEditWord = [] { return true; };
    const auto split = std::make_shared<const SplitChoice>(ReviewSplitRequest{.word = {"seg-1", 4}});
    // The list runs parallel to the words, and null means no split is offered before that word.
    // The choice at place 4 therefore comes right after the play title of "today".
    shown.view->splitChoices = [split] {
        return std::vector<std::shared_ptr<const SplitChoice>>{nullptr, nullptr, nullptr, nullptr, split};
    };
    const auto join = std::make_shared<const JoinChoice>(ReviewJoinRequest{.paragraphID = "T1"});
    shown.view->joinChoice = [join] { return join; };
    // A text of 40 characters is shown whole. The second has 41, the last of them two bytes long
    // in UTF-8, and is cut to 39 and an ellipsis, so the quoted part is 40 characters again.
    const std::string forty(40, 'x');
    shown.view->deletedWordsChoices = [forty] {
        return std::vector<ReviewDeletedWords>{{"seg-1", forty, 0}, {"seg-2", forty + "\u00E9", 0}};
    };
    const std::string fixed = ", Heard as \u201Cship cube ernetes\u201D, you edited it)";
    EXPECT_EQ(titles(shown.view->accessibilityCustomActions()),
              (std::vector<std::string>{
                  "Join With Previous Turn",
                  "Play from \u201Cwe\u201D (00:00:01)",
                  "Play from \u201Cshipped\u201D (00:00:02" + fixed,
                  "Play from \u201CCooper\u201D (00:00:03" + fixed,
                  "Play from \u201CNetties\u201D (00:00:04" + fixed,
                  "Play from \u201Ctoday\u201D (01:02:05)",
                  "Split Turn Before \u201Ctoday\u201D",
                  "Restore Deleted \u201C" + forty + "\u201D",
                  "Restore Deleted \u201C" + std::string(39, 'x') + "\u2026\u201D",
              }));
}

TEST(TurnTextView, ActionsReachTheirCallbacksUntilTheViewIsGone) {
    // Held by pointer so that the view can be destroyed midway while the action list lives on.
    auto shown = std::make_unique<ShownText>("we shipped Cooper Netties today", threeWordFix());
    TurnTextView& view = *shown->view;
    view.canRevertFix = true;
    view.canEditWord = [] { return true; };
    std::vector<std::string> heard;
    view.onPlay = [&](double start) { heard.push_back("play " + std::to_string(static_cast<int>(start))); };
    view.onRevertFix = [&](const WordRef& ref) { heard.push_back("revert " + std::to_string(ref.word)); };
    std::optional<std::vector<TurnTextAction>> actions = view.accessibilityCustomActions();
    ASSERT_TRUE(actions);
    // Places 0 and 1 are play and edit of "we", 2 and 3 those of "shipped", and 4 is the revert,
    // which hands over word 1, the first of the fix.
    EXPECT_FALSE((*actions)[1].perform()) << "editing without an editor installed fails";
    EXPECT_TRUE((*actions)[2].perform());
    EXPECT_TRUE((*actions)[4].perform());

    // Qt owns the accessible interface, so it must not be deleted here. Its actions go by their
    // titles, so doAction needs the exact title, time included.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->actionInterface(), nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Help),
              QStringLiteral("Click a word to play from it, or choose a word in the actions."));
    EXPECT_EQ(accessible->actionInterface()->actionNames().size(), 11);
    accessible->actionInterface()->doAction(QStringLiteral("Play from \u201Ctoday\u201D (01:02:05)"));
    EXPECT_EQ(heard, (std::vector<std::string>{"play 2", "revert 1", "play 3725"}));

    shown.reset();
    EXPECT_FALSE((*actions)[0].perform()) << "an action of a view that is gone does nothing";
    EXPECT_EQ(heard.size(), 3u);
}

// Counts the paint events a widget gets.
struct Paints : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        // False lets the event go on to the widget; true would stop the very painting that is
        // counted.
        return false;
    }
};

TEST(TurnTextView, MovesThePlayingHighlightAndKeepsTheFixMarks) {
    const ShownText shown("we shipped Cooper Netties today", threeWordFix());
    TurnTextView& view = *shown.view;
    Paints paints;
    view.installEventFilter(&paints);

    view.setPlayingWord(4);
    // Painting waits for the event loop, so pending events are handled before the count is read.
    // The words before "today" take 3 + 8 + 7 + 8 = 26 units, which is where its mark starts.
    QCoreApplication::processEvents();
    ASSERT_EQ(view.playingMarks().size(), 1u);
    EXPECT_EQ(view.playingMarks()[0].start, 26);
    EXPECT_EQ(view.playingMarks()[0].length, 5);
    const int painted = paints.count;
    EXPECT_GE(painted, 1);
    view.setPlayingWord(4);
    QCoreApplication::processEvents();
    EXPECT_EQ(paints.count, painted) << "the same playing word again changes nothing";

    view.setPlayingWord(std::nullopt);
    EXPECT_TRUE(view.playingMarks().empty());
    EXPECT_EQ(view.fixMarks().size(), 3u) << "the dotted fix underlines stay";
    // The five words have indexes 0 to 4, so 9 is out of range and leaves no mark, as with no
    // playing word.
    view.setPlayingWord(9);
    EXPECT_TRUE(view.playingMarks().empty()) << "a word that does not exist is not marked";
    view.removeEventFilter(&paints);
}

TEST(TurnTextView, ShowsTheCursorOfTheModeOverTheWordsOnly) {
    const ShownText shown("we shipped today", wordsOf({"we", "shipped", "today"}));
    TurnTextView& view = *shown.view;
    // The move is sent straight to the view, so the real pointer plays no part and the cursor can
    // be read as soon as the call returns.
    const auto cursorAt = [&](QPointF point) {
        QMouseEvent move(QEvent::MouseMove, point, view.mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &move);
        return view.cursor().shape();
    };
    const QPointF word = view.rectOfWord(1)->center();
    const QPointF pastTheLine(view.width() - 3, word.y());
    EXPECT_EQ(cursorAt(word), Qt::PointingHandCursor);
    EXPECT_EQ(cursorAt(pastTheLine), Qt::ArrowCursor);
    view.setEditingWords(true);
    EXPECT_EQ(cursorAt(word), Qt::IBeamCursor);
    EXPECT_EQ(cursorAt(pastTheLine), Qt::ArrowCursor);
}

// Records the clicks that reach a widget.
struct ClickTarget : QWidget {
    std::vector<QPoint> clicks;
    void mousePressEvent(QMouseEvent* event) override { clicks.push_back(event->position().toPoint()); }
};

TEST(TurnTextView, LetsClicksThroughToTheWidgetBeneath) {
    // The application has to come first, as the table is a widget built on the stack.
    apptests::testApplication();
    apptests::useFixedLook();
    ClickTarget table;
    table.resize(400, 60);
    // The table is the parent and deletes the view, so a plain pointer is kept.
    TurnTextView* view = TurnTextView::make(&table);
    view->setGeometry(10, 20, 380, 30);
    view->show("we shipped today", wordsOf({"we", "shipped", "today"}), QColor(Qt::black));
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, view->rectOfWord(1)->center().toPoint());
    ASSERT_EQ(table.clicks.size(), 1u);
    // The press is recorded in the table's coordinates; taking off the view's corner (10, 20)
    // turns (70, 35), say, into (60, 15) in the view.
    EXPECT_EQ(view->wordIndex(QPointF(table.clicks[0] - QPoint(10, 20))), 1u) << "the table finds the word";
    EXPECT_EQ(view->focusPolicy(), Qt::NoFocus);

    const std::optional<ReviewWord> rebuilt = view->reviewWord(2);
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->ref, (WordRef{"seg-1", 2}));
    EXPECT_EQ(rebuilt->text, "today");
    EXPECT_FALSE(view->reviewWord(3));
}

TEST(TurnTextView, MeasuresTheHeightOfItsLines) {
    apptests::testApplication();
    apptests::useFixedLook();
    const std::string text = "we shipped the Kubernetes upgrade on Friday and the dashboards came back";
    const double oneLine = TurnTextView::heightOf("we", 400);
    EXPECT_GT(oneLine, 13);
    // Width does not matter while the text fits on one line, so the long text at 2000 is as high
    // as "we" at 400.
    EXPECT_DOUBLE_EQ(TurnTextView::heightOf(text, 2000), oneLine);
    const double narrow = TurnTextView::heightOf(text, 120);
    // The text has to take at least three lines at this width; the half pixel allows for rounding.
    EXPECT_GT(narrow, 3 * oneLine - 0.5);
    const ShownText shown(text, {}, 120);
    EXPECT_DOUBLE_EQ(TurnTextView::heightOf(text, 120), narrow) << "measuring leaves nothing behind";
}

}  // namespace TurnTextViewTests
}  // namespace auren
