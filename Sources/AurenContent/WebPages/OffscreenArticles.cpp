/*
 * Joins a plain calling thread to WebArticleExtractor. guiExecutor comes first, since it makes the
 * application whose thread QtMainExecutor moves to; runUntil then turns the event loop that
 * delivers the jobs posted there.
 */
#include "AurenContent/WebPages/OffscreenArticles.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>

#include "AurenContent/WebPages/QtMainExecutor.hpp"
#include "AurenContent/WebPages/WebArticleExtractor.hpp"

namespace auren::OffscreenArticles {

std::shared_ptr<Executor> guiExecutor(WorkerPool* workers) {
    WebArticleExtractor::ensureApplication();
    return std::make_shared<QtMainExecutor>(workers);
}

void runUntil(const std::function<bool()>& finished) {
    // Finished work returns here without waiting for a first tick.
    if (finished()) return;
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (finished()) loop.quit();
    });
    look.start(std::chrono::milliseconds(20));
    loop.exec();
}

Task<WebArticle> extract(WebURL url, WebLoadTiming::Options options, const SystemEnv& env) {
    const WebArticleExtractor extractor(options, env);
    return extractor.extract(std::move(url));
}

}  // namespace auren::OffscreenArticles
