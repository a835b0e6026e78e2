/*
 * Two tests draw the History detail view and the whole History pane from fixed records and compare
 * the grabbed pictures with stored ones. Each fixes the look and the time zone first, then shows
 * its widget at a set size, fills it, settles it, takes the focus away and grabs it. The record
 * made by fixedDictation appears in both pictures, so a change to it alters both.
 */
#include <QCoreApplication>
#include <QWidget>

#include <memory>

#include <gtest/gtest.h>

#include <unicode/timezone.h>

#include "AurenApp/MainWindow/History/HistoryDetailView.hpp"
#include "AurenApp/MainWindow/History/HistoryPane.hpp"
#include "AurenApp/MainWindow/History/RerunComparisonView.hpp"
#include "MainWindow/History/HistoryFixtures.hpp"
#include "MainWindow/History/HistoryPaneHarness.hpp"
#include "StoredScreenshot.hpp"

namespace auren {
namespace HistoryScreenshotTests {

using apptests::dictation;
using apptests::historyDate;

// The same dates and times wherever the tests run.
void useFixedLookInUTC() {
    apptests::testApplication();
    apptests::useFixedLook();
    // ICU's default zone belongs to the whole process, so UTC stays set for tests that run later
    // in it. adoptDefault takes ownership of the new zone, so nothing is deleted here.
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
}

DictationRecord fixedDictation() {
    DictationRecord record =
        dictation("Send the report to Anna tomorrow.", "Mail", "send the report to and a to Morrow", historyDate(2026, 3, 2, 9, 15));
    // Two stretches differ between the texts: "and a" became "Anna" and "to Morrow" became
    // "tomorrow".
    record.fixes.corrections = 2;
    record.audio = DictationRecord::Audio("A.m4a", 12);
    return record;
}

TEST(HistoryScreenshot, AFixedDictationWithAFinishedComparisonLooksAsStored) {
    useFixedLookInUTC();
    apptests::FakeTimers timers;
    auto* view = new HistoryDetailView(timers.schedule());
    apptests::ShownWidget shown(view, 640, 820);
    const DictationRecord record = fixedDictation();
    view->show(&record, "");
    // The time text arrives ready-made, so its 0:12 has to be kept in step by hand with the 12
    // given to the record's audio.
    view->showAudio(HistoryDetailView::Ready{false, "0:00 / 0:12"}, false);
    DictationRerunReport report =
        apptests::rerunReport("Send the report to Anna tomorrow.", "Send the report to Anna tomorrow morning.",
                              {DictationRerunReport::Step::recognizer});
    report.heard = DictationRerunReport::Comparison("send the report to and a to Morrow",
                                                    "send the report to Anna tomorrow morning");
    using Step = DictationRerunReport::Step;
    report.steps = {
        DictationRerunReport::StepResult(Step::recognizer, true, "", "send the report to Anna tomorrow morning", std::nullopt),
        DictationRerunReport::StepResult(Step::fillers, false, "send the report to Anna tomorrow morning",
                                         "send the report to Anna tomorrow morning", std::nullopt),
    };
    view->comparison()->show(report);
    view->comparison()->setVisible(true);
    shown.settle();
    // A focus frame or a text cursor would make the picture depend on which widget happened to
    // hold the focus.
    if (QWidget* focused = shown.window.focusWidget()) focused->clearFocus();
    QCoreApplication::processEvents();
    // The stored picture: Tests/Fixtures/AurenApp/history-detail.png.
    apptests::expectLooksAsStored(view->grab().toImage(), "history-detail");
}

TEST(HistoryScreenshot, ThreeDaysOfDictationsLookAsStored) {
    useFixedLookInUTC();
    apptests::ShownPane shown(QSize(900, 560));
    DictationRecord partial = dictation("Paste the build log into the ticket", "Terminal", std::nullopt,
                                        historyDate(2026, 3, 4, 16, 40));
    partial.outcome.kind = DictationRecord::OutcomeKind::needsCopy;
    shown.records = {
        dictation("Remind me to water the plants", "Notes", std::nullopt, historyDate(2026, 3, 5, 11, 5)),
        fixedDictation(),
        partial,
        dictation("Lunch at noon works for me.\nSee you there.", std::nullopt, std::nullopt,
                  historyDate(2026, 3, 4, 12, 30)),
    };
    // fixedDictation is dated 2 March. Moved to 5 March at 9:15, it shares a day with the 11:05
    // record above it, which leaves three days, newest first: 5 March, 4 March and 26 February.
    shown.records[1].date = historyDate(2026, 3, 5, 9, 15);
    shown.records.push_back(dictation("The meeting moves to Thursday", "Calendar", std::nullopt,
                                      historyDate(2026, 2, 26, 10, 0)));
    shown.push();
    shown.settle();
    if (QWidget* focused = shown.window.focusWidget()) focused->clearFocus();
    QCoreApplication::processEvents();
    // The stored picture: Tests/Fixtures/AurenApp/history.png.
    apptests::expectLooksAsStored(shown.pane->grab().toImage(), "history");
}

}  // namespace HistoryScreenshotTests
}  // namespace auren
