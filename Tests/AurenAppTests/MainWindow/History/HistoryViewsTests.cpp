/*
 * These tests feed records, reports and audio states straight into the History views and read back
 * their labels, buttons, colours and model roles. The list row is checked through its model, its
 * layout and a painted image, while the comparison and detail views are checked as real widgets in
 * a shown window. Small fixture structs build each view after the test application exists, and
 * their members rely on being declared in that order. Many tests show several states in the same
 * view one after another, so they also check that a later state replaces what an earlier one left.
 * Time in the detail view comes from fake timers, which move when a test advances them.
 */
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QProgressBar>
#include <QPushButton>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/MainWindow/History/HistoryAudioPlayer.hpp"
#include "AurenApp/MainWindow/History/HistoryDetailView.hpp"
#include "AurenApp/MainWindow/History/HistoryRowDelegate.hpp"
#include "AurenApp/MainWindow/History/HistoryRowsModel.hpp"
#include "AurenApp/MainWindow/History/MarkedText.hpp"
#include "AurenApp/MainWindow/History/RerunComparisonView.hpp"
#include "AurenApp/MainWindow/Widgets/WrappingRowView.hpp"
#include "MainWindow/History/HistoryFixtures.hpp"

namespace auren {
namespace HistoryViewsTests {

using apptests::dictation;
using apptests::FakeTimers;
using apptests::rerunReport;
using apptests::ShownWidget;

// Fractions are cut off, not rounded: 65.7 is one minute and 5 seconds, "1:05", and 59.9 stays
// "0:59". Minutes are not split into hours, so 3600 gives "60:00". Negative, NaN and infinite
// input all give "0:00".
TEST(HistoryAudioPlayerClock, WritesWholeMinutesAndTwoDigitSeconds) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {65.7, "1:05"}, {0, "0:00"}, {-3, "0:00"}, {std::numeric_limits<double>::quiet_NaN(), "0:00"},
        {std::numeric_limits<double>::infinity(), "0:00"}, {3600, "60:00"}, {59.9, "0:59"}, {75, "1:15"},
    };
    for (const auto& each : cases) EXPECT_EQ(HistoryAudioPlayer::clock(each.seconds), each.text) << each.seconds;
}

TEST(MarkedText, EscapesTheTextAndMarksOnlyTheWordsThatDiffer) {
    // The two texts differ in a capital letter and a full stop, which does not count as a changed
    // word.
    const QString same = MarkedText::changes("Hello world", "hello world.", MarkedText::orange());
    EXPECT_FALSE(same.contains(QStringLiteral("<span")));
    // Here the text itself holds markup characters. The tags must come out as entities, or a label
    // showing rich text would take them as formatting.
    const QString marked = MarkedText::changes("send <b>it</b> now\nplease", "send it now\nplease", MarkedText::green());
    // The closing span directly after the escaped word shows that the mark ends with that word and
    // does not run on into "now".
    EXPECT_TRUE(marked.contains(QStringLiteral("&lt;b&gt;it&lt;/b&gt;</span>"))) << marked.toStdString();
    EXPECT_FALSE(marked.contains(QStringLiteral("<b>")));
    EXPECT_TRUE(marked.contains(QStringLiteral("<br>")));
}

// ---- Rows and badges ----

// One dictation in a History model, painted by the list's delegate.
struct PaintedRow {
    // Members are initialized in the order of their declaration, so the application exists before
    // the font below is read from it. The comma expression makes the call and stores true.
    bool applicationMade = (apptests::testApplication(), true);
    HistoryRowsModel model;
    HistoryRowDelegate delegate;
    QFont font = QApplication::font();

    // A "Today" heading goes in first, which puts the record in row 1. That is the row index()
    // returns, so a change to the order here has to change index() too.
    explicit PaintedRow(const DictationRecord& record, const std::string& time = "9:41 AM") {
        std::vector<HistoryRowsModel::Made> made;
        made.push_back({std::string("Today"), {}});
        made.push_back({record, time});
        model.replace(std::move(made));
    }
    QModelIndex index() const { return model.index(1, 0); }
    HistoryRowDelegate::Layout layout(int width) const {
        // The rectangle and the font match those that paint() puts into its option, so a badge
        // found through this layout lies at the same pixels in the painted image.
        return HistoryRowDelegate::layout(QRect(0, 0, width, HistoryRowDelegate::recordHeight), font, index());
    }
    QImage paint(int width, const QPalette& palette = QApplication::palette()) const {
        QImage image(width, HistoryRowDelegate::recordHeight, QImage::Format_RGB32);
        // A new QImage holds uninitialized pixels, so the ground is filled before the delegate
        // paints over it.
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        option.font = font;
        option.palette = palette;
        // State_Selected is left out, so the row is painted as one that is enabled but not
        // selected.
        option.state = QStyle::State_Enabled;
        delegate.paint(&painter, option, index());
        return image;
    }
    QColor badgeCentre(int width, const QPalette& palette = QApplication::palette()) const {
        // In a compact row the centre of the badge is the centre of the dot. The callers pass 259
        // for that reason, since in a wide badge the centre could fall on a letter.
        const QRect badge = layout(width).badge;
        return paint(width, palette).pixelColor(badge.center());
    }
    // A role without a value comes back as an empty string, so a test that must tell missing from
    // empty asks the model with isValid() instead.
    std::string role(int role) const { return model.data(index(), role).toString().toStdString(); }
};

// 259 and 260 are the two sides of the limit: at 259 the badge is as wide as the dot, at 260 it is
// wider than the dot.
TEST(HistoryRowDelegate, ShrinksTheBadgeToADotBelow260Pixels) {
    const PaintedRow row(dictation("Send it tomorrow", "Mail", "send it to Morrow"));
    const HistoryRowDelegate::Layout narrow = row.layout(259);
    EXPECT_TRUE(narrow.compact);
    EXPECT_EQ(narrow.badge.width(), HistoryRowDelegate::dotSize);
    // This record's heard text differs from the written one, so its badge takes the palette's
    // highlight colour. rgb() compares the channel values and leaves alpha out.
    EXPECT_EQ(row.badgeCentre(259).rgb(), QApplication::palette().color(QPalette::Highlight).rgb());
    const HistoryRowDelegate::Layout wide = row.layout(260);
    EXPECT_FALSE(wide.compact);
    EXPECT_GT(wide.badge.width(), HistoryRowDelegate::dotSize);
    EXPECT_LE(wide.time.right(), 260 - HistoryRowDelegate::inset) << "the time is never squeezed";
}

TEST(HistoryRowDelegate, PreviewsTwoLinesAndKeepsTheBreaksForScreenReaders) {
    // The 300 letters at the end form one word without a break, so the text cannot fit in two
    // lines of a 400 pixel row and the preview has to end in an ellipsis.
    const std::string text = "First line\nsecond line\n" + std::string(40, 'x') + " " + std::string(300, 'y');
    const PaintedRow row(dictation(text));
    const HistoryRowDelegate::Layout parts = row.layout(400);
    const QString preview = parts.previewText;
    EXPECT_FALSE(preview.contains(QLatin1Char('\n')));
    // The line break between the first two lines has turned into a space, which lets the preview
    // fill its lines from one running text.
    EXPECT_TRUE(preview.startsWith(QStringLiteral("First line second line"))) << preview.toStdString();
    EXPECT_TRUE(preview.endsWith(QChar(0x2026))) << preview.toStdString();
    const QFontMetrics metrics(row.font);
    EXPECT_LE(parts.preview.height(), 2 * metrics.lineSpacing());
    // "Notes" is the app that dictation() gives when none is named, and 9:41 AM is the default
    // time of PaintedRow. The text is expected whole here, with its breaks and without the
    // ellipsis.
    EXPECT_EQ(row.role(Qt::AccessibleDescriptionRole), "Notes, 9:41 AM. " + text);
    EXPECT_EQ(row.role(Qt::AccessibleTextRole), text);
}

TEST(HistoryRowDelegate, NamesAnUnknownAppAndLeavesOutAMissingBadge) {
    const PaintedRow row(dictation("Plain text", std::nullopt), "10:00 AM");
    EXPECT_EQ(row.role(Qt::DisplayRole), "Unknown app");
    // The badge role must be invalid, not an empty string, and the layout then gives the badge an
    // empty rectangle.
    EXPECT_FALSE(row.model.data(row.index(), HistoryRowsModel::badgeRole).isValid());
    EXPECT_TRUE(row.layout(400).badge.isEmpty());
    EXPECT_EQ(row.role(Qt::AccessibleDescriptionRole), "Unknown app, 10:00 AM. Plain text");
    // Row 0 is the "Today" heading that PaintedRow adds before the record.
    EXPECT_TRUE(row.model.data(row.model.index(0, 0), HistoryRowsModel::headingRole).toBool());
    EXPECT_FALSE(row.model.flags(row.model.index(0, 0)) & Qt::ItemIsSelectable) << "a heading is not selectable";
}

TEST(HistoryRowDelegate, ColoursWarningsOrangeAndFixesInTheAccent) {
    DictationRecord unverified = dictation("Text");
    unverified.outcome.kind = DictationRecord::OutcomeKind::unverified;
    DictationRecord notInserted = dictation("Text");
    notInserted.outcome.kind = DictationRecord::OutcomeKind::needsCopy;
    const DictationRecord fixed = dictation("Send it tomorrow", "Mail", "send it to Morrow");
    const struct {
        DictationRecord record;
        const char* badge;
        bool warning;
    } cases[] = {{unverified, "Unverified", true}, {notInserted, "Not inserted", true}, {fixed, "Fixed", false}};
    QPalette accent = QApplication::palette();
    // This accent is set in the palette handed to paint() and not in the application's, so the
    // last check shows that the badge colour follows the option's palette.
    accent.setColor(QPalette::Highlight, QColor(0x80, 0x20, 0xa0));
    for (const auto& each : cases) {
        const PaintedRow row(each.record, "9:00 AM");
        EXPECT_EQ(row.role(HistoryRowsModel::badgeRole), each.badge);
        EXPECT_EQ(row.model.data(row.index(), HistoryRowsModel::warningRole).toBool(), each.warning) << each.badge;
        // The badge's words must be in the accessible description too, because its colour alone
        // tells a screen reader nothing.
        EXPECT_TRUE(row.role(Qt::AccessibleDescriptionRole).find(each.badge) != std::string::npos);
        const QColor expected = each.warning ? HistoryRowDelegate::warningColor() : QColor(0x80, 0x20, 0xa0);
        EXPECT_EQ(row.badgeCentre(259, accent).rgb(), expected.rgb()) << each.badge;
    }
}

// ---- The Run Again comparison ----

struct ShownComparison {
    // The application has to exist before the next member creates a widget. The view in turn has
    // to come before shown, whose initializer reads the pointer.
    bool applicationMade = (apptests::testApplication(), true);
    RerunComparisonView* view = new RerunComparisonView;
    ShownWidget shown{view, 520, 400};
};

TEST(RerunComparisonView, DrawsAFinishedRunWithItsButtons) {
    ShownComparison shown;
    int copies = 0;
    // The callback is set once and has to survive the calls to show() that follow, up to the click
    // near the end of the test.
    shown.view->onCopy = [&] { ++copies; };
    const struct {
        DictationRerunReport report;
        const char* status;
        const char* writtenNow;
        bool copyEnabled;
        bool updateEnabled;
    } cases[] = {
        {rerunReport("send it to Morrow", "send it tomorrow", {DictationRerunReport::Step::recognizer,
                                                               DictationRerunReport::Step::aiFix}),
         "The text would be written differently now.", nullptr, true, true},
        {rerunReport("Same words here", "same words here."), "The text would be written the same way now.", nullptr,
         true, false},
        {rerunReport("Something was said", ""), "The text would be written differently now.", "(nothing)", false,
         false},
    };
    // Copy needs a new text, and Update needs a new text that also differs from the old one. "Same
    // words here" and "same words here." count as the same, so Copy is on and Update off. An empty
    // new text differs, yet turns both off and is shown as "(nothing)".
    for (const auto& each : cases) {
        shown.view->show(each.report);
        EXPECT_EQ(shown.view->status()->text().toStdString(), each.status);
        EXPECT_FALSE(shown.view->grid()->isHidden());
        EXPECT_FALSE(shown.view->buttons()->isHidden());
        EXPECT_TRUE(shown.view->spinner()->isHidden());
        // A null writtenNow means that the case makes no statement about this value.
        if (each.writtenNow) EXPECT_EQ(shown.view->value("Written now")->text().toStdString(), each.writtenNow);
        EXPECT_EQ(shown.view->copyButton()->isEnabled(), each.copyEnabled) << each.status;
        EXPECT_EQ(shown.view->updateButton()->isEnabled(), each.updateEnabled) << each.status;
    }
    shown.view->show(cases[0].report);
    // The steps passed to rerunReport, recognizer and aiFix, are listed by their display names,
    // joined with a comma.
    EXPECT_EQ(shown.view->value("Different")->text().toStdString(), "Recognizer, the local model");
    EXPECT_TRUE(shown.view->value("Written now")->text().contains(QStringLiteral("<span")));
    // Going back from a report with differences to one without them checks that the old marks and
    // step names are gone.
    shown.view->show(cases[1].report);
    EXPECT_EQ(shown.view->value("Different")->text().toStdString(), "No step behaved differently from then.");
    EXPECT_FALSE(shown.view->value("Written then")->text().contains(QStringLiteral("<span")));
    EXPECT_FALSE(shown.view->value("Written now")->text().contains(QStringLiteral("<span")));
    EXPECT_TRUE(shown.view->value("Steps")->text().isEmpty());
    // The report shown last has Copy enabled. With the "(nothing)" report in the view the click
    // would reach a disabled button and copies would stay 0.
    QTest::mouseClick(shown.view->copyButton(), Qt::LeftButton);
    EXPECT_EQ(copies, 1);
    // No action set: the button does nothing.
    QTest::mouseClick(shown.view->updateButton(), Qt::LeftButton);
}

TEST(RerunComparisonView, RunningAndFailedHideTheGridAgain) {
    ShownComparison shown;
    // A finished report comes first so that the grid and the buttons are visible and the next
    // state really has to hide them.
    shown.view->show(rerunReport("a b", "a c"));
    shown.view->show(RerunComparisonView::Running{});
    EXPECT_TRUE(shown.view->grid()->isHidden());
    EXPECT_TRUE(shown.view->buttons()->isHidden());
    EXPECT_FALSE(shown.view->spinner()->isHidden());
    EXPECT_EQ(shown.view->status()->text().toStdString(), "Recognizing the saved audio again\u2026");
    // An empty reason still gives the full prefix, with its colon and trailing space.
    shown.view->show(RerunComparisonView::Failed{""});
    EXPECT_EQ(shown.view->status()->text().toStdString(), "Run Again failed: ");
    EXPECT_TRUE(shown.view->grid()->isHidden());
    EXPECT_TRUE(shown.view->spinner()->isHidden());
}

TEST(RerunComparisonView, NamesAChangedLanguageAndKeepsAnUnknownOneAsStored) {
    ShownComparison shown;
    DictationRerunReport report = rerunReport("bonjour", "bonjour");
    report.languageNow = "en-US";
    report.languageThen = "en-US";
    shown.view->show(report);
    // Equal languages add nothing to the status. The sentence about the language appears once
    // languageThen differs from languageNow.
    EXPECT_EQ(shown.view->status()->text().toStdString(), "The text would be written the same way now.");
    report.languageThen = "zz-Unknown";
    shown.view->show(report);
    const std::string status = shown.view->status()->text().toStdString();
    // The checks cover the words around the name of the current language and leave open how en-US
    // itself is written, while the unknown code must appear exactly as stored.
    EXPECT_NE(status.find(" Language: "), std::string::npos) << status;
    EXPECT_NE(status.find(" now, zz-Unknown then."), std::string::npos) << status;
}

// ---- The detail ----

struct ShownDetail {
    bool applicationMade = (apptests::testApplication(), true);
    // The timers come before the view because its constructor takes their schedule. They are also
    // destroyed after shown, so they are still there while the window is taken down.
    FakeTimers timers;
    HistoryDetailView* view = new HistoryDetailView(timers.schedule());
    ShownWidget shown{view, 640, 700};
};

// A null record means that nothing is selected. The text given with it decides between a blank
// view and a visible hint.
TEST(HistoryDetailView, NoSelectionWithoutTextIsBlankAndKeepsPlayDisabled) {
    ShownDetail shown;
    const DictationRecord record = dictation("Hello");
    // A record with ready audio comes first, so Play is enabled and the null record after it has
    // something to switch off.
    shown.view->show(&record, "");
    shown.view->showAudio(HistoryDetailView::Ready{false, "0:00 / 0:04"}, false);
    EXPECT_TRUE(shown.view->playButton()->isEnabled());
    shown.view->show(nullptr, "");
    // isHidden() tells whether this widget itself was hidden. Unlike isVisible() it does not turn
    // with the state of its parents.
    EXPECT_TRUE(shown.view->content()->isHidden());
    EXPECT_TRUE(shown.view->emptyLabel()->isHidden());
    EXPECT_FALSE(shown.view->playButton()->isEnabled());
    EXPECT_FALSE(shown.view->runAgainButton()->isEnabled());
    EXPECT_FALSE(shown.view->copyButton()->isEnabled());
    shown.view->show(nullptr, "Select a dictation to see it here.");
    EXPECT_FALSE(shown.view->emptyLabel()->isHidden());
    EXPECT_EQ(shown.view->emptyLabel()->text().toStdString(), "Select a dictation to see it here.");
    // Play follows the latest showAudio() call even while no record is shown, so a caller that
    // clears the selection has to send the audio state after show(), not before it.
    shown.view->showAudio(HistoryDetailView::Ready{false, "0:00 / 0:04"}, false);
    EXPECT_TRUE(shown.view->playButton()->isEnabled());
}

TEST(HistoryDetailView, ShowsTheHeardTextOnlyWhenFixesChangedTheWords) {
    ShownDetail shown;
    // The texts differ in case and punctuation alone, so there is no changed word to show and the
    // heard part stays away.
    const DictationRecord same = dictation("Hello, world.", "Notes", "hello world");
    shown.view->show(&same, "");
    EXPECT_TRUE(shown.view->heard()->isHidden());
    EXPECT_TRUE(shown.view->heardHeading()->isHidden());
    EXPECT_TRUE(shown.view->copyHeardButton()->isHidden());
    // The button must be disabled as well as hidden.
    EXPECT_FALSE(shown.view->copyHeardButton()->isEnabled());
    const DictationRecord fixed = dictation("Send it tomorrow", "Mail", "send it to Morrow");
    shown.view->show(&fixed, "");
    EXPECT_FALSE(shown.view->heard()->isHidden());
    EXPECT_TRUE(shown.view->copyHeardButton()->isEnabled());
    EXPECT_TRUE(shown.view->heard()->text().contains(QStringLiteral("Morrow</span>")));
    EXPECT_EQ(shown.view->titleLabel()->text().toStdString(), "Mail");
    EXPECT_EQ(shown.view->fact("Length")->text().toStdString(), fixed.lengthText());
}

TEST(HistoryDetailView, ShowsTheUnwrittenPartAndAnUnknownLanguageAsStored) {
    ShownDetail shown;
    DictationRecord record = dictation("Write all of this", std::nullopt);
    // The spaces in front and the line break at the end are trimmed for display, leaving "of
    // this". With an unwritten part present, the Copy button's tooltip speaks of that part.
    record.unwritten = "  of this\n";
    record.language = "zz-Unknown";
    shown.view->show(&record, "");
    EXPECT_FALSE(shown.view->rest()->isHidden());
    EXPECT_EQ(shown.view->rest()->text().toStdString(), "of this");
    EXPECT_TRUE(shown.view->copyButton()->toolTip().startsWith(QStringLiteral("Copy the part that was not written")));
    EXPECT_EQ(shown.view->fact("Language")->text().toStdString(), "zz-Unknown");
    EXPECT_EQ(shown.view->titleLabel()->text().toStdString(), "Unknown app");
}

TEST(HistoryDetailView, AudioRowFollowsItsState) {
    ShownDetail shown;
    const DictationRecord record = dictation("Hello");
    shown.view->show(&record, "");
    // The first flag means that the audio is playing, which turns the button's text to "Pause".
    // The true at the end blocks Run Again but leaves Play usable.
    shown.view->showAudio(HistoryDetailView::Ready{true, "0:12 / 1:15"}, true);
    EXPECT_FALSE(shown.view->runAgainButton()->isEnabled());
    EXPECT_TRUE(shown.view->playButton()->isEnabled());
    EXPECT_EQ(shown.view->playButton()->text().toStdString(), "Pause");
    EXPECT_EQ(shown.view->audioTime()->text().toStdString(), "0:12 / 1:15");
    // The reason goes into the tooltip of the time label, and both buttons disappear. NoAudio
    // below goes further and hides the whole row.
    shown.view->showAudio(HistoryDetailView::Unavailable{"The audio is no longer on this computer."}, false);
    EXPECT_TRUE(shown.view->playButton()->isHidden());
    EXPECT_TRUE(shown.view->runAgainButton()->isHidden());
    EXPECT_EQ(shown.view->audioTime()->toolTip().toStdString(), "The audio is no longer on this computer.");
    shown.view->showAudio(HistoryDetailView::NoAudio{}, false);
    EXPECT_TRUE(shown.view->audioRow()->isHidden());
}

TEST(HistoryDetailView, ASecondFeedbackStaysItsFullThreeSeconds) {
    ShownDetail shown;
    const DictationRecord record = dictation("Hello");
    shown.view->show(&record, "");
    shown.view->showFeedback("Copied.");
    shown.timers.advance(std::chrono::milliseconds(2000));
    // The second message arrives at 2000 ms. After 1500 more the clock is at 3500, past the 3000
    // at which the first message would have ended, so its timer must no longer clear the label. At
    // 4999 the text still stands, and at 5000, which is 2000 + 3000, it goes.
    shown.view->showFeedback("Copied the text as heard.");
    shown.timers.advance(std::chrono::milliseconds(1500));
    EXPECT_EQ(shown.view->feedback()->text().toStdString(), "Copied the text as heard.");
    shown.timers.advance(std::chrono::milliseconds(1499));
    EXPECT_EQ(shown.view->feedback()->text().toStdString(), "Copied the text as heard.");
    shown.timers.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(shown.view->feedback()->text().isEmpty());
    shown.view->showFeedback("Copied.");
    // Showing a record clears the message at once, without any advance of the timers, even when it
    // is the same record.
    shown.view->show(&record, "");
    EXPECT_TRUE(shown.view->feedback()->text().isEmpty());
}

TEST(HistoryDetailView, ButtonsCallTheirCallbacks) {
    ShownDetail shown;
    // The heard text has to differ in its words, otherwise the button that copies it would be
    // hidden and disabled.
    const DictationRecord record = dictation("Send it tomorrow", "Mail", "send it to Morrow");
    shown.view->show(&record, "");
    // Play and Run Again need ready audio and a last argument of false before a click can reach
    // them.
    shown.view->showAudio(HistoryDetailView::Ready{false, "0:00 / 0:04"}, false);
    std::vector<std::string> called;
    shown.view->onCopy = [&](bool heard) { called.push_back(heard ? "copy heard" : "copy"); };
    shown.view->onPlay = [&] { called.push_back("play"); };
    shown.view->onRunAgain = [&] { called.push_back("run again"); };
    shown.view->onDelete = [&] { called.push_back("delete"); };
    shown.view->onCopyNewResult = [&] { called.push_back("copy new"); };
    for (QPushButton* button : {shown.view->copyButton(), shown.view->copyHeardButton(), shown.view->playButton(),
                                shown.view->runAgainButton(), shown.view->deleteButton()}) {
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // No report has been shown, so the comparison's callback is called directly. It checks that
    // the detail view passes the comparison's copy on to onCopyNewResult.
    shown.view->comparison()->onCopy();
    EXPECT_EQ(called, (std::vector<std::string>{"copy", "copy heard", "play", "run again", "delete", "copy new"}));
}

}  // namespace HistoryViewsTests
}  // namespace auren
