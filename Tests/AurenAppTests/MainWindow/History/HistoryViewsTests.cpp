#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/MainWindow/History/BadgeLabel.hpp"
#include "AurenApp/MainWindow/History/HistoryAudioPlayer.hpp"
#include "AurenApp/MainWindow/History/HistoryDetailView.hpp"
#include "AurenApp/MainWindow/History/HistoryRowView.hpp"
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
    const QString same = MarkedText::changes("Hello world", "hello world.", MarkedText::orange());
    EXPECT_FALSE(same.contains(QStringLiteral("<span")));
    const QString marked = MarkedText::changes("send <b>it</b> now\nplease", "send it now\nplease", MarkedText::green());
    EXPECT_TRUE(marked.contains(QStringLiteral("&lt;b&gt;it&lt;/b&gt;</span>"))) << marked.toStdString();
    EXPECT_FALSE(marked.contains(QStringLiteral("<b>")));
    EXPECT_TRUE(marked.contains(QStringLiteral("<br>")));
}

// ---- Rows and badges ----

struct ShownRow {
    bool applicationMade = (apptests::testApplication(), true);
    HistoryRowView* row = new HistoryRowView;
    ShownWidget shown{row, 400, 66};
};

TEST(HistoryRowView, ShrinksTheBadgeToADotBelow260Pixels) {
    ShownRow shown;
    DictationRecord record = dictation("Send it tomorrow", "Mail", "send it to Morrow");
    shown.row->show(record, "9:41 AM");
    shown.shown.resize(259, 66);
    ASSERT_EQ(shown.row->width(), 259);
    EXPECT_TRUE(shown.row->badge()->compact());
    EXPECT_EQ(shown.row->badge()->sizeHint().width(), BadgeLabel::dotSize);
    const QImage dot = shown.row->badge()->grab().toImage();
    const QColor centre = dot.pixelColor(dot.width() / 2, dot.height() / 2);
    EXPECT_EQ(centre.rgb(), shown.row->badge()->color().rgb());
    shown.shown.resize(260, 66);
    EXPECT_FALSE(shown.row->badge()->compact());
    EXPECT_GT(shown.row->badge()->sizeHint().width(), BadgeLabel::dotSize);
}

TEST(HistoryRowView, PreviewsTwoLinesAndKeepsTheBreaksForScreenReaders) {
    ShownRow shown;
    const std::string text = "First line\nsecond line\n" + std::string(40, 'x') + " " + std::string(300, 'y');
    shown.row->show(dictation(text), "9:41 AM");
    const QString preview = shown.row->previewLabel()->text();
    EXPECT_FALSE(preview.contains(QLatin1Char('\n')));
    EXPECT_TRUE(preview.startsWith(QStringLiteral("First line second line"))) << preview.toStdString();
    EXPECT_TRUE(preview.endsWith(QChar(0x2026))) << preview.toStdString();
    const QFontMetrics metrics(shown.row->previewLabel()->font());
    const int height = metrics.boundingRect(QRect(0, 0, shown.row->width() - 12, 10000), Qt::TextWordWrap, preview).height();
    EXPECT_LE(height, 2 * metrics.lineSpacing());
    EXPECT_EQ(shown.row->accessibleName().toStdString(), "Notes, 9:41 AM. " + text);
}

TEST(HistoryRowView, NamesAnUnknownAppAndLeavesOutAMissingBadge) {
    ShownRow shown;
    shown.row->show(dictation("Plain text", std::nullopt), "10:00 AM");
    EXPECT_EQ(shown.row->appLabel()->text().toStdString(), "Unknown app");
    EXPECT_TRUE(shown.row->badge()->isHidden());
    EXPECT_TRUE(shown.row->badge()->toolTip().isEmpty());
    EXPECT_EQ(shown.row->accessibleName().toStdString(), "Unknown app, 10:00 AM. Plain text");
}

TEST(HistoryRowView, ColoursWarningsOrangeAndFixesInTheAccent) {
    ShownRow shown;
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
    for (const auto& each : cases) {
        shown.row->show(each.record, "9:00 AM");
        EXPECT_EQ(shown.row->badge()->text().toStdString(), each.badge);
        EXPECT_EQ(shown.row->badge()->toolTip().toStdString(), each.badge);
        EXPECT_EQ(shown.row->badge()->warning(), each.warning) << each.badge;
        EXPECT_TRUE(shown.row->accessibleName().contains(QString::fromUtf8(each.badge)));
    }
    EXPECT_EQ(shown.row->badge()->color().rgb(), shown.row->badge()->palette().color(QPalette::Highlight).rgb());
    QPalette accent = shown.row->badge()->palette();
    accent.setColor(QPalette::Highlight, QColor(0x80, 0x20, 0xa0));
    shown.row->badge()->setPalette(accent);
    EXPECT_EQ(shown.row->badge()->color(), QColor(0x80, 0x20, 0xa0));
    shown.row->show(unverified, "9:00 AM");
    EXPECT_EQ(shown.row->badge()->color(), BadgeLabel::warningColor());
}

// ---- The Run Again comparison ----

struct ShownComparison {
    bool applicationMade = (apptests::testApplication(), true);
    RerunComparisonView* view = new RerunComparisonView;
    ShownWidget shown{view, 520, 400};
};

TEST(RerunComparisonView, DrawsAFinishedRunWithItsButtons) {
    ShownComparison shown;
    int copies = 0;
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
    for (const auto& each : cases) {
        shown.view->show(each.report);
        EXPECT_EQ(shown.view->status()->text().toStdString(), each.status);
        EXPECT_FALSE(shown.view->grid()->isHidden());
        EXPECT_FALSE(shown.view->buttons()->isHidden());
        EXPECT_TRUE(shown.view->spinner()->isHidden());
        if (each.writtenNow) EXPECT_EQ(shown.view->value("Written now")->text().toStdString(), each.writtenNow);
        EXPECT_EQ(shown.view->copyButton()->isEnabled(), each.copyEnabled) << each.status;
        EXPECT_EQ(shown.view->updateButton()->isEnabled(), each.updateEnabled) << each.status;
    }
    shown.view->show(cases[0].report);
    EXPECT_EQ(shown.view->value("Different")->text().toStdString(), "Recognizer, the local model");
    EXPECT_TRUE(shown.view->value("Written now")->text().contains(QStringLiteral("<span")));
    shown.view->show(cases[1].report);
    EXPECT_EQ(shown.view->value("Different")->text().toStdString(), "No step behaved differently from then.");
    EXPECT_FALSE(shown.view->value("Written then")->text().contains(QStringLiteral("<span")));
    EXPECT_FALSE(shown.view->value("Written now")->text().contains(QStringLiteral("<span")));
    EXPECT_TRUE(shown.view->value("Steps")->text().isEmpty());
    QTest::mouseClick(shown.view->copyButton(), Qt::LeftButton);
    EXPECT_EQ(copies, 1);
    // No action set: the button does nothing.
    QTest::mouseClick(shown.view->updateButton(), Qt::LeftButton);
}

TEST(RerunComparisonView, RunningAndFailedHideTheGridAgain) {
    ShownComparison shown;
    shown.view->show(rerunReport("a b", "a c"));
    shown.view->show(RerunComparisonView::Running{});
    EXPECT_TRUE(shown.view->grid()->isHidden());
    EXPECT_TRUE(shown.view->buttons()->isHidden());
    EXPECT_FALSE(shown.view->spinner()->isHidden());
    EXPECT_EQ(shown.view->status()->text().toStdString(), "Recognizing the saved audio again\u2026");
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
    EXPECT_EQ(shown.view->status()->text().toStdString(), "The text would be written the same way now.");
    report.languageThen = "zz-Unknown";
    shown.view->show(report);
    const std::string status = shown.view->status()->text().toStdString();
    EXPECT_NE(status.find(" Language: "), std::string::npos) << status;
    EXPECT_NE(status.find(" now, zz-Unknown then."), std::string::npos) << status;
}

// ---- The detail ----

struct ShownDetail {
    bool applicationMade = (apptests::testApplication(), true);
    FakeTimers timers;
    HistoryDetailView* view = new HistoryDetailView(timers.schedule());
    ShownWidget shown{view, 640, 700};
};

TEST(HistoryDetailView, NoSelectionWithoutTextIsBlankAndKeepsPlayDisabled) {
    ShownDetail shown;
    const DictationRecord record = dictation("Hello");
    shown.view->show(&record, "");
    shown.view->showAudio(HistoryDetailView::Ready{false, "0:00 / 0:04"}, false);
    EXPECT_TRUE(shown.view->playButton()->isEnabled());
    shown.view->show(nullptr, "");
    EXPECT_TRUE(shown.view->content()->isHidden());
    EXPECT_TRUE(shown.view->emptyLabel()->isHidden());
    EXPECT_FALSE(shown.view->playButton()->isEnabled());
    EXPECT_FALSE(shown.view->runAgainButton()->isEnabled());
    EXPECT_FALSE(shown.view->copyButton()->isEnabled());
    shown.view->show(nullptr, "Select a dictation to see it here.");
    EXPECT_FALSE(shown.view->emptyLabel()->isHidden());
    EXPECT_EQ(shown.view->emptyLabel()->text().toStdString(), "Select a dictation to see it here.");
    shown.view->showAudio(HistoryDetailView::Ready{false, "0:00 / 0:04"}, false);
    EXPECT_TRUE(shown.view->playButton()->isEnabled());
}

TEST(HistoryDetailView, ShowsTheHeardTextOnlyWhenFixesChangedTheWords) {
    ShownDetail shown;
    const DictationRecord same = dictation("Hello, world.", "Notes", "hello world");
    shown.view->show(&same, "");
    EXPECT_TRUE(shown.view->heard()->isHidden());
    EXPECT_TRUE(shown.view->heardHeading()->isHidden());
    EXPECT_TRUE(shown.view->copyHeardButton()->isHidden());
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
    shown.view->showAudio(HistoryDetailView::Ready{true, "0:12 / 1:15"}, true);
    EXPECT_FALSE(shown.view->runAgainButton()->isEnabled());
    EXPECT_TRUE(shown.view->playButton()->isEnabled());
    EXPECT_EQ(shown.view->playButton()->text().toStdString(), "Pause");
    EXPECT_EQ(shown.view->audioTime()->text().toStdString(), "0:12 / 1:15");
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
    shown.view->showFeedback("Copied the text as heard.");
    shown.timers.advance(std::chrono::milliseconds(1500));
    EXPECT_EQ(shown.view->feedback()->text().toStdString(), "Copied the text as heard.");
    shown.timers.advance(std::chrono::milliseconds(1499));
    EXPECT_EQ(shown.view->feedback()->text().toStdString(), "Copied the text as heard.");
    shown.timers.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(shown.view->feedback()->text().isEmpty());
    shown.view->showFeedback("Copied.");
    shown.view->show(&record, "");
    EXPECT_TRUE(shown.view->feedback()->text().isEmpty());
}

TEST(HistoryDetailView, ButtonsCallTheirCallbacks) {
    ShownDetail shown;
    const DictationRecord record = dictation("Send it tomorrow", "Mail", "send it to Morrow");
    shown.view->show(&record, "");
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
    shown.view->comparison()->onCopy();
    EXPECT_EQ(called, (std::vector<std::string>{"copy", "copy heard", "play", "run again", "delete", "copy new"}));
}

}  // namespace HistoryViewsTests
}  // namespace auren
