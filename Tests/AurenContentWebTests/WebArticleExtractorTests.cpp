#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Support/LoopbackHTTPServer.hpp"
#include "AurenContent/WebPages/QtMainExecutor.hpp"
#include "AurenContent/WebPages/WebArticleExtractor.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenContent/Web/OneShot.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "OffscreenPage.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace WebArticleExtractorTests {

using namespace std::chrono_literals;
using testsupport::LoopbackHTTPServer;

const std::string htmlType = "Content-Type: text/html\r\n";
const std::string advice =
    ". The page may need a sign-in, show a paywall, or not be an article. Open it in a browser, save the article's "
    "text to a .txt file, and pass that file to murmel read.";

std::string words(int count, const std::string& word = "word") {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i ? " " : "") + word;
    return text;
}

// An article page: a title, a first heading that repeats it, and
// paragraphs of 100 words each.
std::string articlePage(const std::string& title, int paragraphs, const std::string& head = "") {
    std::string body = "<article><h1>" + title + "</h1>";
    for (int i = 0; i < paragraphs; ++i) body += "<p>" + words(100, "reading") + ".</p>";
    return "<!doctype html><html lang=en><head><title>" + title + "</title>" + head + "</head><body>" + body +
           "</article></body></html>";
}

// A payload as the page script writes it, with `count` words in one block.
std::string payload(int count, const std::string& more = "") {
    return R"({"found":true,"title":"T","blocks":[{"level":0,"text":")" + words(count) + R"("}])" + more + "}";
}

// The fixture's server, the GUI thread's executor, and extractors for http
// pages with short timings (loads within 5 s, attempts 50 ms apart).
struct Extracting {
    LoopbackHTTPServer server;
    std::shared_ptr<QtMainExecutor> main;
    std::shared_ptr<TaskTimer> timer = TaskTimer::live();

    Extracting() {
        offscreenApplication();
        main = std::make_shared<QtMainExecutor>();
        server.serve("/static", {.body = articlePage("Static", 0), .headers = htmlType});
    }

    WebArticleExtractor::Setup setup(WebLoadTiming::Duration loadTimeout = 5s) const {
        return {.options = {.loadTimeout = loadTimeout, .settle = 50ms, .retryWindow = 100ms, .minimumWords = 50},
                .documentSchemes = {"http"},
                .loadClock = WebLoadTiming::LoadClock::on(timer),
                .timer = timer};
    }

    // An extractor whose page script answers come from `answers` in turn
    // (the last one repeated); the ready-state probe is answered as the page
    // would.
    WebArticleExtractor::Setup scripted(std::vector<std::string> answers, WebLoadTiming::Duration loadTimeout = 5s) {
        auto setup = this->setup(loadTimeout);
        auto queue = std::make_shared<std::deque<std::string>>(answers.begin(), answers.end());
        setup.evaluate = [queue, timer = timer](std::string script, QPointer<QWebEnginePage> page,
                                                WebLoadTiming::Duration limit) -> Task<std::string> {
            if (script == "return document.readyState;")
                return WebArticleExtractor::run(std::move(script), page, limit, timer);
            std::string answer = queue->front();
            if (queue->size() > 1) queue->pop_front();
            return answerWith(std::move(answer));
        };
        return setup;
    }

    static Task<std::string> answerWith(std::string answer) {
        if (answer.starts_with("throw:")) throw AurenError::unavailable(answer.substr(6));
        co_return answer;
    }

    struct Ended {
        std::optional<WebArticle> article;
        std::string error;  // "invalidInput: ..." etc.
    };

    static Task<Ended> ended(Task<WebArticle> running) {
        try {
            co_return Ended{co_await std::move(running), ""};
        } catch (const AurenError& error) {
            co_return Ended{std::nullopt, std::string(AurenError::caseName(error.kind())) + ": " + error.what()};
        } catch (const CancellationError&) {
            co_return Ended{std::nullopt, "cancelled"};
        }
    }

    Ended extract(const WebArticleExtractor& extractor, const std::string& path) {
        const std::string url = server.url(path);
        const QUrl address(QString::fromStdString(url));
        const auto running = launch(main, ended(extractor.extract(WebURL(url), [address](ArticleWebPage& page) {
            page.load(address);
        })));
        processEventsUntil([&] { return running.isFinished(); });
        return running.get();
    }
};

TEST(WebArticleExtractor, OnlyHttpsAddressesWithAHostAreLoaded) {
    Extracting extracting;
    auto setup = extracting.setup();
    setup.documentSchemes = {"https"};
    const WebArticleExtractor extractor(setup);
    struct Case {
        std::string address;
        std::string expected;  // the start of the error
    };
    const std::vector<Case> cases = {
        {"http://127.0.0.1:1/page", "invalidInput: Only https:// web addresses can be read: http://127.0.0.1:1/page"},
        {"https:///page", "invalidInput: Only https:// web addresses can be read: https:///page"},
        // Accepted: the load itself fails, at a port nothing is let through.
        {"HTTPS://127.0.0.1:1/page", "unavailable: Could not load the page: "},
    };
    for (const Case& c : cases) {
        std::string error;
        try {
            const auto running = launch(extracting.main, Extracting::ended(extractor.extract(WebURL(c.address))));
            processEventsUntil([&] { return running.isFinished(); });
            error = running.get().error;
        } catch (const AurenError& thrown) {
            error = std::string(AurenError::caseName(thrown.kind())) + ": " + thrown.what();
        }
        EXPECT_TRUE(error.starts_with(c.expected)) << c.address << " gave " << error;
    }
}

TEST(WebArticleExtractor, ClosingErrorsCountTheMostWordsSeen) {
    Extracting extracting;
    const std::string address = extracting.server.url("/static");
    struct Case {
        std::string name;
        std::vector<std::string> answers;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"30 words each time", {payload(30)}, "unavailable: Could not find article text on " + address + " (only 30 words)" + advice},
        {"the most over all attempts", {payload(20), payload(40), payload(30)},
         "unavailable: Could not find article text on " + address + " (only 40 words)" + advice},
        {"nothing found", {R"({"found":false})"}, "unavailable: Could not find article text on " + address + advice},
        {"script throws", {"throw:TypeError:\n  broken\tpage"},
         "unavailable: Article extraction failed on " + address + ": TypeError: broken page"},
        {"not text", {"not json"}, ""},
    };
    for (const Case& c : cases) {
        const WebArticleExtractor extractor(extracting.scripted(c.answers));
        const auto ended = extracting.extract(extractor, "/static");
        if (c.expected.empty()) {
            EXPECT_TRUE(ended.error.starts_with("unavailable: Article extraction failed on " + address + ": "))
                << c.name << ": " << ended.error;
        } else {
            EXPECT_EQ(ended.error, c.expected) << c.name;
        }
    }
}

// Extractions on clocks the test holds, so that a busy machine's slowness
// never counts as a page's: the document waits' clock never moves (they end
// on the page's load events alone), and the extractor's timer moves on 10 ms
// at a time, only while no page script runs and `mayMove` holds.
struct HeldClocks {
    std::shared_ptr<ManualTimer> documents = std::make_shared<ManualTimer>();
    std::shared_ptr<ManualTimer> timer = std::make_shared<ManualTimer>();
    // Page scripts under way and run, and the page's navigations started:
    // read and written on the GUI thread.
    int scriptsRunning = 0;
    int scriptsRun = 0;
    int loadsStarted = 0;

    // `setup` on these clocks, its page scripts counted.
    WebArticleExtractor::Setup on(WebArticleExtractor::Setup setup) {
        setup.loadClock = WebLoadTiming::LoadClock::on(documents);
        setup.timer = timer;
        WebArticleExtractor::Evaluate inner = setup.evaluate;
        if (!inner) {
            inner = [timer = timer](std::string script, QPointer<QWebEnginePage> page, WebLoadTiming::Duration limit) {
                return WebArticleExtractor::run(std::move(script), page, limit, timer);
            };
        }
        setup.evaluate = [this, inner](std::string script, QPointer<QWebEnginePage> page,
                                       WebLoadTiming::Duration limit) {
            return counted(this, inner(std::move(script), page, limit));
        };
        return setup;
    }

    static Task<std::string> counted(HeldClocks* clocks, Task<std::string> running) {
        ++clocks->scriptsRunning;
        ++clocks->scriptsRun;
        try {
            std::string answer = co_await std::move(running);
            --clocks->scriptsRunning;
            co_return answer;
        } catch (...) {
            --clocks->scriptsRunning;
            throw;
        }
    }

    // How far the extractor's timer moved.
    BootClock::duration moved() const { return timer->now() - BootClock::time_point{}; }

    Extracting::Ended extract(Extracting& extracting, const WebArticleExtractor& extractor, const std::string& path,
                              const std::function<bool()>& mayMove = [] { return true; }) {
        const std::string url = extracting.server.url(path);
        const QUrl address(QString::fromStdString(url));
        const auto running = launch(extracting.main,
                                    Extracting::ended(extractor.extract(WebURL(url), [this, address](ArticleWebPage& page) {
                                        QObject::connect(&page, &QWebEnginePage::loadStarted, &page,
                                                         [this] { ++loadsStarted; });
                                        page.load(address);
                                    })));
        for (;;) {
            processEventsUntil([&] {
                return running.isFinished() || (timer->pendingCount() > 0 && scriptsRunning == 0 && mayMove());
            });
            if (running.isFinished()) return running.get();
            timer->advance(10ms);
        }
    }
};

// A refresh announced for 10 s or less is waited for: a page that moves
// after it is read there; one that stays fails once the refresh's delay and
// the load time-out have passed since its document settled (0.2 s and
// 0.3 s), not before. One announced for later is ignored.
TEST(WebArticleExtractor, RefreshesAreFollowedOrIgnoredPastTenSeconds) {
    Extracting extracting;
    extracting.server.serve("/article", {.body = articlePage("Moved here", 6), .headers = htmlType});
    extracting.server.serve(
        "/refreshing",
        {.body = articlePage("Refreshing", 1, "<meta http-equiv=refresh content=\"1; url=/article\">"), .headers = htmlType});
    {
        // The timer moves through the three reads of the first page, then
        // only once the page has started its move (its own second later).
        HeldClocks clocks;
        const WebArticleExtractor real(clocks.on(extracting.setup()));
        const auto followed = clocks.extract(extracting, real, "/refreshing",
                                             [&] { return clocks.scriptsRun < 3 || clocks.loadsStarted >= 2; });
        ASSERT_TRUE(followed.article) << followed.error;
        EXPECT_EQ(followed.article->url.absoluteString, extracting.server.url("/article"));
    }
    {
        HeldClocks clocks;
        const WebArticleExtractor staying(clocks.on(extracting.scripted({payload(80, R"(,"refresh":0.2)")}, 300ms)));
        EXPECT_EQ(clocks.extract(extracting, staying, "/static").error,
                  "unavailable: " + extracting.server.url("/static") + " asked to move to another page but did not.");
        EXPECT_EQ(clocks.moved(), 500ms);
    }
    {
        HeldClocks clocks;
        const WebArticleExtractor ignoring(clocks.on(extracting.scripted({payload(80, R"(,"refresh":11)")})));
        const auto ignored = clocks.extract(extracting, ignoring, "/static");
        ASSERT_TRUE(ignored.article) << ignored.error;
        EXPECT_EQ(ignored.article->wordCount(), 80);
        EXPECT_EQ(clocks.moved(), 50ms) << "read at the first attempt";
    }
}

TEST(WebArticleExtractor, APageThatKeepsMovingOrLeavesTheSchemesFails) {
    Extracting extracting;
    extracting.server.serve(
        "/restless", {.body = "<!doctype html><html><body><p>Restless.</p><script>"
                              "addEventListener('load', () => setTimeout(() => { location.assign('/restless'); }, "
                              "120));</script></body></html>",
                      .headers = htmlType});
    extracting.server.serve("/away", {.redirectTo = "https://127.0.0.1:9/elsewhere"});
    // Attempts 150 ms apart, so that every load moves on before the last.
    auto setup = extracting.setup();
    setup.options.settle = 150ms;
    setup.options.retryWindow = 1s;
    const WebArticleExtractor extractor(setup);
    EXPECT_EQ(extracting.extract(extractor, "/restless").error,
              "unavailable: " + extracting.server.url("/restless") + " kept moving to other pages; no article was read.");
    EXPECT_EQ(extracting.extract(extractor, "/away").error,
              "unavailable: The page moved to https://127.0.0.1:9/elsewhere, which is not https://. Only https pages "
              "are read.");
}

TEST(WebArticleExtractor, ReadsAnArticleAtItsOwnAddress) {
    Extracting extracting;
    extracting.server.serve("/article", {.body = articlePage("A long read", 6), .headers = htmlType});
    extracting.server.serve("/short-link", {.redirectTo = "/article"});
    const WebArticleExtractor extractor(extracting.setup());
    const auto ended = extracting.extract(extractor, "/short-link");
    ASSERT_TRUE(ended.article) << ended.error;
    const WebArticle& article = *ended.article;
    EXPECT_EQ(article.url.absoluteString, extracting.server.url("/article"));
    EXPECT_EQ(article.title, "A long read");
    ASSERT_FALSE(article.blocks.empty());
    EXPECT_NE(article.blocks.front().text(), "A long read");
    EXPECT_GE(article.wordCount(), 600);
    EXPECT_FALSE(article.document().sections.empty());
}

// A saved news page with a banner advertisement and the site's header
// before its article, an advertisement box inside it and links after it:
// the article is read, from its title on, and none of the rest.
TEST(WebArticleExtractor, APageWithABannerIsReadFromItsArticle) {
    Extracting extracting;
    const std::string page =
        testsupport::readFile(std::filesystem::path(AUREN_TEST_FIXTURES_DIR) / "HTML" / "saved-page-with-banner.html");
    extracting.server.serve("/park", {.body = page, .headers = htmlType});
    const WebArticleExtractor extractor(extracting.setup());
    const auto ended = extracting.extract(extractor, "/park");
    ASSERT_TRUE(ended.article) << ended.error;
    const ReadableDocument document = ended.article->document();
    ASSERT_FALSE(document.sections.empty());
    std::string read;
    for (const ReadableDocument::Section& section : document.sections) {
        read += section.heading.value_or("") + "\n";
        for (const std::string& paragraph : section.paragraphs) read += paragraph + "\n";
    }
    EXPECT_TRUE(read.starts_with("\nThe city council voted on Tuesday") ||
                read.starts_with("City council approves new riverside park\nThe city council voted"))
        << read;
    for (const char* unread : {"Advertisement", "ExampleMart", "Most read", "Copyright"}) {
        EXPECT_EQ(read.find(unread), std::string::npos) << unread << "\n" << read;
    }
}

// A page script that never answers: only cancelling the task ends it.
Task<std::string> neverAnswers(std::shared_ptr<OneShot<std::string>> shot) { co_return co_await shot->wait(); }

TEST(WebArticleExtractor, CancellingTheTaskEndsItAndLetsThePageGo) {
    Extracting extracting;
    auto setup = extracting.setup();
    auto reading = std::make_shared<QPointer<QWebEnginePage>>();
    setup.evaluate = [reading](std::string, QPointer<QWebEnginePage> page, WebLoadTiming::Duration) {
        *reading = page;
        return neverAnswers(std::make_shared<OneShot<std::string>>());
    };
    const WebArticleExtractor extractor(setup);
    const QUrl address(QString::fromStdString(extracting.server.url("/static")));
    const auto running = launch(extracting.main, Extracting::ended(extractor.extract(
                                                     WebURL(address.toString().toStdString()),
                                                     [address](ArticleWebPage& page) { page.load(address); })));
    processEventsUntil([&] { return !reading->isNull(); });
    running.cancel();
    processEventsUntil([&] { return running.isFinished(); });
    EXPECT_EQ(running.get().error, "cancelled");
    EXPECT_TRUE(reading->isNull());
}

}  // namespace WebArticleExtractorTests
}  // namespace auren
