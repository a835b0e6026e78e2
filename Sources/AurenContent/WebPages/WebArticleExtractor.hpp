#pragma once

#include <QPointer>
#include <QWebEnginePage>

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "AurenContent/Web/WebArticle.hpp"
#include "AurenContent/Web/WebExtractionScript.hpp"
#include "AurenContent/Web/WebURL.hpp"
#include "AurenContent/WebPages/ArticleWebPage.hpp"
#include "AurenContent/WebPages/PageLoader.hpp"
#include "AurenContent/Web/WebLoadTiming.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"

namespace auren {

struct SystemEnv;

// Reads articles from web pages loaded off screen. Its timing vocabulary
// (Options, LoadClock, Deadline, ScriptTimeout, attemptSchedule) is
// WebLoadTiming's, its page script and answer (extractionScript, Payload)
// WebExtractionScript's; its code runs on Qt's GUI thread, as tasks of a
// QtMainExecutor.
class WebArticleExtractor : public WebLoadTiming, public WebExtractionScript {
public:
    // Runs a page script: the script, the page and the time limit; `run` by
    // default.
    using Evaluate = std::function<Task<std::string>(std::string, QPointer<QWebEnginePage>, Duration)>;
    // The last say on a new page's profile and its settings.
    using Configure = std::function<void(QWebEngineProfile&)>;

    // What the full constructor takes: the options, the schemes a shown page
    // may have, the profile hook, the script runner, the document wait's
    // clock, and the timer the attempts and the refresh wait sleep on.
    struct Setup {
        Options options;
        std::set<std::string> documentSchemes{"https"};
        Configure configure{};
        Evaluate evaluate{};  // none: `run` on `timer`
        LoadClock loadClock;
        std::shared_ptr<TaskTimer> timer;
    };

    // https pages only, the environment's boot clock and its worker pool's
    // timer (the tool and the app: 30 s, 1 s, 6 s and 50 words).
    WebArticleExtractor(Options options, const SystemEnv& env);
    explicit WebArticleExtractor(Setup setup);

    // The article of an https address (the scheme in any case, a host
    // required, else AurenError::invalidInput "Only https:// web addresses
    // can be read: <address>"), loaded in a page of its own.
    Task<WebArticle> extract(WebURL url) const;
    // The extraction itself: `start` begins the first navigation of the new
    // page; the page's document is waited for, read on the attempt schedule
    // while it stays put, and waited for again when it moves (ten times at
    // most). Every end stops the page and lets it go. Runs on the GUI thread.
    using Start = std::function<void(ArticleWebPage&)>;
    Task<WebArticle> extract(WebURL requested, Start start) const;

    // A QGuiApplication on the off-screen platform unless one runs (made
    // once, for the rest of the process).
    static void ensureApplication();

    // An off-screen page and the off-the-record profile it lives in.
    struct WebView {
        std::unique_ptr<QWebEngineProfile> profile;
        std::unique_ptr<ArticleWebPage> page;

        WebView() = default;
        WebView(const WebView&) = delete;
        WebView& operator=(const WebView&) = delete;
        ~WebView();
    };

    // A page for untrusted sites: an off-the-record profile (nothing stays
    // after it), no plug-ins, no PDF viewer, no windows opened by scripts,
    // nothing played without a user's gesture, Qt's own user agent; then
    // `configure`. Needs the GUI thread of a QGuiApplication.
    static std::unique_ptr<WebView> makeWebView(const Configure& configure = {});

    // What the document wait needs: the page, its loader, the requested
    // address, the extractor's load time-out and clock, and its script runner.
    struct DocumentWait {
        QPointer<QWebEnginePage> page;
        std::shared_ptr<PageLoader> loader;
        WebURL requested;
        Duration loadTimeout{};
        LoadClock clock;
        Evaluate evaluate;
    };

    // Waits until the loader settled within the load time-out. When the load
    // events do not come before the time-out less a reserve (half of it, at
    // most 2 s), a shown document past "loading" is stopped and accepted;
    // otherwise "Timed out loading <address>." Raises the loader's refusal or
    // failure, or CancellationError.
    static Task<void> awaitDocument(DocumentWait wait);

    // The page's document.readyState through `evaluate`; "loading" when the
    // script fails or does not answer in time. Raises CancellationError only.
    static Task<std::string> documentState(QPointer<QWebEnginePage> page, Duration timeout, Evaluate evaluate);

    // Runs `script` in `page` as the body of an async function (it answers
    // with `return`, and may `await`), in the application's own script world,
    // which the page's scripts cannot see; and yields the string it returns.
    // The answer is kept in a variable of that world whose name is new for
    // every run, read back every 10 ms until `timeout` has passed on `timer`
    // (none: the executor's worker pool's timer). Raises CancellationError
    // when the task is cancelled (before anything else, or while waiting),
    // ScriptTimeout when `timeout` is not positive (the script is not run)
    // or passes first, AurenError::unavailable "Article extraction returned
    // no result." for an answer that is not a string, AurenError::unavailable
    // when the page starts loading another document meanwhile, and
    // AurenError::unavailable with the script's error text when it throws.
    // A script that times out keeps running in the page; its late answer is
    // dropped. Runs on the GUI thread.
    static Task<std::string> run(std::string script, QPointer<QWebEnginePage> page, Duration timeout,
                                 std::shared_ptr<TaskTimer> timer = nullptr);

    // The interval of the wait for an announced refresh.
    static constexpr Duration refreshPollInterval = std::chrono::milliseconds(50);

    // The interval at which `run` looks for the answer.
    static constexpr Duration answerPollInterval = std::chrono::milliseconds(10);

    // Binds, for the runs started on this thread while it lives, the name of
    // the variable that carries the answer (a test that plays a page trying
    // to forge it names the variable the page writes).
    class ScopedAnswerName {
    public:
        explicit ScopedAnswerName(std::string name);
        ~ScopedAnswerName();
        ScopedAnswerName(const ScopedAnswerName&) = delete;
        ScopedAnswerName& operator=(const ScopedAnswerName&) = delete;

    private:
        std::string name_;
        const std::string* previous_;
    };

private:
    static Task<WebArticle> extraction(Setup setup, WebURL requested, Start start);

    Setup setup_;
};

}  // namespace auren
