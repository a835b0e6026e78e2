#pragma once

#include <functional>
#include <memory>

#include "AurenContent/Web/WebArticle.hpp"
#include "AurenContent/Web/WebLoadTiming.hpp"
#include "AurenContent/Web/WebURL.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

class WorkerPool;

// Articles read off screen by a program without a window of its own (the
// tool), through a header free of Qt: the calling thread made the GUI
// thread, its executor, its events run until a task has ended, and the
// extraction with given timings.
namespace OffscreenArticles {

// The off-screen QGuiApplication (WebArticleExtractor::ensureApplication)
// made on the calling thread, which becomes the GUI thread, and that
// thread's executor; `workers` outlives it.
std::shared_ptr<Executor> guiExecutor(WorkerPool* workers);

// Runs the GUI thread's events on the calling thread, the GUI thread,
// until `finished` is true, asking it after every event and at least every
// 20 ms.
void runUntil(const std::function<bool()>& finished);

// The article of an https address read with these timings
// (WebArticleExtractor::extract); runs on the GUI thread's executor.
Task<WebArticle> extract(WebURL url, WebLoadTiming::Options options, const SystemEnv& env);

}  // namespace OffscreenArticles

}  // namespace auren
