// Reading an article page from its address to the article: the extractor
// (load, settle, the article script, assembling) on a 600-word page served on
// 127.0.0.1, beside the bound, a bare off-screen page loading the same page
// to its loadFinished. The target is at most 1.5 times the bound plus the
// settle wait of 1 s before the first attempt.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "AurenContent/WebPages/QtMainExecutor.hpp"
#include "AurenContent/WebPages/WebArticleExtractor.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "Support/LoopbackHTTPServer.hpp"

namespace auren {
namespace ArticleExtractionBench {

std::string sixHundredWords() {
    std::string html = "<!doctype html><html lang=en><head><title>A long read</title></head><body><article>"
                       "<h1>A long read</h1>";
    for (int paragraph = 0; paragraph < 6; ++paragraph) {
        html += "<h2>Part " + std::to_string(paragraph) + "</h2><p>";
        for (int word = 0; word < 100; ++word) html += word ? " reading" : "Reading";
        html += ".</p>";
    }
    return html + "</article></body></html>";
}

// The server and the GUI thread's executor, for the whole program.
struct Served {
    testsupport::LoopbackHTTPServer server;
    std::shared_ptr<QtMainExecutor> main;

    Served() {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        WebArticleExtractor::ensureApplication();
        main = std::make_shared<QtMainExecutor>();
        server.serve("/article", {.body = sixHundredWords(), .headers = "Content-Type: text/html\r\n"});
    }
};

Served& served() {
    static Served* state = new Served();
    return *state;
}

void BM_ArticleExtraction(benchmark::State& state) {
    Served& s = served();
    const auto timer = TaskTimer::live();
    const WebArticleExtractor extractor(WebArticleExtractor::Setup{
        .options = {.loadTimeout = std::chrono::seconds(30),
                    .settle = std::chrono::seconds(1),
                    .retryWindow = std::chrono::seconds(6),
                    .minimumWords = 50},
        .documentSchemes = {"http"},
        .loadClock = WebLoadTiming::LoadClock::on(timer),
        .timer = timer});
    const std::string url = s.server.url("/article");
    const QUrl address(QString::fromStdString(url));
    for (auto _ : state) {
        const auto running =
            launch(s.main, extractor.extract(WebURL(url), [address](ArticleWebPage& page) { page.load(address); }));
        while (!running.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        benchmark::DoNotOptimize(running.get().wordCount());
    }
}
BENCHMARK(BM_ArticleExtraction)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ArticleExtractionBoundPageLoad(benchmark::State& state) {
    Served& s = served();
    const QUrl address(QString::fromStdString(s.server.url("/article")));
    for (auto _ : state) {
        QWebEngineProfile profile;
        QWebEnginePage page(&profile);
        bool loaded = false;
        QObject::connect(&page, &QWebEnginePage::loadFinished, [&loaded](bool) { loaded = true; });
        page.load(address);
        while (!loaded) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}
BENCHMARK(BM_ArticleExtractionBoundPageLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace ArticleExtractionBench
}  // namespace auren
