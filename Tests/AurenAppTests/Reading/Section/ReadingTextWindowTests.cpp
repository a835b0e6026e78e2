/*
 * Drives a shown text window through playback states and user input, and checks its highlight,
 * scrolling, buttons, keys and kept size. Book makes a text, its timeline and the spans the window
 * should highlight, and Shown opens a window over them and records what its callbacks report. The
 * tests play the part of the player: they pass a position to show() and read the window back. Each
 * sentence lasts one second, so a position such as 50.5 lies in sentence 50, counted from zero.
 */
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QWheelEvent>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/Reading/Row/ReadingSeekBar.hpp"
#include "AurenApp/Reading/Section/ReadingTextView.hpp"
#include "AurenApp/Reading/Section/ReadingTextWindow.hpp"
#include "AurenContent/ReadingCache/ReadingManifest.hpp"
#include "AurenContent/ReadingFiles/ReadingFileIO.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Support/WaitUntil.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace ReadingTextWindowTests {

using Span = ReadingTimeline::Span;

// Also the length of the reading in seconds. The lines must overfill the window, or the scrolling
// tests would have nothing to scroll.
constexpr int sentenceCount = 80;

// One sentence a line, each line a part of one second.
struct Book {
    std::string text;
    // The expected highlights, worked out from the lines themselves and not read back from the
    // timeline.
    std::vector<Span> spans;
    ReadingTimeline timeline;

    static Book make() {
        std::string text;
        std::vector<std::pair<std::int64_t, std::int64_t>> lines;
        for (int index = 0; index < sentenceCount; ++index) {
            const std::string line = "Sentence number " + std::to_string(index) + " is read aloud here.\n";
            // Offset and length are byte counts that stand for UTF-16 units, so the sentences must
            // stay ASCII.
            lines.emplace_back(static_cast<std::int64_t>(text.size()), static_cast<std::int64_t>(line.size()));
            text += line;
        }
        ReadingManifest manifest;
        manifest.sourceSHA256 = ReadingFileIO::sha256(text);
        manifest.voiceIdentifier = "system:en";
        manifest.output = "/Books/Book.m4a";
        // A gap would shift every later part, and the second would no longer equal the sentence's
        // index.
        manifest.format.partGap = 0;
        manifest.format.chapterGap = 0;
        std::vector<Span> spans;
        for (std::size_t index = 0; index < lines.size(); ++index) {
            ReadingPart part;
            part.index = static_cast<std::int64_t>(index);
            part.sourceUTF16Offset = lines[index].first;
            part.sourceUTF16Length = lines[index].second;
            // The hash covers the same stretch as offset and length, line break included.
            part.textSHA256 = ReadingFileIO::sha256(
                text.substr(static_cast<std::size_t>(lines[index].first), static_cast<std::size_t>(lines[index].second)));
            part.status = std::string(ReadingPart::complete);
            part.duration = 1;
            manifest.parts.push_back(part);
            // The span leaves out the line break. Sentence 0 is a part of 38 characters with a
            // span of 37, and sentence 1 starts at offset 38.
            spans.push_back({static_cast<double>(index), lines[index].first, lines[index].second - 1});
        }
        std::optional<ReadingTimeline> timeline = ReadingTimeline::make(manifest, text);
        // Stops the test with an exception before an empty optional could be read.
        if (!timeline) throw std::runtime_error("no timeline");
        return Book{text, spans, *timeline};
    }
};

ReadingRowPlayback playingAt(double seconds, bool playing = true) {
    return ReadingRowPlayback{playing, false, seconds, double(sentenceCount), true};
}

// A text window at a size the window manager does not change.
struct Shown {
    // Members are initialised in the order they are declared, so this one stays first: the
    // application has to exist before any widget. The comma expression makes it and yields true.
    bool applicationMade = (apptests::testApplication(), true);
    testsupport::TemporaryFolder folder;
    // Kept outside the window, so that a second window opened by the same Shown finds what the
    // first one stored.
    UserDefaults defaults{folder.path() / "config", testsupport::testEnv()};
    Book book = Book::make();
    std::unique_ptr<ReadingTextWindow> window;
    int plays = 0;
    int closes = 0;
    std::vector<double> seeks;

    // The callbacks set in open() capture this, so a Shown has to stay where it was built.
    explicit Shown(bool timed = true, QSize size = QSize(600, 420)) { open(timed, size); }

    // May be called again: the new window takes the place of the old one, while the counts and
    // seeks carry on.
    void open(bool timed, QSize size) {
        window = std::make_unique<ReadingTextWindow>(ReadingTextWindow::Request{
            .entryID = UUID::random(),
            .title = "Moby Dick",
            .text = book.text,
            .timeline = timed ? std::optional<ReadingTimeline>(book.timeline) : std::nullopt,
            .length = double(sentenceCount),
            .defaults = defaults,
        });
        // Set before the window is shown, as a change of flags would hide it again.
        window->setWindowFlag(Qt::X11BypassWindowManagerHint);
        window->onPlay = [this] { plays += 1; };
        window->onSeek = [this](double position) { seeks.push_back(position); };
        window->onClose = [this] { closes += 1; };
        // An empty size leaves the window at the size it chose for itself, which is how the kept
        // frame is tested.
        if (!size.isEmpty()) window->resize(size);
        // Read before showing, so the wait below holds for a given size as well as for a restored
        // one.
        const QSize wanted = window->size();
        // The class's own show() takes a playback state and hides the plain one, so the base class
        // is named.
        window->QWidget::show();
        QGuiApplication::sync();
        EXPECT_TRUE(testsupport::waitUntil([&] {
            QApplication::processEvents();
            // The height is awaited too, because place() divides by it and means nothing before
            // the layout is done.
            return window->size() == wanted && window->body()->viewport()->height() > 100;
        }));
    }
    int scrolled() const { return window->body()->verticalScrollBar()->value(); }
    double height() const { return window->body()->viewport()->height(); }
    // Wrapped in an optional so that it compares directly with highlight(), which is empty when no
    // sentence is marked.
    std::optional<std::pair<std::int64_t, std::int64_t>> spanPair(int index) const {
        return std::make_pair(book.spans[static_cast<std::size_t>(index)].location,
                              book.spans[static_cast<std::size_t>(index)].length);
    }
    // The passage's top and bottom as fractions of the visible height.
    std::pair<double, double> place(int index) const {
        const Span& span = book.spans[static_cast<std::size_t>(index)];
        // The rectangle is in the document's coordinates, so the scroll value is taken off. A top
        // of 500 with 400 scrolled in a view 400 high gives 0.25. The passage must exist, as the
        // optional is read unchecked.
        const QRect rect = *window->body()->passageRect(span.location, span.length);
        return {(rect.top() - scrolled()) / height(), (rect.bottom() - scrolled()) / height()};
    }
};

TEST(ReadingTextWindow, OpenedWhilePlayingHighlightsAndBringsTheSentenceToAQuarter) {
    Shown shown;
    ReadingTextWindow& window = *shown.window;
    EXPECT_EQ(window.primary()->text().toStdString(), "\u25B6 Play");
    EXPECT_FALSE(window.highlight());
    window.show(playingAt(50.5));
    EXPECT_EQ(window.primary()->text().toStdString(), "\u275A\u275A Pause");
    EXPECT_EQ(window.highlight(), shown.spanPair(50));
    // The tolerance is a share of the height: 0.02 is 8 pixels in a view 400 high.
    EXPECT_NEAR(shown.place(50).first, ReadingTextView::revealAt, 0.02);
    EXPECT_EQ(window.body()->toPlainText().toStdString(), shown.book.text) << "the text itself is untouched";
    // The highlight is no selection of the user's; a real one would turn following off.
    EXPECT_FALSE(window.body()->textCursor().hasSelection());
}

TEST(ReadingTextWindow, SentencesInsideTheBandDoNotScrollTheFirstBelowDoes) {
    Shown shown;
    ReadingTextWindow& window = *shown.window;
    window.show(playingAt(20.2));
    const int start = shown.scrolled();
    int index = 21;
    for (; index < sentenceCount; ++index) {
        // Measured before show(), which may scroll and so move the sentence.
        const bool inside = shown.place(index).second <= ReadingTextView::bandBottom;
        window.show(playingAt(index + 0.1));
        EXPECT_EQ(window.highlight(), shown.spanPair(index));
        // Leaves the loop with index at the first sentence below the band, which the checks after
        // it use.
        if (!inside) break;
        EXPECT_EQ(shown.scrolled(), start) << "sentence " << index << " lies inside the band";
    }
    // Has to stop the test here: index 80 would read past the last span.
    ASSERT_LT(index, sentenceCount) << "some sentence left the band";
    EXPECT_NE(shown.scrolled(), start) << "the first below the band scrolls";
    EXPECT_NEAR(shown.place(index).first, ReadingTextView::revealAt, 0.02);
    // A tick within the same sentence changes nothing.
    const int now = shown.scrolled();
    window.show(playingAt(index + 0.7));
    EXPECT_EQ(shown.scrolled(), now);
}

TEST(ReadingTextWindow, ScrollingOrSelectingTurnsFollowingOff) {
    const struct {
        const char* name;
        std::function<void(ReadingTextWindow&)> act;
    } cases[] = {
        {"Page Down", [](ReadingTextWindow& w) { QTest::keyClick(w.body(), Qt::Key_PageDown); }},
        {"a wheel turn",
         [](ReadingTextWindow& w) {
             // An angle of -120 is one notch of the wheel, turned towards the reader to scroll
             // down.
             QWheelEvent wheel(QPointF(50, 50), w.body()->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                               QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
             // Goes to the viewport, where a scroll area takes its wheel events.
             QApplication::sendEvent(w.body()->viewport(), &wheel);
         }},
        {"selecting a word",
         [](ReadingTextWindow& w) {
             QTextCursor cursor(w.body()->document());
             // Positions 9 to 15 hold the word "number" of the first sentence.
             cursor.setPosition(9);
             cursor.setPosition(15, QTextCursor::KeepAnchor);
             w.body()->setTextCursor(cursor);
         }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // A new window for each case, since the one before ends scrolled and following again.
        Shown shown;
        ReadingTextWindow& window = *shown.window;
        window.show(playingAt(2.5));
        ASSERT_TRUE(window.following());
        test.act(window);
        EXPECT_FALSE(window.following());
        // Taken after the action, because Page Down and the wheel scroll the view themselves.
        const int stayed = shown.scrolled();
        // Sentence 55 is far below the view, so a window still following would have to scroll.
        window.show(playingAt(55.5));
        EXPECT_EQ(window.highlight(), shown.spanPair(55)) << "the highlight goes on";
        EXPECT_EQ(shown.scrolled(), stayed) << "the view stays";
        // Ticking the box brings the sentence back at once.
        window.follow()->click();
        EXPECT_TRUE(window.following());
        EXPECT_NEAR(shown.place(55).first, ReadingTextView::revealAt, 0.02);
    }
}

TEST(ReadingTextWindow, PausedKeepsTheHighlightStoppedClearsIt) {
    Shown shown;
    ReadingTextWindow& window = *shown.window;
    window.show(playingAt(3.5));
    // 3.6 is still inside sentence 3; only the playing state differs.
    window.show(playingAt(3.6, false));
    EXPECT_EQ(window.highlight(), shown.spanPair(3));
    EXPECT_EQ(window.primary()->text().toStdString(), "\u25B6 Play");
    // No playback at all means stopped, unlike a paused one, which still has a position.
    window.show(std::nullopt);
    EXPECT_FALSE(window.highlight());
    EXPECT_TRUE(window.body()->extraSelections().isEmpty());
    EXPECT_EQ(window.seekBar()->elapsed()->text().toStdString(), "0:00");
    // The 80 seconds come from the request's length, as no playback is left to give one.
    EXPECT_EQ(window.seekBar()->total()->text().toStdString(), "1:20");
}

TEST(ReadingTextWindow, WithoutTimingTheTextCannotFollow) {
    // Opens the window without a timeline, so no position can be matched to a sentence.
    Shown shown(false);
    ReadingTextWindow& window = *shown.window;
    EXPECT_FALSE(window.follow()->isEnabled());
    EXPECT_FALSE(window.follow()->isChecked());
    EXPECT_EQ(window.follow()->toolTip().toStdString(), ReadingTextWindow::followOffToolTip);
    window.show(playingAt(10.5));
    EXPECT_FALSE(window.highlight());
    // Only following needs the timeline; the button still shows the playing state.
    EXPECT_EQ(window.primary()->text().toStdString(), "\u275A\u275A Pause");
}

TEST(ReadingTextWindow, KeysPlayAndStepModifiedOnesAreTheTexts) {
    Shown shown;
    ReadingTextWindow& window = *shown.window;
    window.show(playingAt(30));
    // The keys are sent to the text, which has the focus of a reader, and must still reach the
    // player's actions.
    QTest::keyClick(window.body(), Qt::Key_Space);
    EXPECT_EQ(shown.plays, 1);
    QTest::keyClick(window.body(), Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_EQ(shown.plays, 1) << "Shift-Space is the text's";
    QTest::keyClick(window.body(), Qt::Key_Right);
    ASSERT_EQ(shown.seeks.size(), 1U);
    // One step is 15 seconds, from 30 to 45. The window only reports the wish; its position
    // changes with the next show().
    EXPECT_EQ(shown.seeks.front(), 45);
    QTest::keyClick(window.body(), Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(shown.seeks.size(), 1U) << "Alt-Right is the text's";
}

TEST(ReadingTextWindow, CopyTextCopiesTheWholeText) {
    Shown shown;
    QTextCursor cursor(shown.window->body()->document());
    // Selects the first word, to show that the button copies the whole text and not the selection.
    cursor.setPosition(0);
    cursor.setPosition(8, QTextCursor::KeepAnchor);
    shown.window->body()->setTextCursor(cursor);
    shown.window->copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), shown.book.text);
}

TEST(ReadingTextWindow, ClosingTellsOnceAndTheNextWindowOpensAtTheKeptFrame) {
    Shown shown(true, QSize(610, 430));
    shown.window->close();
    // The second close finds the window already closed and must not report again.
    shown.window->close();
    EXPECT_EQ(shown.closes, 1);
    ASSERT_TRUE(shown.defaults.string(ReadingTextWindow::frameKey));
    // Given no size, the window can only get 610 by 430 from the defaults, as the helper's usual
    // size is 600 by 420.
    shown.open(true, QSize());
    EXPECT_EQ(shown.window->size(), QSize(610, 430));
}

}  // namespace ReadingTextWindowTests
}  // namespace auren
