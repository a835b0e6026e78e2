/*
 * Drives the page loader with real off-screen pages, mostly served by a loopback HTTP server, and
 * checks which moves it counts, refuses or reports as failures, and when waiting for a document
 * ends. A fixture announces a navigation, starts the load and then processes GUI events until the
 * waiting coroutine has finished, with its outcome turned into a text that can be compared. Tests
 * of later moves take a mark of the loader's state once a page has settled and compare against it.
 * Time is real except in one test, which moves a manual clock to reach an exact deadline.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <QWebEngineDownloadRequest>
#include <QVariant>
#include <QWebEngineProfile>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Support/LoopbackHTTPServer.hpp"
#include "AurenContent/WebPages/QtMainExecutor.hpp"
#include "AurenContent/WebPages/WebArticleExtractor.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "OffscreenPage.hpp"

namespace auren {
namespace PageLoaderTests {

using namespace std::chrono_literals;
using testsupport::LoopbackHTTPServer;

// Ends with its own line break, as the server's routes take whole header lines.
const std::string htmlType = "Content-Type: text/html\r\n";

std::string page(const std::string& body) { return "<!doctype html><html><body>" + body + "</body></html>"; }

// A fixture server's pages, one off-screen page with its loader for http
// documents, and the GUI thread's executor.
struct Loading {
    // Declared first and so destroyed last: the page may still have connections open to it while
    // the view is being torn down.
    LoopbackHTTPServer server;
    std::shared_ptr<QtMainExecutor> main;
    std::unique_ptr<WebArticleExtractor::WebView> view;
    // Shared, because the document wait holds the loader too.
    std::shared_ptr<PageLoader> loader;
    // The state of each download at the moment it was requested, written by the slot connected in
    // the constructor. The slot captures `this`, so the object has to stay where it was built.
    std::vector<QWebEngineDownloadRequest::DownloadState> downloads;

    Loading() {
        // Qt needs its application object before any web page is created, so this comes before the
        // view.
        offscreenApplication();
        main = std::make_shared<QtMainExecutor>();
        view = WebArticleExtractor::makeWebView();
        // The fixture server speaks plain http, so that is the one scheme admitted here. It makes
        // https a foreign scheme in these tests, although the sentence of a refusal still speaks
        // of https.
        loader = std::make_shared<PageLoader>(std::set<std::string>{"http"});
        loader->attach(*view->page);
        // Connected after the loader's: sees what the loader did with it.
        QObject::connect(view->profile.get(), &QWebEngineProfile::downloadRequested,
                         [this](QWebEngineDownloadRequest* download) { downloads.push_back(download->state()); });
        // Serves most of the navigation cases: the paragraph's id is the target of the fragment
        // moves, and the frame is there to be navigated without its document moving.
        server.serve("/a", {.body = page("<p id=x>A</p><iframe src='/b'></iframe>"), .headers = htmlType});
        server.serve("/b", {.body = page("<p>B</p>"), .headers = htmlType});
    }
    ~Loading() {
        // The loader lets go before the page it is attached to is destroyed. The view then goes
        // while `downloads`, which the profile's slot writes to, still exists.
        loader->release();
        view.reset();
    }

    QUrl at(const std::string& path) const { return QUrl(QString::fromStdString(server.url(path))); }

    void start(const QUrl& url) {
        // Comes before load(), so the loader already expects a navigation when the page's first
        // signals arrive.
        loader->expectNavigation();
        view->page->load(url);
    }

    // The document wait to its end: "settled" or the error's sentence.
    std::string awaitDocument(const QUrl& requested, WebLoadTiming::Duration loadTimeout,
                              WebLoadTiming::LoadClock clock, const std::function<void()>& meanwhile = {}) {
        WebArticleExtractor::DocumentWait wait{
            .page = view->page.get(),
            .loader = loader,
            .requested = WebURL(requested.toString().toStdString()),
            .loadTimeout = loadTimeout,
            .clock = std::move(clock),
            .evaluate = [](std::string script, QPointer<QWebEnginePage> page, WebLoadTiming::Duration limit) {
                // Scripts run against the real timer even when the load clock is a manual one. A
                // test that holds the clock still therefore does not hold up the scripts the wait
                // depends on.
                return WebArticleExtractor::run(std::move(script), page, limit, TaskTimer::live());
            },
        };
        // The wait is launched before `meanwhile` is called, so a test can stop the load or
        // advance the clock while the wait is under way. `meanwhile` may process events itself,
        // and the wait goes on during that time.
        const auto running = launch(main, ended(WebArticleExtractor::awaitDocument(std::move(wait))));
        if (meanwhile) meanwhile();
        // The coroutine continues on this thread, so it gets no further unless events are
        // processed here.
        processEventsUntil([&] { return running.isFinished(); });
        return running.get();
    }

    // Loads a path and waits on the real clock, the usual start of a test that needs a settled
    // page. The answer is "settled" or the sentence of the failure, which tests compare word for
    // word.
    std::string load(const std::string& path, WebLoadTiming::Duration loadTimeout = 20s) {
        start(at(path));
        return awaitDocument(at(path), loadTimeout, WebLoadTiming::LoadClock::on(TaskTimer::live()));
    }

    // A script in the page, to its answer.
    std::string script(const std::string& body) {
        // Unlike fire(), this waits for the script's answer, so it suits scripts that leave their
        // document in place. A failed run comes back as a text beginning with "error: ".
        const auto running = launch(main, ended(WebArticleExtractor::run(body, view->page.get(), 20s, TaskTimer::live())));
        processEventsUntil([&] { return running.isFinished(); });
        return running.get();
    }

    // A page script that moves the page: started, not waited for.
    void fire(const std::string& body) { view->page->runJavaScript(QString::fromStdString(body)); }

    // Turns the end of a wait into text, so a test can compare success, failure and cancellation
    // in the same way. Other kinds of exception pass through to whoever takes the result.
    static Task<std::string> ended(Task<void> waiting) {
        try {
            co_await std::move(waiting);
            co_return "settled";
        } catch (const AurenError& error) {
            co_return error.what();
        } catch (const CancellationError&) {
            co_return "cancelled";
        }
    }
    // The overload for tasks with an answer, chosen by the task's type. It catches every standard
    // exception.
    static Task<std::string> ended(Task<std::string> running) {
        try {
            co_return co_await std::move(running);
        } catch (const std::exception& error) {
            co_return std::string("error: ") + error.what();
        }
    }
};

TEST(PageLoader, PolicyCountsDocumentNavigationsOnly) {
    struct Case {
        std::string name;
        std::string path;
        std::string action;  // a page script that ends once the move happened, or a move when counted
        // Whether the move has to count as a navigation of the main document. It also decides how
        // the action is run: started and left alone, or waited for.
        bool counted;
        // The address named in the refusal, for a counted move to a place the loader does not
        // admit; empty when the move is allowed.
        std::optional<std::string> refusedTo;
    };
    const std::string settle = "await new Promise((r) => setTimeout(r, 50));";
    // The first three leave the main document in place: a change of fragment, a window that is
    // asked for, and a new address in the frame. The others replace it. The reload counts even
    // though the address, fragment included, stays the same, and about:blank is both counted and
    // refused.
    const std::vector<Case> cases = {
        {"fragment link", "/a", "location.href = '#x'; await new Promise((r) => setTimeout(r, 0)); return location.hash;",
         false, std::nullopt},
        {"window.open", "/a", "return String(window.open('/b'));", false, std::nullopt},
        {"frame navigation", "/a",
         "const f = document.querySelector('iframe'); await new Promise((r) => { f.onload = r; f.src = '/b?again'; });"
         " return 'framed';",
         false, std::nullopt},
        {"another path", "/a", "location.href = '/b';", true, std::nullopt},
        {"reload with fragment", "/a#x", "location.reload();", true,
         std::nullopt},
        {"about:blank", "/a", "location.href = 'about:blank';", true,
         "about:blank"},
    };
    for (const Case& c : cases) {
        // A fresh server, page and loader for each case, so counts and refusals do not carry over.
        Loading loading;
        ASSERT_EQ(loading.load(c.path), "settled") << c.name;
        // Taken after the page has settled, so its own first load is not counted as a move.
        const PageLoader::Mark mark = loading.loader->mark();
        const auto destination = loading.loader->destination();
        if (c.counted) {
            // The move takes the script's document away, so an answer may never come; the loader's
            // state is watched instead.
            loading.fire(c.action);
            processEventsUntil([&] { return loading.loader->moved(mark) || loading.loader->rejection(); });
            if (c.refusedTo) {
                // The wait above also ends when the move is merely noticed, which can be before
                // the refusal is there, and the next line reads the refusal without checking for
                // it.
                processEventsUntil([&] { return loading.loader->rejection().has_value(); });
                EXPECT_STREQ(loading.loader->rejection()->what(),
                             ("The page moved to " + *c.refusedTo + ", which is not https://. Only https pages are read.")
                                 .c_str())
                    << c.name;
            } else {
                EXPECT_GT(loading.loader->navigations(), mark.navigations) << c.name;
            }
        } else {
            // Waiting for the script to end gives the harmless move time to happen, so the checks
            // below do not pass merely because they came too early.
            loading.script(c.action);
            EXPECT_FALSE(loading.loader->moved(mark)) << c.name;
            EXPECT_EQ(loading.loader->destination(), destination) << c.name;
            EXPECT_FALSE(loading.loader->rejection()) << c.name;
        }
    }
}

TEST(PageLoader, DataAddressIsRefusedAsAForeignScheme) {
    Loading loading;
    // The scheme rule holds for the address that was asked for as well, and not just for places a
    // page moves to later.
    loading.start(QUrl(QStringLiteral("data:text/html,hi")));
    EXPECT_EQ(loading.awaitDocument(QUrl(QStringLiteral("data:text/html,hi")), 20s,
                                    WebLoadTiming::LoadClock::on(TaskTimer::live())),
              "The page moved to data:text/html,hi, which is not https://. Only https pages are read.");
}

TEST(PageLoader, AnswersThatAreNotReadablePagesAreRefused) {
    struct Case {
        std::string path;
        LoopbackHTTPServer::Route route;
        std::string expected;  // after the server's base address when it starts with "/"
    };
    // The redirect is refused for its scheme, the 404 for its status and the PDF for its type. The
    // last two mark the limits of these rules: an answer without a content type is accepted, and
    // so is status 399, one below the range of HTTP errors.
    const std::vector<Case> cases = {
        {"/away", {.redirectTo = "https://127.0.0.1:9/elsewhere"},
         "The page moved to https://127.0.0.1:9/elsewhere, which is not https://. Only https pages are read."},
        {"/missing", {.body = page("gone"), .status = 404, .headers = htmlType}, "/missing answered HTTP 404 (not found)."},
        {"/paper", {.body = "%PDF-1.4", .headers = "Content-Type: application/pdf\r\n"},
         "/paper is not a web page (application/pdf). Download it and pass the file instead."},
        {"/untyped", {.body = page("no type")}, "settled"},
        {"/odd", {.body = page("odd"), .status = 399, .headers = htmlType}, "settled"},
    };
    for (const Case& c : cases) {
        Loading loading;
        loading.server.serve(c.path, c.route);
        // The server's address is not fixed, so an expectation starting with "/" gets it put in
        // front: "/missing answered HTTP 404 (not found)." becomes the full address followed by
        // the same words. "settled" and the redirect's sentence are compared as they stand.
        const std::string expected = c.expected.starts_with("/") ? loading.server.base() + c.expected : c.expected;
        EXPECT_EQ(loading.load(c.path), expected) << c.path;
    }
}

TEST(PageLoader, CancelledFirstLoadFailsAndACancelledShownDocumentSettles) {
    Loading loading;
    loading.server.serve("/silent", {.body = "<!doctype html>", .headers = htmlType, .stall = true});
    loading.start(loading.at("/silent"));
    // Stopped while the load is still provisional, before any document is shown. The wait starts
    // after the stop and still has to report the cancellation.
    processEventsUntil([&] { return loading.loader->provisional(); });
    loading.view->page->triggerAction(QWebEnginePage::Stop);
    EXPECT_EQ(loading.awaitDocument(loading.at("/silent"), 20s, WebLoadTiming::LoadClock::on(TaskTimer::live())),
              "Could not load the page: the load was cancelled.");

    Loading shown;
    shown.server.serve("/slow", {.body = page("<p>slow</p><img src='/stall'>"), .headers = htmlType});
    // The image never finishes, which keeps the page loading after its text is shown and leaves
    // time to stop it in that state.
    shown.server.serve("/stall", {.body = "GIF89a", .cutAfter = 0, .headers = "Content-Type: image/gif\r\n", .stall = true});
    shown.start(shown.at("/slow"));
    EXPECT_EQ(shown.awaitDocument(shown.at("/slow"), 20s, WebLoadTiming::LoadClock::on(TaskTimer::live()),
                                  [&] {
                                      // The same stop as above, but with a document already shown:
                                      // there is something to read, so the wait settles and no
                                      // failure is recorded.
                                      processEventsUntil([&] { return shown.loader->hasShownDocument(); });
                                      shown.view->page->triggerAction(QWebEnginePage::Stop);
                                  }),
              "settled");
    EXPECT_FALSE(shown.loader->failure());
}

TEST(PageLoader, TheFirstRefusalIsTheOneDelivered) {
    Loading loading;
    loading.start(QUrl(QStringLiteral("data:text/html,first")));
    // The first refusal has to be on record before the second load starts; otherwise the order the
    // test is about would not be certain.
    processEventsUntil([&] { return loading.loader->rejection().has_value(); });
    loading.start(QUrl(QStringLiteral("data:text/html,second")));
    // The wait asks for the second address, yet the error names the first.
    EXPECT_EQ(loading.awaitDocument(QUrl(QStringLiteral("data:text/html,second")), 20s,
                                    WebLoadTiming::LoadClock::on(TaskTimer::live())),
              "The page moved to data:text/html,first, which is not https://. Only https pages are read.");
}

TEST(PageLoader, DocumentWaitTimesOutOrAcceptsAPageStillLoadingItsImages) {
    Loading never;
    never.server.serve("/silent", {.body = "", .headers = htmlType, .stall = true});
    never.start(never.at("/silent"));
    // With a limit of zero the wait gives up at once, as the server never completes this page. The
    // sentence names the requested address.
    EXPECT_EQ(never.awaitDocument(never.at("/silent"), 0s, WebLoadTiming::LoadClock::on(TaskTimer::live())),
              "Timed out loading " + never.server.url("/silent") + ".");

    Loading images;
    images.server.serve("/slow", {.body = "<!doctype html><html><head><title>Slow</title></head><body><p>slow</p>"
                                          "<img src='/stall'></body></html>",
                                  .headers = htmlType});
    images.server.serve("/stall",
                        {.body = "GIF89a", .cutAfter = 0, .headers = "Content-Type: image/gif\r\n", .stall = true});
    // Time on this clock moves only when the test advances it, so the deadline can be met to the
    // millisecond.
    const auto clock = std::make_shared<ManualTimer>();
    images.start(images.at("/slow"));
    EXPECT_EQ(images.awaitDocument(images.at("/slow"), 3s, WebLoadTiming::LoadClock::on(clock),
                                   [&] {
                                       // The title comes from the page's head, so seeing it proves
                                       // that the served document, and not an empty one, is being
                                       // shown.
                                       processEventsUntil([&] {
                                           return images.loader->hasShownDocument() &&
                                                  images.view->page->title() == QStringLiteral("Slow");
                                       });
                                       // Parsed to its end (the title comes first), its image
                                       // still loading.
                                       for (;;) {
                                           // The callback writes to this variable by reference, so
                                           // the loop processes events until the answer is there
                                           // before the variable goes out of scope.
                                           std::optional<QString> state;
                                           images.view->page->runJavaScript(
                                               QStringLiteral("document.readyState"),
                                               [&state](const QVariant& value) { state = value.toString(); });
                                           processEventsUntil([&] { return state.has_value(); });
                                           // Any later state will do: "interactive" means parsed
                                           // with resources still loading, which is where the
                                           // stalled image keeps the page.
                                           if (*state != QStringLiteral("loading")) break;
                                       }
                                       EXPECT_FALSE(images.loader->isSettled());
                                       // 3 s less the reserve of 1.5 s.
                                       clock->advance(1499ms);
                                       // Lets anything that came due at 1499 ms run before the
                                       // check; without it the check could pass just because
                                       // nothing had been delivered yet.
                                       QCoreApplication::processEvents();
                                       EXPECT_FALSE(images.loader->isSettled());
                                       // 1499 + 1 = 1500 ms, exactly 3000 less 1500. The page is
                                       // now accepted as it stands, with its image still missing.
                                       clock->advance(1ms);
                                   }),
              "settled");
    // The shown document counts as finished although its image never arrived.
    EXPECT_TRUE(images.loader->shownFinished());
}

TEST(PageLoader, MovedSinceAMarkUntilTheLoaderSettlesAgain) {
    Loading loading;
    ASSERT_EQ(loading.load("/a"), "settled");
    const PageLoader::Mark mark = loading.loader->mark();
    EXPECT_FALSE(loading.loader->moved(mark));
    // The page moves by itself here, without start(), so the loader is not told beforehand.
    loading.fire("location.href = '/b';");
    processEventsUntil([&] { return loading.loader->moved(mark); });
    EXPECT_EQ(loading.awaitDocument(loading.at("/b"), 20s, WebLoadTiming::LoadClock::on(TaskTimer::live())),
              "settled");
    // Settling again does not clear the old mark: it still reports the move, and a newly taken
    // mark is needed to watch for the next one.
    EXPECT_TRUE(loading.loader->moved(mark));
    EXPECT_FALSE(loading.loader->moved(loading.loader->mark()));
}

TEST(PageLoader, AKilledContentProcessFails) {
    Loading loading;
    ASSERT_EQ(loading.load("/a"), "settled");
    // The process id has to be positive before it is used: kill() with 0 would signal the test
    // program's own process group.
    processEventsUntil([&] { return loading.view->page->renderProcessPid() > 0; });
    ::kill(static_cast<pid_t>(loading.view->page->renderProcessPid()), SIGKILL);
    // The end of the process is reported through the event loop, some time after the signal was
    // sent.
    processEventsUntil([&] { return loading.loader->failure().has_value(); });
    EXPECT_STREQ(loading.loader->failure()->what(), "The web page's content process stopped while loading.");
}

TEST(PageLoader, PermissionAndDownloadRequestsAreRefused) {
    Loading loading;
    loading.server.serve("/paper", {.body = "%PDF-1.4", .headers = "Content-Type: application/pdf\r\n"});
    ASSERT_EQ(loading.load("/a"), "settled");
    // The page itself is told "denied", so its script goes on instead of waiting for a prompt that
    // nobody would answer.
    EXPECT_EQ(loading.script("return await Notification.requestPermission();"), "denied");
    // The link's download attribute makes the click a download and not a navigation, so "/a" stays
    // the shown document.
    loading.script(
        "const link = document.createElement('a'); link.href = '/paper'; link.download = 'paper.pdf';"
        " document.body.append(link); link.click(); return 'clicked';");
    processEventsUntil([&] { return !loading.downloads.empty(); });
    // Already cancelled when the test's slot saw it, which it could be only because the loader's
    // slot ran first.
    EXPECT_EQ(loading.downloads.front(), QWebEngineDownloadRequest::DownloadCancelled);
    // A refused download is not a refused page: the document shown can still be read.
    EXPECT_FALSE(loading.loader->rejection());
}

TEST(PageLoader, RefreshDelaysAndSameDocumentMoves) {
    struct Delay {
        std::optional<std::string> value;
        std::optional<double> seconds;
    };
    // Leading spaces, a missing whole part and a missing fraction are accepted, and whatever
    // follows the number is ignored, so "5; url=..." gives 5. A sign, a word or no value at all
    // gives no delay.
    for (const Delay& d : std::vector<Delay>{{"5; url=https://example.com/", 5.0},
                                             {"  0.5", 0.5},
                                             {".5", 0.5},
                                             {"5.", 5.0},
                                             {"soon", std::nullopt},
                                             {"-1", std::nullopt},
                                             {std::nullopt, std::nullopt}})
        EXPECT_EQ(PageLoader::refreshDelay(d.value), d.seconds) << d.value.value_or("(none)");
    const WebURL shown("https://example.com/a");
    // The one case that stays in the document: a clicked link to the shown address with a
    // fragment. Each line after it changes one condition and gets the opposite answer: another
    // path, a reload, no fragment, and no document shown yet.
    EXPECT_TRUE(PageLoader::isSameDocument(WebURL("https://example.com/a#x"), QWebEnginePage::NavigationTypeLinkClicked, shown));
    EXPECT_FALSE(PageLoader::isSameDocument(WebURL("https://example.com/b#x"), QWebEnginePage::NavigationTypeLinkClicked, shown));
    EXPECT_FALSE(PageLoader::isSameDocument(WebURL("https://example.com/a#x"), QWebEnginePage::NavigationTypeReload, shown));
    EXPECT_FALSE(PageLoader::isSameDocument(WebURL("https://example.com/a"), QWebEnginePage::NavigationTypeLinkClicked, shown));
    EXPECT_FALSE(PageLoader::isSameDocument(WebURL("https://example.com/a#x"), QWebEnginePage::NavigationTypeLinkClicked, std::nullopt));
}

}  // namespace PageLoaderTests
}  // namespace auren
