#pragma once

#include <QObject>
#include <QPointer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "AurenContent/Web/OneShot.hpp"
#include "AurenContent/Web/WebLoadTiming.hpp"
#include "AurenContent/Web/WebURL.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Concurrency/Task.hpp"

namespace auren {

class ArticleWebPage;

// Watches one off-screen page for the extractor: decides which navigations
// it may make (main-frame documents of the allowed schemes only), refuses
// error answers and what is not a web page, counts what the page did, turns
// refusals and failures into sentences, and wakes the task waiting for the
// shown document to settle. Used on the GUI thread only; made with
// std::make_shared (the page's late answers hold it weakly).
class PageLoader : public std::enable_shared_from_this<PageLoader> {
public:
    enum class Outcome { finished, timedOut };

    // The navigation and commit counts at one moment.
    struct Mark {
        std::int64_t navigations = 0;
        std::int64_t commits = 0;
        bool operator==(const Mark&) const = default;
    };

    using Sleep = std::function<Task<void>(WebLoadTiming::Duration)>;

    // How long a first load that stopped before any answer was shown waits
    // for the download that would say it was no web page, before it counts
    // as cancelled.
    static constexpr WebLoadTiming::Duration downloadGrace = std::chrono::seconds(2);

    explicit PageLoader(std::set<std::string> documentSchemes);
    ~PageLoader();
    PageLoader(const PageLoader&) = delete;
    PageLoader& operator=(const PageLoader&) = delete;

    // Becomes the page's navigation policy and follows its load events, its
    // downloads (all cancelled) and its permission requests (all denied).
    void attach(ArticleWebPage& page);
    // Lets the page go: its events reach the loader no more.
    void release();

    // The flow's own first load: deciding, and counted, before it starts.
    void expectNavigation();

    // Returns once the shown document settled, or timedOut when `timeout`
    // passed first on `sleep`; raises the first refusal, else the first
    // failure, or CancellationError.
    Task<Outcome> waitUntilSettled(WebLoadTiming::Duration timeout, Sleep sleep);

    Mark mark() const { return {navigations_, commits_}; }
    // Not settled, or counts other than the mark's.
    bool moved(const Mark& since) const;
    bool isSettled() const;

    const std::set<std::string>& documentSchemes() const { return documentSchemes_; }
    bool deciding() const { return deciding_; }
    bool provisional() const { return provisional_.has_value(); }
    bool hasShownDocument() const { return hasShownDocument_; }
    bool shownFinished() const { return shownFinished_; }
    std::int64_t navigations() const { return navigations_; }
    std::int64_t commits() const { return commits_; }
    // QtWebEngine gives no response headers: always none.
    std::optional<double> refreshHeader() const { return std::nullopt; }
    const std::optional<WebURL>& destination() const { return destination_; }
    const std::optional<AurenError>& rejection() const { return rejection_; }
    const std::optional<AurenError>& failure() const { return failure_; }

    // The document wait's probe found the shown document past loading:
    // nothing is being decided any more, and a document still loading counts
    // as finished once `stop` ran.
    void clearDeciding() { deciding_ = false; }
    void markShownFinished() { shownFinished_ = true; }

    // None for an address of an allowed scheme (compared in lower case);
    // else "The page moved to <address>, which is not https://. Only https
    // pages are read." ("an unknown address" without one).
    static std::optional<AurenError> refusal(const std::optional<WebURL>& url, const std::set<std::string>& allowing);
    // A move within the shown document: not a reload, an address with a
    // fragment, and the same as the shown one without fragments. (QtWebEngine
    // does not give the method: every request counts as a GET.)
    static bool isSameDocument(const WebURL& request, QWebEnginePage::NavigationType type,
                               const std::optional<WebURL>& shown);
    // The seconds a Refresh value starts with: white space, then digits with
    // an optional fraction, or a fraction alone; none otherwise.
    static std::optional<double> refreshDelay(std::optional<std::string_view> value);
    // The lower-case reason phrase of an HTTP status ("not found"); a
    // generic one for a code it does not know.
    static std::string reasonPhrase(int status);

private:
    bool decideNavigation(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame);
    void provisionalStarted();
    void urlChanged();
    void loadingChanged(const QWebEngineLoadingInfo& info);
    void commit();
    void finishShown();
    void contentTypeRead(std::int64_t commits, const QString& type);
    void provisionalStopped();
    // Waits for `pending_` to be resumed, or `timeout` on `sleep`.
    Task<Outcome> awaitPending(WebLoadTiming::Duration timeout, Sleep sleep);
    Task<void> awaitLateRefusal(Sleep sleep);
    void downloadRequested(const QUrl& url, const QString& mimeType);

    void settleIfFinished();
    void refuse(AurenError error);
    void fail(AurenError error);
    bool refuseUnlessAllowed();
    void deliver();
    std::optional<WebURL> currentAddress() const;

    const std::set<std::string> documentSchemes_;
    bool deciding_ = false;
    std::optional<std::int64_t> provisional_;
    std::optional<std::int64_t> shown_;
    std::int64_t lastNavigation_ = 0;
    bool hasShownDocument_ = false;
    bool shownFinished_ = false;
    std::int64_t navigations_ = 0;
    std::int64_t commits_ = 0;
    std::optional<WebURL> destination_;
    std::optional<AurenError> rejection_;
    std::optional<AurenError> failure_;
    // The first load stopped before it was answered, as it does when its
    // answer becomes a download.
    bool stoppedUnanswered_ = false;
    std::shared_ptr<OneShot<Outcome>> pending_;

    QPointer<QWebEnginePage> page_;
    // The receiver of the page's signals: they end with it.
    std::unique_ptr<QObject> context_;
};

}  // namespace auren
