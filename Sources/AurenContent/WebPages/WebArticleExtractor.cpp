/*
 * Runs scripts in a web engine page and makes their callbacks awaitable, and also creates that
 * page and waits for its document. A run launches its script as an async function that leaves its
 * outcome in a global variable; a timer polls the variable and passes the outcome to a OneShot,
 * which the coroutine awaits under a time limit. The document wait gives the PageLoader most of
 * its budget to settle and spends the rest asking the page for its state through the supplied
 * evaluator. Timer ticks and engine callbacks arrive through the GUI thread's event loop, so that
 * loop must keep turning while a run waits.
 */
#include "AurenContent/WebPages/WebArticleExtractor.hpp"

#include <QString>
#include <QTimer>
#include <QVariant>
#include <QVariantList>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <stop_token>

#include "AurenContent/Web/OneShot.hpp"
#include "AurenContent/Web/WebArticle.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"

namespace auren {

namespace WebScriptRun {

// Null means each run draws a random name. Otherwise it points into the innermost live
// ScopedAnswerName of this thread, which owns the string.
thread_local const std::string* boundAnswerName = nullptr;

// A name no page can guess: "aurenAnswer" and 128 random bits in hex.
QString answerName() {
    if (boundAnswerName) return QString::fromStdString(*boundAnswerName);
    std::random_device device;
    QString name = QStringLiteral("aurenAnswer");
    // Padding keeps each 32-bit draw at eight digits: 0x1f becomes "0000001f", so the whole name
    // has 11 + 32 = 43 characters.
    for (int i = 0; i < 4; ++i) name += QString::number(device(), 16).rightJustified(8, QLatin1Char('0'));
    return name;
}

// The script body inside an async function, its answer stored in the
// variable when it settles: ["value", text], ["other"] for an answer that is
// not a string, ["error", text] for what it threw. Evaluates to "started"
// once the function is under way.
QString launchScript(const std::string& body, const QString& name) {
    // The name goes between quotes unescaped, so a bound name must hold no quote, backslash or
    // line break.
    const QString slot = QStringLiteral("globalThis[\"%1\"]").arg(name);
    // The body is concatenated rather than passed to arg(), so a "%1" inside it stays as written.
    // The line break after it keeps a closing "//" comment from swallowing the rest. The variable
    // is set to undefined first because readScript takes undefined for "not settled yet".
    return slot + QStringLiteral(" = undefined;\n(async () => {\n") + QString::fromStdString(body) +
           QStringLiteral("\n})().then(\n  (value) => { ") + slot +
           QStringLiteral(" = typeof value === \"string\" ? [\"value\", value] : [\"other\"]; },\n"
                          "  (error) => {\n"
                          "    let text;\n"
                          "    try { text = String(error); } catch (_) { text = \"The page script failed.\"; }\n"
                          "    ") +
           slot + QStringLiteral(" = [\"error\", text];\n  });\n\"started\";\n");
}

// Takes the stored answer once it is there; null before.
QString readScript(const QString& name) {
    // Deleting the variable on reading means one poll at most gets the answer, even when several
    // reads are queued in the page.
    return QStringLiteral(
               "(() => {\n"
               "  const answer = globalThis[\"%1\"];\n"
               "  if (answer === undefined) return null;\n"
               "  delete globalThis[\"%1\"];\n"
               "  return answer;\n"
               "})();\n")
        .arg(name);
}

// Anything but a non-empty list means "not settled yet" and leaves the shot alone, so the next
// tick asks again. ["value", "abc"] resumes it with "abc"; ["other"] has one part and falls
// through to the last branch.
void deliverAnswer(OneShot<std::string>& shot, const QVariant& answer) {
    if (answer.typeId() != QMetaType::QVariantList) return;
    const QVariantList parts = answer.toList();
    if (parts.isEmpty()) return;
    const QString kind = parts.front().toString();
    if (kind == QStringLiteral("value") && parts.size() == 2) {
        shot.resume(parts[1].toString().toStdString());
    } else if (kind == QStringLiteral("error") && parts.size() == 2) {
        shot.resume(std::make_exception_ptr(AurenError::unavailable(parts[1].toString().toStdString())));
    } else {
        shot.resume(std::make_exception_ptr(AurenError::unavailable("Article extraction returned no result.")));
    }
}

}  // namespace WebScriptRun

// Bindings nest: each one remembers the pointer it replaced and its destructor puts it back, so
// they must end in reverse order and on the thread that made them. The bound pointer refers to
// this object's own member, which is why copying is ruled out.
WebArticleExtractor::ScopedAnswerName::ScopedAnswerName(std::string name)
    : name_(std::move(name)), previous_(WebScriptRun::boundAnswerName) {
    WebScriptRun::boundAnswerName = &name_;
}

WebArticleExtractor::ScopedAnswerName::~ScopedAnswerName() { WebScriptRun::boundAnswerName = previous_; }

Task<std::string> WebArticleExtractor::run(std::string script, QPointer<QWebEnginePage> page, Duration timeout,
                                           std::shared_ptr<TaskTimer> timer) {
    const std::stop_token token = co_await currentToken();
    // Cancellation is tested before the limit, so a cancelled task with a zero time-out raises
    // CancellationError and not ScriptTimeout.
    if (token.stop_requested()) throw CancellationError();
    if (timeout <= Duration::zero()) throw ScriptTimeout();
    if (!page) throw AurenError::unavailable("The web page is no longer open.");
    if (!timer) {
        WorkerPool* const workers = co_await currentWorkers();
        timer = (workers ? *workers : WorkerPool::current()).timer();
    }
    // Shared with the callbacks because the engine may still call them after this coroutine has
    // timed out and its frame is gone.
    auto shot = std::make_shared<OneShot<std::string>>();
    const QString name = WebScriptRun::answerName();
    // Launch and read-back must name the same script world, or the poll would never see the
    // variable.
    page->runJavaScript(WebScriptRun::launchScript(script, name), QWebEngineScript::ApplicationWorld,
                        [shot](const QVariant& started) {
                            // A body with a syntax error keeps the whole script from running, so
                            // "started" does not come back and the wait ends here instead of at
                            // its limit.
                            if (started.toString() != QStringLiteral("started"))
                                shot->resume(std::make_exception_ptr(
                                    AurenError::unavailable("The page script could not be started.")));
                        });
    // Owned by the coroutine frame: however the run ends, destroying the timer stops the polling
    // and, as it is the context of the loadStarted connection, drops that one too.
    const auto poller = std::make_unique<QTimer>();
    poller->setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(answerPollInterval));
    QObject::connect(poller.get(), &QTimer::timeout, [page, shot, name] {
        // With the page gone a tick does nothing, and the wait runs on to its time limit.
        if (!page) return;
        page->runJavaScript(WebScriptRun::readScript(name), QWebEngineScript::ApplicationWorld,
                            [shot](const QVariant& answer) { WebScriptRun::deliverAnswer(*shot, answer); });
    });
    poller->start();
    // A new document takes the answer's variable with the old one: the run
    // ends then instead of at its limit.
    QObject::connect(page.data(), &QWebEnginePage::loadStarted, poller.get(), [shot] {
        shot->resume(std::make_exception_ptr(AurenError::unavailable("The page moved on while its script ran.")));
    });
    Task<std::string> waiting = shot->wait(timeout, std::make_exception_ptr(ScriptTimeout()), std::move(timer));
    co_return co_await std::move(waiting);
}

}  // namespace auren

namespace auren {

WebArticleExtractor::WebView::~WebView() {
    // Qt wants a page deleted before the profile it uses; the explicit order keeps that true even
    // if the members are rearranged.
    page.reset();
    profile.reset();
}

std::unique_ptr<WebArticleExtractor::WebView> WebArticleExtractor::makeWebView(const Configure& configure) {
    auto view = std::make_unique<WebView>();
    // A profile without a storage name is off the record.
    view->profile = std::make_unique<QWebEngineProfile>();
    QWebEngineSettings* const settings = view->profile->settings();
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
    // Comes after the defaults, so the hook can override them, and before the page exists, so the
    // page starts out with the final settings.
    if (configure) configure(*view->profile);
    view->page = std::make_unique<ArticleWebPage>(view->profile.get());
    return view;
}

Task<std::string> WebArticleExtractor::documentState(QPointer<QWebEnginePage> page, Duration timeout,
                                                     Evaluate evaluate) {
    try {
        Task<std::string> running = evaluate("return document.readyState;", page, timeout);
        co_return co_await std::move(running);
    } catch (const CancellationError&) {
        // Without this clause the catch-all below would turn a cancellation into "loading" and the
        // caller would carry on.
        throw;
    } catch (...) {
        // The one state awaitDocument does not accept, so a failed probe cannot pass a document
        // off as ready.
        co_return "loading";
    }
}

Task<void> WebArticleExtractor::awaitDocument(DocumentWait wait) {
    const Duration zero = Duration::zero();
    const Duration budget = std::max(wait.loadTimeout, zero);
    const Instant deadline = wait.clock.now() + budget;
    // A 30 s budget keeps 2 s back and settles for at most 28 s; a 3 s budget is split into 1.5 s
    // and 1.5 s. A negative time-out counts as zero.
    const Duration reserve = std::min<Duration>(budget / 2, std::chrono::seconds(2));
    const Duration settleLimit = std::max<Duration>((deadline - wait.clock.now()) - reserve, zero);
    PageLoader& loader = *wait.loader;
    // Awaited by name: GCC destroys temporaries of a co_await expression twice.
    Task<PageLoader::Outcome> settling = loader.waitUntilSettled(settleLimit, wait.clock.sleep);
    const PageLoader::Outcome outcome = co_await std::move(settling);
    if (outcome == PageLoader::Outcome::finished) co_return;
    const Duration remaining = std::max<Duration>(deadline - wait.clock.now(), zero);
    if (!loader.provisional()) {
        loader.clearDeciding();
        if (loader.hasShownDocument() && !loader.shownFinished()) {
            Task<std::string> probing = documentState(wait.page, remaining, wait.evaluate);
            const std::string state = co_await std::move(probing);
            // The loader may have changed while the probe was suspended, so its conditions are
            // tested again before the document is accepted.
            if (state != "loading" && !loader.provisional() && !loader.deciding() && loader.hasShownDocument() &&
                !loader.shownFinished()) {
                if (wait.page) wait.page->triggerAction(QWebEnginePage::Stop);
                loader.markShownFinished();
            }
        }
    }
    // A known refusal or failure is reported ahead of the time-out, the refusal first.
    if (loader.rejection()) throw *loader.rejection();
    if (loader.failure()) throw *loader.failure();
    if (loader.isSettled()) co_return;
    // Names where the load was heading when that is known, which after a redirect can differ from
    // the requested address.
    const WebURL& address = loader.destination() ? *loader.destination() : wait.requested;
    throw AurenError::unavailable("Timed out loading " + WebArticle::sanitized(address.absoluteString) + ".");
}

}  // namespace auren
