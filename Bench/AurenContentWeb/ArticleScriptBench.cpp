// The article script on a 2 MB article page in an off-screen QtWebEngine
// page (its copy of the page, back matter, heading marks, Readability, the
// restored headings and the blocks) beside the bound, Readability's own
// parse() of a copy of the same page alone, both run through the same page
// script runner. The target is at most 1.5 times the bound.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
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

namespace {

std::string articlePage() {
    std::string text = "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>A long article</title>"
                       "<meta name=\"author\" content=\"Ann Lee\"></head><body><nav><a href=\"/\">Home</a></nav>"
                       "<article><h1>A long article</h1>";
    for (int section = 0; text.size() < 2u * 1024u * 1024u; ++section) {
        text += "<section><h2>Part " + std::to_string(section) + "</h2>";
        for (int paragraph = 0; paragraph < 8; ++paragraph)
            text += "<p>The <em>storage</em> review of section " + std::to_string(section) +
                    " went through <a href=\"/x\">the changes</a> one by one<sup>[" + std::to_string(paragraph) +
                    "]</sup>, and the team agreed on the measures for the next quarter, with <strong>two</strong> "
                    "open questions.</p>";
        text += "<ol><li>First point</li><li>Second point</li></ol><table><tr><td>Name</td><td>Value</td></tr>"
                "</table><figure><img src=\"a.png\"><figcaption>A figure</figcaption></figure></section>";
    }
    return text + "<h2>References</h2><ol><li>A source.</li></ol></article></body></html>";
}

// One application, profile and page for the whole program, the page loaded
// from a file (a page given as text may not pass 2 MB).
struct LoadedPage {
    QGuiApplication* application = nullptr;
    QWebEngineProfile* profile = nullptr;
    QWebEnginePage* page = nullptr;

    LoadedPage() {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        static int argc = 1;
        static char name[] = "AurenContentWebBench";
        static char* argv[] = {name, nullptr};
        // The program's other benchmarks may have made it already.
        application = qGuiApp ? qGuiApp : new QGuiApplication(argc, argv);
        const QString path = QDir::temp().filePath(QStringLiteral("auren-article-bench-%1.html").arg(getpid()));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) std::abort();
        const std::string html = articlePage();
        file.write(html.data(), static_cast<qint64>(html.size()));
        file.close();
        profile = new QWebEngineProfile();
        page = new QWebEnginePage(profile);
        bool loaded = false;
        QObject::connect(page, &QWebEnginePage::loadFinished, [&loaded](bool) { loaded = true; });
        page->load(QUrl::fromLocalFile(path));
        while (!loaded) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QFile::remove(path);
    }
};

LoadedPage& loadedPage() {
    static LoadedPage* page = new LoadedPage();
    return *page;
}

std::string runScript(const std::string& script) {
    LoadedPage& loaded = loadedPage();
    static const auto main = std::make_shared<auren::QtMainExecutor>();
    static const auto timer = auren::TaskTimer::live();
    const auto running =
        auren::launch(main, auren::WebArticleExtractor::run(script, loaded.page, std::chrono::minutes(5), timer));
    while (!running.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return running.get();
}

// Each side runs once before it is measured: the first script a page runs
// pays for the engine's first compile and for the wrappers of the page's
// nodes in the script world.
void BM_ArticleScript(benchmark::State& state) {
    const std::string& script = auren::WebArticleExtractor::extractionScript();
    runScript(script);
    for (auto _ : state) benchmark::DoNotOptimize(runScript(script));
}
BENCHMARK(BM_ArticleScript)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ArticleScriptBoundReadability(benchmark::State& state) {
    const std::string script = auren::WebArticleExtractor::readabilitySource() +
                               "\nreturn JSON.stringify(new Readability(document.cloneNode(true)).parse());";
    runScript(script);
    for (auto _ : state) benchmark::DoNotOptimize(runScript(script));
}
BENCHMARK(BM_ArticleScriptBoundReadability)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
