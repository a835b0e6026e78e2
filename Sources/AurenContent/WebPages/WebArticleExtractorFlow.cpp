/*
 * Reads one article from address to result: it opens a page, waits for its document, runs the
 * extraction script at scheduled moments and assembles the answer. An outer loop takes one
 * document per cycle and an inner loop makes the attempts on it; a move to another document
 * abandons the attempts and starts the next cycle. The PageLoader is the shared state: navigation
 * changes it while the coroutine is suspended, so it is consulted again after each sleep and each
 * script. Success and failure both pass through one teardown before the result or the error
 * leaves.
 */
#include <QCoreApplication>
#include <QGuiApplication>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "AurenContent/WebPages/WebArticleExtractor.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

namespace WebExtractionFlow {

std::string lowerScheme(std::string_view address) {
    const auto colon = address.find(':');
    std::string scheme(address.substr(0, colon == std::string_view::npos ? 0 : colon));
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

Task<void> sleepTill(std::shared_ptr<TaskTimer> timer, WebLoadTiming::Instant when) {
    // Tested before sleeping so that a cancelled task stops here even when the instant has already
    // passed.
    const std::stop_token token = co_await currentToken();
    if (token.stop_requested()) throw CancellationError();
    Task<bool> sleeping = sleepUntil(std::move(timer), when);
    if (!co_await std::move(sleeping)) throw CancellationError();
}

// Raises what the loader recorded while the caller was suspended; a refusal takes precedence over
// a failure.
void throwIfEnded(const PageLoader& loader) {
    if (loader.rejection()) throw *loader.rejection();
    if (loader.failure()) throw *loader.failure();
}

// Yields nothing for a closed page or one without an address, which leaves the fallback to the
// caller.
std::optional<WebURL> shownAddress(const QWebEnginePage* page) {
    if (!page || page->url().isEmpty()) return std::nullopt;
    return WebURL(page->url().toString(QUrl::FullyEncoded).toStdString());
}

// Words that were found outweigh a script error: 12 words give "(only 12 words)" whatever the last
// error was, while 0 words with an error give the "failed" message. With neither, the first
// message appears without a count.
AurenError closingError(const std::string& address, std::int64_t best, const std::optional<std::string>& lastError) {
    if (best > 0 || !lastError) {
        std::string message = "Could not find article text on " + address;
        if (best >= 1) message += " (only " + std::to_string(best) + " words)";
        return AurenError::unavailable(message +
                                       ". The page may need a sign-in, show a paywall, or not be an article. Open it in "
                                       "a browser, save the article's text to a .txt file, and pass that file to murmel "
                                       "read.");
    }
    return AurenError::unavailable("Article extraction failed on " + address + ": " + *lastError);
}

}  // namespace WebExtractionFlow

// The evaluator stays empty and the schemes keep their https default; the delegated constructor
// fills in the runner.
WebArticleExtractor::WebArticleExtractor(Options options, const SystemEnv& env)
    : WebArticleExtractor(Setup{.options = options,
                                .loadClock = LoadClock::continuous(env),
                                .timer = env.workers().timer()}) {}

WebArticleExtractor::WebArticleExtractor(Setup setup) : setup_(std::move(setup)) {
    ensureApplication();
    // Must be settled first, since the clock and the script runner below are both built on this
    // timer.
    if (!setup_.timer) setup_.timer = WorkerPool::current().timer();
    // If either half is missing both are replaced, so that the time read and the time slept come
    // from one clock.
    if (!setup_.loadClock.now || !setup_.loadClock.sleep) setup_.loadClock = LoadClock::on(setup_.timer);
    if (!setup_.evaluate) {
        // Holds its own share of the timer, so copies of the setup work after the extractor is
        // gone.
        setup_.evaluate = [timer = setup_.timer](std::string script, QPointer<QWebEnginePage> page, Duration limit) {
            return run(std::move(script), page, limit, timer);
        };
    }
}

void WebArticleExtractor::ensureApplication() {
    if (QCoreApplication::instance()) return;
    // The platform variable and the attribute take effect only if they are set before the
    // application object is constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // QGuiApplication keeps references to argc and argv for its whole life, hence the statics.
    static int argc = 1;
    static char name[] = "murmel";
    static char* argv[] = {name, nullptr};
    // Lives for the rest of the process.
    new QGuiApplication(argc, argv);
}

// Not a coroutine itself: a bad address throws at the call and not when the task is awaited.
Task<WebArticle> WebArticleExtractor::extract(WebURL url) const {
    const bool https = WebExtractionFlow::lowerScheme(url.absoluteString) == "https";
    if (!https || !url.host())
        throw AurenError::invalidInput("Only https:// web addresses can be read: " +
                                       WebArticle::sanitized(url.absoluteString));
    // Built before `url` is moved from, and captured by value because the navigation starts later,
    // inside the task.
    const QUrl address(QString::fromStdString(url.absoluteString));
    return extraction(setup_, std::move(url), [address](ArticleWebPage& page) { page.load(address); });
}

Task<WebArticle> WebArticleExtractor::extract(WebURL requested, Start start) const {
    return extraction(setup_, std::move(requested), std::move(start));
}

// Static, with its arguments by value, so a running task does not depend on the extractor that
// started it.
Task<WebArticle> WebArticleExtractor::extraction(Setup setup, WebURL requested, Start start) {
    std::unique_ptr<WebView> view = makeWebView(setup.configure);
    const auto loader = std::make_shared<PageLoader>(setup.documentSchemes);
    // The loader has to be listening and expecting a navigation before `start` runs, or it could
    // miss the first load events.
    loader->attach(*view->page);
    loader->expectNavigation();
    const QPointer<QWebEnginePage> page = view->page.get();
    // Holds whatever ended the read so that the page is taken down in one place, for success and
    // error alike.
    std::exception_ptr ended;
    std::optional<WebArticle> article;
    try {
        start(*view->page);
        const std::string address = WebArticle::sanitized(requested.absoluteString);
        const std::shared_ptr<TaskTimer>& timer = setup.timer;
        const Options& options = setup.options;
        std::int64_t best = 0;
        std::optional<std::string> lastError;
        for (int cycle = 1; !article; ++cycle) {
            // Cycles 1 to 10 each wait for a document; the tenth move leads here.
            if (cycle == 11)
                throw AurenError::unavailable(address + " kept moving to other pages; no article was read.");
            Task<void> document = awaitDocument(DocumentWait{.page = page,
                                                           .loader = loader,
                                                           .requested = requested,
                                                           .loadTimeout = options.loadTimeout,
                                                           .clock = setup.loadClock,
                                                           .evaluate = setup.evaluate});
            co_await std::move(document);
            const Instant cycleStart = timer->now();
            // Taken once the document is accepted; later moved(mark) calls ask whether the page
            // has left this document.
            const PageLoader::Mark mark = loader->mark();
            const std::vector<Duration> schedule = attemptSchedule(options.settle, options.retryWindow);
            // One deadline for all scripts of the cycle: with the last attempt at 7 s and a 30 s
            // time-out it lies 37 s after the start. The schedule must have at least one entry.
            const Instant deadline = cycleStart + std::max(Duration::zero(), schedule.back() + options.loadTimeout);
            bool moved = false;
            for (std::size_t attempt = 0; attempt < schedule.size() && !moved && !article; ++attempt) {
                const bool last = attempt + 1 == schedule.size();
                // Counted from the start of the cycle, so a slow script does not push the later
                // attempts back.
                Task<void> sleeping = WebExtractionFlow::sleepTill(timer, cycleStart + schedule[attempt]);
                co_await std::move(sleeping);
                WebExtractionFlow::throwIfEnded(*loader);
                if (loader->moved(mark)) {
                    moved = true;
                    break;
                }
                Payload payload;
                try {
                    // Shrinks from attempt to attempt; at zero the default runner raises
                    // ScriptTimeout without running the script.
                    const Duration limit = std::max(Duration::zero(), deadline - timer->now());
                    Task<std::string> running = setup.evaluate(extractionScript(), page, limit);
                    const std::string answer = co_await std::move(running);
                    payload = decodePayload(answer);
                } catch (const CancellationError&) {
                    // Cancellation and a time-out end the whole read; other errors become this
                    // attempt's payload, so the next attempt can still succeed.
                    throw;
                } catch (const ScriptTimeout&) {
                    throw AurenError::unavailable(address + " stopped responding while it was read.");
                } catch (const std::exception& error) {
                    payload = Payload{.error = std::string(error.what())};
                }
                WebExtractionFlow::throwIfEnded(*loader);
                // The answer may describe a document that has been left in the meantime, so it is
                // dropped before anything in it is used.
                if (loader->moved(mark)) {
                    moved = true;
                    break;
                }
                WebURL pageAddress = requested;
                // The script's own address wins if it has a scheme, then the page's, then the
                // requested one.
                if (payload.url && !payload.url->empty() && !WebExtractionFlow::lowerScheme(*payload.url).empty()) {
                    pageAddress = WebURL(*payload.url);
                } else if (const auto shown = WebExtractionFlow::shownAddress(page)) {
                    pageAddress = *shown;
                }
                // Checked before any text is taken: a page that ended up on a scheme outside the
                // permitted set ends the read.
                if (auto refused = PageLoader::refusal(pageAddress, loader->documentSchemes())) throw *refused;
                // An attempt without an error keeps the earlier one, so the closing message can
                // still name it.
                const std::optional<std::string> message =
                    payload.error ? std::optional<std::string>(WebArticle::sanitized(*payload.error)) : lastError;
                std::optional<double> refresh;
                for (const std::optional<double> candidate : {payload.refresh, loader->refreshHeader()}) {
                    // The shorter announcement wins and those above 10 s are ignored: 3 and 5 give
                    // 3, while 30 alone gives none.
                    if (candidate && *candidate <= 10 && (!refresh || *candidate < *refresh)) refresh = candidate;
                }
                if (refresh) {
                    lastError = message;
                    // A page about to move is not read as an article, even if text was found; the
                    // next attempt checks whether it has moved.
                    if (!last) continue;
                    // The page announced a move: wait for it.
                    const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::duration<double>(std::max(0.0, *refresh)));
                    // Counted from the cycle's start: a refresh after 2.5 s with a 30 s time-out
                    // has until 32.5 s.
                    const Instant refreshDeadline = cycleStart + delay + options.loadTimeout;
                    while (!loader->moved(mark)) {
                        if (timer->now() >= refreshDeadline) {
                            const WebURL stayed = WebExtractionFlow::shownAddress(page).value_or(requested);
                            throw AurenError::unavailable(WebArticle::sanitized(stayed.absoluteString) +
                                                          " asked to move to another page but did not.");
                        }
                        Task<void> polling = WebExtractionFlow::sleepTill(timer, timer->now() + refreshPollInterval);
                        co_await std::move(polling);
                        WebExtractionFlow::throwIfEnded(*loader);
                    }
                    moved = true;
                    break;
                }
                if (payload.found) {
                    std::vector<WebArticle::RawBlock> raw;
                    for (const RawBlock& block : payload.blocks.value_or(std::vector<RawBlock>{}))
                        raw.emplace_back(block.level, block.text);
                    WebArticle found = WebArticle::assemble(WebArticle::Parts{.url = pageAddress,
                                                                              .title = payload.title,
                                                                              .byline = payload.byline,
                                                                              .siteName = payload.siteName,
                                                                              .language = payload.lang,
                                                                              .raw = std::move(raw)});
                    const std::int64_t words = found.wordCount();
                    if (words >= options.minimumWords) {
                        article = std::move(found);
                        break;
                    }
                    // Too short for now, but the page may still be filling in; the highest count
                    // is kept for the closing message.
                    best = std::max(best, words);
                }
                lastError = message;
                // The last attempt ends in an article, a move or an exception, so the outer loop
                // repeats only after a move.
                if (last) throw WebExtractionFlow::closingError(address, best, lastError);
            }
        }
    } catch (...) {
        ended = std::current_exception();
    }
    // Loading stops and the loader lets go while the page still exists; only then is the view
    // destroyed. The pointer is null if the page has already gone.
    if (page) page->triggerAction(QWebEnginePage::Stop);
    loader->release();
    view.reset();
    if (ended) std::rethrow_exception(ended);
    // With no error kept, the loop can only have ended because an article was set.
    co_return std::move(*article);
}

}  // namespace auren
