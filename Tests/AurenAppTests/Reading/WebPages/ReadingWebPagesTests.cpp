#include "AurenApp/Reading/WebPages/ReadingWebPages.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AurenContent/WebPages/QtMainExecutor.hpp"
#include "AurenAppModel/Reading/ReadingController.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenAppModelTests/Reading/ReadingControllerHarness.hpp"
#include "Support/LoopbackHTTPServer.hpp"
#include "Support/TestEnv.hpp"
#include "Support/ThrownMessage.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace ReadingWebPagesTests {

using namespace std::chrono_literals;
using namespace ReadingControllerHarness;
using testsupport::LoopbackHTTPServer;

const std::string htmlType = "Content-Type: text/html\r\n";

// An article of `paragraphs` paragraphs of 60 words each.
std::string articlePage(const std::string& title, int paragraphs) {
    std::string body = "<article><h1>" + title + "</h1>";
    for (int paragraph = 0; paragraph < paragraphs; ++paragraph) {
        body += "<p>";
        // The first word is "Read" and the other 59 are " aloud", so a paragraph has 60 words with
        // the full stop joined to the last. Three paragraphs make 180 words, well above the
        // reader's minimumWords of 50.
        for (int word = 0; word < 60; ++word) body += word ? " aloud" : "Read";
        body += ".</p>";
    }
    return "<!doctype html><html lang=en><head><title>" + title + "</title></head><body>" + body +
           "</article></body></html>";
}

// A web reading whose page the test serves on 127.0.0.1, read by the app's
// reader with http allowed and short timings, on the test program's
// QApplication (Chromium's sandbox cannot start as root: the tests run
// without it there).
struct WebReading {
    // Declared before the reading, so it is destroyed after it: the server still stands while the
    // controller and whatever it loads are taken down.
    LoopbackHTTPServer server;
    Controller reading;

    explicit WebReading(std::set<std::string> schemes = {"http"}) {
        // Has to come before testApplication(), since the web engine reads the variable from the
        // environment when it starts. The last argument replaces a value that is already set.
        if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        apptests::testApplication();
        // The reader is put in place before launch(), so the controller has it from the start. The
        // short settle and retry times keep the tests quick, while 20 seconds bounds a load that
        // hangs.
        reading.webPage = ReadingWebPages::reader(
            ReadingWebPages::Options{.timing = {.loadTimeout = 20s, .settle = 50ms, .retryWindow = 200ms,
                                                .minimumWords = 50},
                                     .schemes = std::move(schemes)},
            testsupport::testEnv());
        reading.launch();
    }
    // The condition holds at once, so this gives the events and the main executor one last turn
    // while the server and the controller still exist.
    ~WebReading() { pumpUntil([] { return true; }); }

    // Runs the main executor and the GUI thread's events until `done`.
    bool pumpUntil(const std::function<bool()>& done) {
        return testsupport::waitUntil([&] {
            QCoreApplication::processEvents();
            reading.loop.main->runUntilIdle();
            return done();
        });
    }
    ReadingEntry entryAt(const std::string& url) {
        ReadingEntry entry = ReadingEntry::make(UUID::random(), dateFromUnixSeconds(1'700'000'000),
                                                ReadingSource::web(url), std::nullopt, 1.0);
        entry.state = ReadingEntry::State::queued;
        return entry;
    }
    // The task runs on the executor that pumpUntil drives, so a test pumps until isFinished()
    // before it calls get(), which returns the document or throws the reading's failure.
    LaunchedTask<ReadableDocument> load(const ReadingEntry& entry) {
        return launch(std::shared_ptr<Executor>(reading.loop.main), reading.controller->loadDocument(entry));
    }
};

TEST(ReadingWebPages, APageIsReadOffScreenAndItsTextSaved) {
    WebReading web;
    web.server.serve("/article", {.body = articlePage("A long read", 3), .headers = htmlType});
    const ReadingEntry entry = web.entryAt(web.server.url("/article"));

    LaunchedTask<ReadableDocument> loading = web.load(entry);
    ASSERT_TRUE(web.pumpUntil([&] { return loading.isFinished(); }));
    const ReadableDocument document = loading.get();
    EXPECT_EQ(document.title, "A long read");
    std::string text;
    for (const ReadableDocument::Section& section : document.sections)
        for (const std::string& paragraph : section.paragraphs) text += paragraph + "\n";
    // The title has none of these words, so finding them proves that the body's paragraphs were
    // extracted.
    EXPECT_NE(text.find("Read aloud aloud"), std::string::npos) << text;
    EXPECT_EQ(web.reading.controller->store().document(entry.id), document);
}

TEST(ReadingWebPages, AnAddressOutsideTheSchemesIsRefusedUnread) {
    struct Case {
        std::set<std::string> schemes;
        std::string address;
    };
    // The first address has a scheme outside its set, the second likewise, and the third has the
    // allowed scheme but no host. The sentence expected below is the same for all three, even
    // where the set holds http.
    const std::vector<Case> cases = {
        {{"https"}, "http://127.0.0.1:1/article"},
        {{"http"}, "ftp://127.0.0.1/article"},
        {{"http"}, "http:///article"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.address);
        WebReading web(test.schemes);
        const ReadingEntry entry = web.entryAt(test.address);
        LaunchedTask<ReadableDocument> loading = web.load(entry);
        ASSERT_TRUE(web.pumpUntil([&] { return loading.isFinished(); }));
        EXPECT_EQ(testsupport::thrownMessage([&] { loading.get(); }),
                  "Only https:// web addresses can be read: " + test.address);
        EXPECT_FALSE(web.reading.controller->store().hasDocument(entry.id));
    }
}

TEST(ReadingWebPages, AReadingStoppedWhileItsPageLoadsKeepsNoText) {
    WebReading web;
    web.server.serve("/held", {.body = articlePage("Held", 3), .headers = htmlType, .stall = true});
    const ReadingEntry entry = web.entryAt(web.server.url("/held"));

    LaunchedTask<ReadableDocument> loading = web.load(entry);
    // Waits until the server has seen the request, so the cancellation meets a page that is really
    // loading and not a reading that has yet to start.
    ASSERT_TRUE(web.pumpUntil([&] { return !web.server.requests().empty(); }));
    loading.cancel();
    ASSERT_TRUE(web.pumpUntil([&] { return loading.isFinished(); }));
    EXPECT_EQ(testsupport::thrownMessage([&] { loading.get(); }), "cancelled");
    EXPECT_FALSE(web.reading.controller->store().hasDocument(entry.id));
}

// The app's loop ends while a page is read: the reading is cancelled and
// nothing runs any more; the page, its profile and the extraction's frames
// go with the main executor, while the QApplication still lives (the
// sanitized build reports what would be left).
TEST(ReadingWebPages, APageBeingReadWhenTheLoopEndsGoesWithTheMainExecutor) {
    if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    apptests::testApplication();
    LoopbackHTTPServer server;
    server.serve("/held", {.body = articlePage("Held", 3), .headers = htmlType, .stall = true});
    WorkerPool workers(2, "reading-web-tests");
    auto main = std::make_shared<QtMainExecutor>(&workers);
    const ReadingWebPages::Reader reader = ReadingWebPages::reader(
        ReadingWebPages::Options{.timing = {.loadTimeout = 20s, .settle = 50ms, .retryWindow = 200ms,
                                            .minimumWords = 50},
                                 .schemes = {"http"}},
        testsupport::testEnv());
    {
        // The task lives in its own block, so it is destroyed, cancelled but unfinished, before
        // the executor is let go below.
        LaunchedTask<ReadableDocument> loading = launch(std::shared_ptr<Executor>(main), reader(server.url("/held")));
        ASSERT_TRUE(testsupport::waitUntil([&] {
            QCoreApplication::processEvents();
            return !server.requests().empty();
        }));
        loading.cancel();
        // Nothing is pumped after cancel(), so the reading has had no turn in which to end.
        EXPECT_FALSE(loading.isFinished());
    }
    // The executor was made with a pointer to the workers, so the test gives up its reference
    // first and shuts the pool down after.
    main.reset();
    workers.shutdown();
}

}  // namespace ReadingWebPagesTests
}  // namespace auren
