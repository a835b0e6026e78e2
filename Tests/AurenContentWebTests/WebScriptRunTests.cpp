/*
 * Runs small scripts in an offscreen page through WebArticleExtractor::run and checks how each run
 * ends: with text, an error, a time-out or a cancellation. A run is wrapped in outcome(), which
 * turns its ending into one string, and launched on a QtMainExecutor; the test then pumps the GUI
 * event loop until the task has finished. pageValue() looks at the same page from its main world,
 * both to read what a script left behind and to wait for a round trip to the page. Tests about
 * time limits use a ManualTimer, so time passes only when they advance it.
 */
#include <gtest/gtest.h>

#include <QVariant>
#include <QWebEngineScript>

#include <chrono>
#include <memory>
#include <string>

#include "AurenContent/WebPages/QtMainExecutor.hpp"
#include "AurenContent/WebPages/WebArticleExtractor.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "OffscreenPage.hpp"

namespace auren {
namespace WebScriptRunTests {

using namespace std::chrono_literals;

// How a run ended, as text: its answer, "timeout", "cancelled" or
// "unavailable: " and the message.
Task<std::string> outcome(Task<std::string> running) {
    // The prefix comes from the error's kind, so an io error would read "io: " and its message.
    // Exceptions of other types are not turned into text here.
    try {
        co_return co_await std::move(running);
    } catch (const WebArticleExtractor::ScriptTimeout&) {
        co_return "timeout";
    } catch (const CancellationError&) {
        co_return "cancelled";
    } catch (const AurenError& error) {
        co_return std::string(AurenError::caseName(error.kind())) + ": " + error.what();
    }
}

// Blocks the caller but keeps processing events, which the run needs because its jobs and the
// page's answers arrive on this thread.
std::string runToEnd(OffscreenPage& fixture, std::string script, BootClock::duration timeout,
                     std::shared_ptr<TaskTimer> timer = TaskTimer::live()) {
    const auto main = std::make_shared<QtMainExecutor>();
    const auto running =
        launch(main, outcome(WebArticleExtractor::run(std::move(script), fixture.page.get(), timeout, timer)));
    processEventsUntil([&] { return running.isFinished(); });
    return running.get();
}

// What the page's own world sees of an expression, as text.
std::string pageValue(OffscreenPage& fixture, const QString& expression) {
    // The callback writes to these locals by reference, so the function must not return before it
    // has run.
    bool done = false;
    QString value;
    fixture.page->runJavaScript(expression, QWebEngineScript::MainWorld, [&](const QVariant& result) {
        value = result.toString();
        done = true;
    });
    processEventsUntil([&] { return done; });
    return value.toStdString();
}

const QString plainPage = QStringLiteral("<!doctype html><html><head><title>Fixture</title></head>"
                                         "<body><p>Text.</p></body></html>");

TEST(WebScriptRun, AnswersWithWhatTheScriptReturns) {
    OffscreenPage fixture(plainPage);
    struct Case {
        std::string script;
        std::string expected;
    };
    // Only text counts as an answer: a number, null or no return value at all ends as "returned no
    // result". The last script ends in a line comment, which would swallow any code placed after
    // it on the same line.
    const std::vector<Case> cases = {
        {"return document.readyState;", "complete"},
        {"await new Promise((resolve) => setTimeout(resolve, 120));\nreturn document.title + \" \u00E9\";",
         "Fixture \u00E9"},
        {"return 42;", "unavailable: Article extraction returned no result."},
        {"return null;", "unavailable: Article extraction returned no result."},
        {"document.body.dataset.ran = 'yes';", "unavailable: Article extraction returned no result."},
        {"throw new Error('broken page');", "unavailable: Error: broken page"},
        {"// a comment on the last line", "unavailable: Article extraction returned no result."},
    };
    // All cases share one page, so a script that changed the title would alter what a later case
    // reads.
    for (const Case& c : cases) EXPECT_EQ(runToEnd(fixture, c.script, 20s), c.expected) << c.script;
}

TEST(WebScriptRun, TimesOutAtTheLimitWhenThePromiseNeverSettles) {
    OffscreenPage fixture(plainPage);
    const auto timer = std::make_shared<ManualTimer>();
    const auto main = std::make_shared<QtMainExecutor>();
    const auto running = launch(
        main, outcome(WebArticleExtractor::run("await new Promise(() => {});", fixture.page.get(), 3s, timer)));
    // The script has started once the page has run it.
    processEventsUntil([&] { return timer->pendingCount() == 1; });
    // A pending timer shows only that the limit is being counted; this round trip gives the script
    // time to reach the page as well.
    pageValue(fixture, QStringLiteral("document.readyState"));
    // One nanosecond short of the limit, the run must still be waiting. The round trip after it
    // processes events, so a time-out that came too early would show before the check.
    timer->advance(3s - 1ns);
    pageValue(fixture, QStringLiteral("document.readyState"));
    EXPECT_FALSE(running.isFinished());
    // This brings the clock to exactly 3 s, which already counts as reaching the limit.
    timer->advance(1ns);
    processEventsUntil([&] { return running.isFinished(); });
    EXPECT_EQ(running.get(), "timeout");
}

TEST(WebScriptRun, EndsWhenThePageLoadsAnotherDocument) {
    OffscreenPage fixture(plainPage);
    const auto timer = std::make_shared<ManualTimer>();
    const auto main = std::make_shared<QtMainExecutor>();
    const auto running = launch(
        main, outcome(WebArticleExtractor::run("await new Promise(() => {});", fixture.page.get(), 3s, timer)));
    processEventsUntil([&] { return timer->pendingCount() == 1; });
    // The document is replaced only once the run's timer is pending, so the run is under way by
    // then. As the clock stands still, a time-out cannot be what ends it.
    fixture.page->setHtml(QStringLiteral("<p>Another document.</p>"), QUrl(QStringLiteral("https://fixture.test/next")));
    // Ends without the clock moving.
    processEventsUntil([&] { return running.isFinished(); });
    EXPECT_EQ(running.get(), "unavailable: The page moved on while its script ran.");
}

TEST(WebScriptRun, ANonPositiveLimitLeavesThePageUntouched) {
    OffscreenPage fixture(plainPage);
    for (const BootClock::duration limit : {0s, -1s}) {
        // Had the script run, it would leave two traces: the answer "ran" and the title "changed",
        // which the last check would read in place of "Fixture".
        EXPECT_EQ(runToEnd(fixture, "document.title = 'changed'; return 'ran';", limit), "timeout");
    }
    // A script run after them is seen in order: the refused ones never ran.
    // (This one waits on the process's worker pool's timer.)
    EXPECT_EQ(runToEnd(fixture, "return document.title;", 20s, nullptr), "Fixture");
}

TEST(WebScriptRun, ACancelledTaskRunsNothing) {
    OffscreenPage fixture(plainPage);
    const auto main = std::make_shared<QtMainExecutor>();
    const auto running = launch(main, outcome(WebArticleExtractor::run("document.title = 'changed'; return 'ran';",
                                                                       fixture.page.get(), 20s, TaskTimer::live())));
    // No events are processed between launch and cancel, so a job waiting in the executor's queue
    // has not run yet.
    running.cancel();
    processEventsUntil([&] { return running.isFinished(); });
    EXPECT_EQ(running.get(), "cancelled");
    EXPECT_EQ(pageValue(fixture, QStringLiteral("document.title")), "Fixture");
}

// The page writes the answer's variable in its own world, and logs forged
// answers, all the time: the answer still comes only from the script.
TEST(WebScriptRun, ThePageCannotForgeTheAnswer) {
    OffscreenPage fixture(QStringLiteral(
        "<!doctype html><html><head><title>Forger</title><script>"
        "setInterval(() => {"
        "  window.aurenForgedAnswer = ['value', 'forged'];"
        "  globalThis['aurenForgedAnswer'] = ['value', 'forged'];"
        "  console.log(JSON.stringify(['value', 'forged']));"
        "}, 5);"
        "</script></head><body><p>Text.</p></body></html>"));
    // Gives the answer the very name the page keeps overwriting, and has to stay in scope for the
    // whole run.
    const WebArticleExtractor::ScopedAnswerName name("aurenForgedAnswer");
    // Waiting 300 ms while the page writes every 5 ms leaves room for dozens of forged values
    // before the genuine answer is returned.
    EXPECT_EQ(runToEnd(fixture, "await new Promise((resolve) => setTimeout(resolve, 300));\nreturn 'genuine';", 20s),
              "genuine");
    // An array turned into a string joins its items with a comma. Finding the forged value here
    // proves that the page did write it, so the check above was a real contest.
    EXPECT_EQ(pageValue(fixture, QStringLiteral("String(window.aurenForgedAnswer)")), "value,forged");
}

}  // namespace WebScriptRunTests
}  // namespace auren
