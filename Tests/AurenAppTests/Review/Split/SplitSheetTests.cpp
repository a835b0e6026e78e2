/*
 * Exercises a real SplitSheet through its caret, keys and buttons, and checks which word it would
 * split at. Each test builds an OpenSheet, which shows a host window, opens the sheet over it and
 * records the times it asks to play. The test then moves the caret and reads back splitIndex, the
 * hint or the recorded times. The chosen word follows from the caret alone, so most expectations
 * rest on character offsets: alpha fills 0 to 5, beta 6 to 10 and gamma 11 to 16.
 */
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QWidget>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/Review/Split/SplitSheet.hpp"
#include "StoredScreenshot.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace SplitSheetTests {

// A row of the words alpha (at 61 s), beta (at 62.5 s) and gamma (at 64 s):
// the text "alpha beta gamma", 16 characters.
std::vector<ReviewWord> threeWords() {
    // gamma sits in another segment, where word numbers restart at 0, so the sheet's split index 2
    // is its place in this row and not its number in the WordRef.
    return {ReviewWord(WordRef{"seg-1", 0}, "alpha", 61.0, std::nullopt, true),
            ReviewWord(WordRef{"seg-1", 1}, "beta", 62.5, std::nullopt, true),
            ReviewWord(WordRef{"seg-2", 0}, "gamma", 64.0, std::nullopt, true)};
}

// A sheet over the three words, opened window-modal over a window of its
// own, with what it asked to play.
struct OpenSheet {
    // Must stay the first member: members are initialised in declaration order, and a QWidget
    // can't be constructed before the application exists. The comma expression runs both calls and
    // yields true.
    bool applicationMade = (apptests::testApplication(), apptests::useFixedLook(), true);
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    std::vector<double> played;
    SplitSheet* sheet;

    // turnStarts holds indexes into the three words, so {2} marks gamma. The play callback keeps
    // this, so an OpenSheet must stay at its address while its sheet can still play.
    explicit OpenSheet(std::set<std::size_t> turnStarts = {}) {
        window->setWindowFlag(Qt::X11BypassWindowManagerHint, true);
        window->resize(700, 500);
        window->show();
        // EXPECT and not ASSERT, because a fatal assertion returns from the function and can't be
        // used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        sheet = new SplitSheet({threeWords(), std::move(turnStarts), [this](double time) { played.push_back(time); }},
                               window.get());
        sheet->open();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet));
    }

    // textCursor() returns a copy, so the moved cursor takes effect only once it is set back.
    void caret(int position) {
        QTextCursor cursor = sheet->textView()->textCursor();
        cursor.setPosition(position);
        sheet->textView()->setTextCursor(cursor);
    }
    std::string hint() const { return sheet->hint()->text().toStdString(); }
};

TEST(SplitSheet, OpensAtItsSizeWithNothingChosen) {
    OpenSheet shown;
    EXPECT_EQ(shown.sheet->size(), QSize(SplitSheet::sheetWidth, SplitSheet::sheetHeight));
    EXPECT_EQ(shown.sheet->textView()->toPlainText(), QStringLiteral("alpha beta gamma"));
    EXPECT_TRUE(shown.sheet->textView()->isReadOnly());
    EXPECT_FALSE(shown.sheet->splitIndex());
    EXPECT_FALSE(shown.sheet->splitButton()->isEnabled());
    EXPECT_TRUE(shown.sheet->splitButton()->isDefault());
    EXPECT_TRUE(shown.sheet->playButton()->isEnabled());
    EXPECT_EQ(shown.hint(), "Click after the first word, where the second part starts.");
    EXPECT_EQ(shown.sheet->windowModality(), Qt::WindowModal);
}

TEST(SplitSheet, TheCaretChoosesTheFirstWordEndingAfterItButNeverTheFirstWord) {
    OpenSheet shown;
    // By caret 0 to 16: nothing in alpha, beta from the space after alpha,
    // gamma from the space after beta, nothing at the end.
    for (int caret = 0; caret <= 16; ++caret) {
        SCOPED_TRACE(caret);
        // A word counts while its end lies beyond the caret: 5 to 9 give beta, which ends at 10,
        // and 10 to 15 give gamma, which ends at 16. Below 5 that word is alpha, which would leave
        // the first part empty.
        const std::optional<std::size_t> expected =
            caret < 5 || caret == 16 ? std::nullopt : std::optional<std::size_t>(caret < 10 ? 1 : 2);
        shown.caret(caret);
        EXPECT_EQ(shown.sheet->splitIndex(), expected);
        EXPECT_EQ(shown.sheet->splitButton()->isEnabled(), expected.has_value());
    }
    shown.caret(7);
    // beta starts at 62.5 s and is shown as 00:01:02, without the half second.
    EXPECT_EQ(shown.hint(), "The second part starts at \u201Cbeta\u201D (00:01:02).");
    QTextCursor selecting = shown.sheet->textView()->textCursor();
    selecting.setPosition(1);
    // The anchor stays at 1 and the moving end goes to 12, inside gamma. Judged by that end the
    // sheet would choose index 2; judged by the start, inside alpha, it chooses nothing.
    selecting.setPosition(12, QTextCursor::KeepAnchor);
    shown.sheet->textView()->setTextCursor(selecting);
    EXPECT_FALSE(shown.sheet->splitIndex()) << "a selection counts from its start";
}

TEST(SplitSheet, AWordThatStartsATurnSaysTheTextOnlyBreaksThere) {
    OpenSheet shown({2});
    shown.caret(12);
    EXPECT_EQ(shown.sheet->splitIndex(), std::optional<std::size_t>(2));
    EXPECT_EQ(shown.hint(), "The second part starts at \u201Cgamma\u201D (00:01:04). A turn already starts there, so "
                            "the text only breaks there.");
    // Moving to beta, which starts no turn, must also take the extra sentence away again.
    shown.caret(6);
    EXPECT_EQ(shown.hint(), "The second part starts at \u201Cbeta\u201D (00:01:02).");
}

TEST(SplitSheet, EscapeCancelsReturnSplitsOnlyOnceAWordIsChosen) {
    {
        OpenSheet shown;
        QSignalSpy finished(shown.sheet, &QDialog::finished);
        QTest::keyClick(shown.sheet->textView(), Qt::Key_Return);
        // Lets queued events run first, so that a close that was merely posted would still be
        // counted.
        QCoreApplication::processEvents();
        EXPECT_EQ(finished.count(), 0) << "Return with nothing chosen does nothing";
        EXPECT_TRUE(shown.sheet->isVisible());
        shown.caret(8);
        QTest::keyClick(shown.sheet->textView(), Qt::Key_Return);
        // Fatal on failure, since at(0) below needs a recorded signal.
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Accepted);
        EXPECT_EQ(shown.sheet->splitIndex(), std::optional<std::size_t>(1));
    }
    {
        OpenSheet shown;
        QSignalSpy finished(shown.sheet, &QDialog::finished);
        // With a word chosen Return would accept, so the rejection below comes from Escape and not
        // from a missing choice.
        shown.caret(8);
        QTest::keyClick(shown.sheet->textView(), Qt::Key_Escape);
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Rejected);
        EXPECT_FALSE(shown.sheet->isVisible());
    }
}

TEST(SplitSheet, PlayFromHerePlaysFromTheChosenWordOrTheFirstWordsStart) {
    OpenSheet shown;
    // Carets 2 and 16 choose no word and fall back to alpha at 61.0; caret 7 chooses beta at 62.5.
    for (const int caret : {2, 16, 7}) {
        shown.caret(caret);
        shown.sheet->playButton()->click();
    }
    EXPECT_EQ(shown.played, (std::vector<double>{61.0, 61.0, 62.5}));
    EXPECT_TRUE(shown.sheet->isVisible()) << "playing leaves the sheet open";
}

TEST(SplitSheet, LooksAsStored) {
    // The stored picture: Tests/Fixtures/AurenApp/split-sheet.png.
    QApplication::setCursorFlashTime(0);  // a caret that does not blink
    OpenSheet shown({2});
    // Choosing gamma, a turn start, puts the longer hint and the enabled split button in the
    // picture.
    shown.caret(12);
    QCoreApplication::processEvents();
    apptests::expectLooksAsStored(shown.sheet->grab().toImage(), "split-sheet");
}

}  // namespace SplitSheetTests
}  // namespace auren
