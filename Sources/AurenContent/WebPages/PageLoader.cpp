/*
 * Turns the signals of one QWebEnginePage into a small state machine that a coroutine can wait on.
 * A main-frame navigation goes from deciding (the policy was asked) to provisional (the load
 * started), is committed as the shown document, and is finished once its content type was read.
 * The first refusal and the first failure are kept in separate slots, and a refusal goes before a
 * failure wherever both could be told. Signals and waiter meet in `pending_`: a change of state
 * resumes it, and a waiter that comes later reads the stored state instead.
 */
#include "AurenContent/WebPages/PageLoader.hpp"

#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>

#include <cctype>
#include <map>

#include "AurenContent/Web/WebArticle.hpp"
#include "AurenContent/WebPages/ArticleWebPage.hpp"
#include "AurenCore/Base/CancellationError.hpp"

namespace auren {

namespace PageLoaderSteps {

std::string lowerCased(std::string_view text) {
    std::string lower(text);
    // std::tolower is undefined for negative values other than EOF, which bytes beyond ASCII are
    // where char is signed; hence the cast.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::string schemeOf(std::string_view address) {
    const auto colon = address.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    for (std::size_t i = 0; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(address[i]);
        if (!(std::isalnum(c) || c == '+' || c == '-' || c == '.') || (i == 0 && !std::isalpha(c))) return {};
    }
    return lowerCased(address.substr(0, colon));
}

std::string_view withoutFragment(std::string_view address) { return address.substr(0, address.find('#')); }

// An empty QUrl gives no address, which refusal() turns down as "an unknown address".
std::optional<WebURL> addressOf(const QUrl& url) {
    if (url.isEmpty()) return std::nullopt;
    return WebURL(url.toString(QUrl::FullyEncoded).toStdString());
}

// Runs `sleep(timeout)` and then delivers `timedOut`, unless the task was
// cancelled first.
Task<void> settleTimer(std::weak_ptr<OneShot<PageLoader::Outcome>> shot, PageLoader::Sleep sleep,
                       WebLoadTiming::Duration timeout) {
    // A sleep that throws is not told apart from one that ran out: the stop token read afterwards
    // decides whether the time-out is delivered.
    try {
        Task<void> sleeping = sleep(timeout);
        co_await std::move(sleeping);
    } catch (...) {
    }
    const std::stop_token token = co_await currentToken();
    if (token.stop_requested()) co_return;
    // Held weakly, so a timer that outlasts its wait finds nothing to resume.
    if (const auto held = shot.lock()) held->resume(PageLoader::Outcome::timedOut);
}

}  // namespace PageLoaderSteps

PageLoader::PageLoader(std::set<std::string> documentSchemes) : documentSchemes_(std::move(documentSchemes)) {}

PageLoader::~PageLoader() { release(); }

void PageLoader::attach(ArticleWebPage& page) {
    // Attaching a second page first cuts the signals and the policy of the one before.
    release();
    page_ = &page;
    // Every connection below has this object as its receiver, so destroying it ends them all; that
    // is why their lambdas may capture a bare `this`.
    context_ = std::make_unique<QObject>();
    const std::weak_ptr<PageLoader> weak = weak_from_this();
    // The page keeps this policy and may outlive the loader, so the loader is held weakly; once it
    // is gone, navigations are denied.
    page.setNavigationPolicy([weak](const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame) {
        const auto loader = weak.lock();
        return loader ? loader->decideNavigation(url, type, isMainFrame) : false;
    });
    QObject* const context = context_.get();
    QObject::connect(&page, &QWebEnginePage::loadStarted, context, [this] { provisionalStarted(); });
    QObject::connect(&page, &QWebEnginePage::urlChanged, context, [this](const QUrl&) { urlChanged(); });
    QObject::connect(&page, &QWebEnginePage::loadingChanged, context,
                     [this](const QWebEngineLoadingInfo& info) { loadingChanged(info); });
    QObject::connect(&page, &QWebEnginePage::renderProcessTerminated, context,
                     [this](QWebEnginePage::RenderProcessTerminationStatus, int) {
                         fail(AurenError::unavailable("The web page's content process stopped while loading."));
                     });
    QObject::connect(&page, &QWebEnginePage::featurePermissionRequested, context,
                     [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                         if (page_)
                             page_->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                     });
    // The signal belongs to the profile, not the page: every download it reports is cancelled, but
    // only one that came from this page is judged.
    QObject::connect(page.profile(), &QWebEngineProfile::downloadRequested, context,
                     [this](QWebEngineDownloadRequest* download) {
                         if (!download) return;
                         const bool ours = download->page() == page_.data();
                         const QUrl url = download->url();
                         const QString type = download->mimeType();
                         download->cancel();
                         if (ours) downloadRequested(url, type);
                     });
}

void PageLoader::release() {
    // Counts, rejection and failure are left as they are, so they can still be read after the page
    // was let go.
    context_.reset();
    if (page_) {
        if (auto* page = dynamic_cast<ArticleWebPage*>(page_.data())) page->setNavigationPolicy({});
    }
    page_.clear();
}

// Sets `deciding_` before the engine asks anything, so a wait begun right after the load was
// requested cannot take an older document for the result.
void PageLoader::expectNavigation() {
    deciding_ = true;
    ++navigations_;
}

// A settled loader can become unsettled again: a finished page that sends itself elsewhere sets
// `deciding_` in decideNavigation().
bool PageLoader::isSettled() const { return !provisional_ && !deciding_ && hasShownDocument_ && shownFinished_; }

// The counts catch a move that is already over: with a mark of 3 navigations and 1 commit, a
// reload that has finished since leaves the loader settled, but with 2 commits.
bool PageLoader::moved(const Mark& since) const {
    return !isSettled() || navigations_ != since.navigations || commits_ != since.commits;
}

Task<PageLoader::Outcome> PageLoader::waitUntilSettled(WebLoadTiming::Duration timeout, Sleep sleep) {
    // Cancellation is looked at before a stored refusal, and a stored refusal is thrown at once,
    // with no wait.
    const std::stop_token token = co_await currentToken();
    if (token.stop_requested()) throw CancellationError();
    if (rejection_) throw *rejection_;
    // Keeps the loader alive while this coroutine is suspended, even if its owner lets go.
    const std::shared_ptr<PageLoader> self = shared_from_this();
    std::exception_ptr error;
    Outcome outcome = Outcome::finished;
    if (failure_) {
        error = std::make_exception_ptr(*failure_);
    } else if (!isSettled()) {
        try {
            Task<Outcome> waiting = awaitPending(timeout, sleep);
            outcome = co_await std::move(waiting);
        } catch (...) {
            error = std::current_exception();
        }
    }
    if (!error) co_return outcome;
    // A failure may be only the first sign of an answer that became a download. The refusal that
    // explains it gets a last chance to arrive and then replaces the failure; otherwise the first
    // error is rethrown.
    if (failure_ && !rejection_) {
        Task<void> late = awaitLateRefusal(sleep);
        co_await std::move(late);
        if (rejection_) throw *rejection_;
    }
    std::rethrow_exception(error);
}

Task<PageLoader::Outcome> PageLoader::awaitPending(WebLoadTiming::Duration timeout, Sleep sleep) {
    auto shot = std::make_shared<OneShot<Outcome>>();
    // There is room for one waiter: a second wait begun meanwhile would take this place, and the
    // page's events would resume only that one.
    pending_ = shot;
    const auto executor = co_await currentExecutor();
    // The timer and the page's events resume the same one shot, so a page that never settles still
    // ends the wait.
    const auto timer = launch(executor, PageLoaderSteps::settleTimer(shot, std::move(sleep), timeout));
    std::exception_ptr error;
    Outcome outcome = Outcome::timedOut;
    try {
        Task<Outcome> waiting = shot->wait();
        outcome = co_await std::move(waiting);
    } catch (...) {
        error = std::current_exception();
    }
    timer.cancel();
    // Cleared only while it is still this wait's own, so a newer wait is not cut off from the
    // events.
    if (pending_ == shot) pending_.reset();
    if (error) std::rethrow_exception(error);
    co_return outcome;
}

Task<void> PageLoader::awaitLateRefusal(Sleep sleep) {
    // The download that tells why the first load stopped comes after the
    // stop, a few thread hops later in the browser; on a busy computer past
    // the page's round trip that is waited for first. Its refusal ends the
    // wait at once.
    if (!stoppedUnanswered_ || rejection_) co_return;
    try {
        // Makes a new one shot, so the failure already delivered to the old one does not end this
        // wait; a later refuse() does, through deliver(), and the timer does so after
        // `downloadGrace`.
        Task<Outcome> waiting = awaitPending(downloadGrace, std::move(sleep));
        co_await std::move(waiting);
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        // The refusal, or the failure again: the caller reads either.
    }
}

// Only the address's scheme is lower-cased, so `allowing` must hold lower-case names. A text
// without a valid scheme is refused whatever the set holds.
std::optional<AurenError> PageLoader::refusal(const std::optional<WebURL>& url, const std::set<std::string>& allowing) {
    if (url) {
        const std::string scheme = PageLoaderSteps::schemeOf(url->absoluteString);
        if (!scheme.empty() && allowing.contains(scheme)) return std::nullopt;
    }
    const std::string address = url ? WebArticle::sanitized(url->absoluteString) : "an unknown address";
    return AurenError::unavailable("The page moved to " + address + ", which is not https://. Only https pages are read.");
}

bool PageLoader::isSameDocument(const WebURL& request, QWebEnginePage::NavigationType type,
                                const std::optional<WebURL>& shown) {
    if (type == QWebEnginePage::NavigationTypeReload) return false;
    if (request.absoluteString.find('#') == std::string::npos) return false;
    if (!shown) return false;
    return PageLoaderSteps::withoutFragment(request.absoluteString) ==
           PageLoaderSteps::withoutFragment(shown->absoluteString);
}

// "5; url=/next" gives 5, " .5" gives 0.5 and "3." gives 3; "-1" and "url=/next" give none. What
// follows the number is not looked at.
std::optional<double> PageLoader::refreshDelay(std::optional<std::string_view> value) {
    if (!value) return std::nullopt;
    std::size_t at = 0;
    const std::string_view text = *value;
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    while (at < text.size() && isSpace(text[at])) ++at;
    const std::size_t start = at;
    while (at < text.size() && isDigit(text[at])) ++at;
    const bool whole = at > start;
    if (at < text.size() && text[at] == '.') {
        std::size_t fraction = at + 1;
        while (fraction < text.size() && isDigit(text[fraction])) ++fraction;
        // A lone "." has no digit on either side. Leaving here means std::stod below gets at least
        // one digit and cannot throw std::invalid_argument.
        if (!whole && fraction == at + 1) return std::nullopt;
        at = fraction;
    } else if (!whole) {
        return std::nullopt;
    }
    return std::stod(std::string(text.substr(start, at - start)));
}

std::string PageLoader::reasonPhrase(int status) {
    static const std::map<int, std::string> phrases = {
        {400, "bad request"},
        {401, "unauthorized"},
        {402, "payment required"},
        {403, "forbidden"},
        {404, "not found"},
        {405, "method not allowed"},
        {406, "not acceptable"},
        {407, "proxy authentication required"},
        {408, "request timed out"},
        {409, "conflict"},
        {410, "no longer exists"},
        {411, "length required"},
        {412, "precondition failed"},
        {413, "request too large"},
        {414, "requested URL too long"},
        {415, "unsupported media type"},
        {416, "requested range not satisfiable"},
        {417, "expectation failed"},
        {418, "I'm a teapot"},
        {421, "misdirected request"},
        {422, "unprocessable entity"},
        {423, "locked"},
        {424, "failed dependency"},
        {426, "upgrade required"},
        {428, "precondition required"},
        {429, "too many requests"},
        {431, "request header fields too large"},
        {451, "unavailable for legal reasons"},
        {500, "internal server error"},
        {501, "unimplemented"},
        {502, "bad gateway"},
        {503, "service unavailable"},
        {504, "gateway timed out"},
        {505, "HTTP version not supported"},
        {506, "variant also negotiates"},
        {507, "insufficient storage"},
        {508, "loop detected"},
        {510, "not extended"},
        {511, "network authentication required"},
    };
    // A code missing from the table falls back on its range: 599 gives "server error", 499 "client
    // error".
    if (const auto it = phrases.find(status); it != phrases.end()) return it->second;
    return status >= 500 ? "server error" : "client error";
}

bool PageLoader::decideNavigation(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame) {
    // Frames inside the page may go anywhere: they change neither the counts nor the state.
    if (!isMainFrame) return true;
    const std::optional<WebURL> address = PageLoaderSteps::addressOf(url);
    if (auto refused = refusal(address, documentSchemes_)) {
        refuse(std::move(*refused));
        return false;
    }
    // The navigation was counted when it began, so only its destination moves on.
    // downloadRequested() compares with that destination and would miss the answer if it stayed at
    // the old address.
    if (type == QWebEnginePage::NavigationTypeRedirect) {
        // A server redirect of the navigation under way.
        if (address) destination_ = address;
        return true;
    }
    // A move to a fragment must not set `deciding_`: only a load start, a commit or
    // clearDeciding() resets it, and a move within the document brings no new load to do so.
    if (!isSameDocument(address.value_or(WebURL()), type, currentAddress())) {
        deciding_ = true;
        ++navigations_;
        destination_ = address;
    }
    return true;
}

void PageLoader::provisionalStarted() {
    // One navigation can raise `navigations_` more than once, in expectNavigation(), in
    // decideNavigation() and here. The count is good for telling whether something happened, not
    // how many loads there were.
    provisional_ = ++lastNavigation_;
    deciding_ = false;
    ++navigations_;
    // Applies only while no destination was ever set; otherwise the one from the policy decision
    // stands.
    if (!destination_) destination_ = currentAddress();
}

void PageLoader::urlChanged() {
    // A new document shows its address when it is committed; without a
    // navigation under way the shown document moved within itself.
    if (provisional_) {
        commit();
    } else {
        // Scripts can change the address without a load. Only the scheme is checked then; the
        // counts and the finished state stay as they were.
        refuseUnlessAllowed();
    }
}

// Makes the provisional load the shown document, which must now finish on its own account. Raising
// `commits_` also makes content type answers still on their way for the previous document stale.
void PageLoader::commit() {
    shown_ = provisional_;
    provisional_.reset();
    deciding_ = false;
    hasShownDocument_ = true;
    shownFinished_ = false;
    ++commits_;
    refuseUnlessAllowed();
}

void PageLoader::loadingChanged(const QWebEngineLoadingInfo& info) {
    switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            return;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            // A reload keeps its address: its commit shows only here.
            if (provisional_) commit();
            finishShown();
            return;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            if (provisional_) {
                provisionalStopped();
            } else if (hasShownDocument_ && !shownFinished_ && !rejection_) {
                // What had arrived of the shown document counts as finished, without its type
                // being read. After a refusal this is skipped, since the Stop that follows a
                // refusal must not make the document look settled.
                shownFinished_ = true;
                settleIfFinished();
            }
            return;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            break;
    }
    if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
        // An error status still comes with a document in answer, so it is committed first; from
        // 400 up it is then refused, as in "answered HTTP 404 (not found)".
        if (provisional_) commit();
        if (info.errorCode() < 400) {
            finishShown();
            return;
        }
        const auto address = PageLoaderSteps::addressOf(info.url());
        const std::string label = address ? WebArticle::sanitized(address->absoluteString) : "the page";
        refuse(AurenError::unavailable(label + " answered HTTP " + std::to_string(info.errorCode()) + " (" +
                                       reasonPhrase(info.errorCode()) + ")."));
        if (page_) page_->triggerAction(QWebEnginePage::Stop);
        return;
    }
    // Without this the loader would stay provisional and could not settle. An older document may
    // still be shown, but the stored failure makes later waits throw.
    provisional_.reset();
    fail(AurenError::unavailable("Could not load the page: " + WebArticle::sanitized(info.errorString().toStdString())));
}

void PageLoader::finishShown() {
    // Repeated success signals for a finished document end here, so its type is not asked for
    // again.
    if (!hasShownDocument_ || shownFinished_) return;
    if (refuseUnlessAllowed() || !page_) return;
    // The type of a rendered answer is the document's own.
    const std::weak_ptr<PageLoader> weak = weak_from_this();
    // The script answers later, when another document may be shown. The count taken now lets
    // contentTypeRead() drop an answer about a document that has been replaced.
    const std::int64_t commits = commits_;
    page_->runJavaScript(QStringLiteral("document.contentType"), QWebEngineScript::ApplicationWorld,
                         [weak, commits](const QVariant& type) {
                             if (const auto loader = weak.lock()) loader->contentTypeRead(commits, type.toString());
                         });
}

void PageLoader::contentTypeRead(std::int64_t commits, const QString& type) {
    if (commits != commits_ || shownFinished_ || provisional_ || rejection_) return;
    const std::string lower = PageLoaderSteps::lowerCased(type.toStdString());
    // An empty type, as when the script gave no value, passes as a web page; "application/pdf" or
    // "image/png" is refused.
    if (!lower.empty() && lower != "text/html" && lower != "application/xhtml+xml") {
        const auto address = currentAddress();
        const std::string label = address ? WebArticle::sanitized(address->absoluteString) : "the page";
        refuse(AurenError::unavailable(label + " is not a web page (" + WebArticle::sanitized(lower) +
                                       "). Download it and pass the file instead."));
        if (page_) page_->triggerAction(QWebEnginePage::Stop);
        return;
    }
    shownFinished_ = true;
    settleIfFinished();
}

void PageLoader::provisionalStopped() {
    // Cleared before the round trip, so that judge sees the state without this load. If a finished
    // document is still shown, the loader is settled again and judge wakes the waiter.
    provisional_.reset();
    // An answer that is not rendered is stopped before its download is
    // offered: the refusal that download brings comes first, so the
    // cancellation is judged once the page answered a round trip.
    const std::weak_ptr<PageLoader> weak = weak_from_this();
    auto judge = [weak](const QVariant&) {
        const auto loader = weak.lock();
        if (!loader || loader->rejection_) return;
        // Only a stop that leaves nothing at all is a failure. With an older document shown, or a
        // new navigation begun during the round trip, the loader carries on with that one.
        if (!loader->deciding_ && !loader->hasShownDocument_ && !loader->provisional_) {
            loader->stoppedUnanswered_ = true;
            loader->fail(AurenError::unavailable("Could not load the page: the load was cancelled."));
        }
        loader->settleIfFinished();
    };
    if (page_) {
        page_->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld, judge);
    } else {
        judge(QVariant());
    }
}

void PageLoader::downloadRequested(const QUrl& url, const QString& mimeType) {
    const auto address = PageLoaderSteps::addressOf(url);
    // Only the answer of the main-frame navigation under way is refused.
    if (!address || address != destination_) return;
    // A download from the address already shown does not replace the document, so the page is
    // still read.
    if (hasShownDocument_ && address == currentAddress()) return;
    const std::string label = WebArticle::sanitized(address->absoluteString);
    const std::string type = PageLoaderSteps::lowerCased(mimeType.toStdString());
    refuse(AurenError::unavailable(label + " is not a web page (" + WebArticle::sanitized(type) +
                                   "). Download it and pass the file instead."));
}

// Without a waiter nothing is lost: waitUntilSettled() checks isSettled() itself before it waits.
void PageLoader::settleIfFinished() {
    if (isSettled() && pending_) pending_->resume(Outcome::finished);
}

void PageLoader::refuse(AurenError error) {
    // The first refusal stays, so later ones, such as those a page causes while it is being
    // stopped, do not change the sentence the caller gets.
    if (!rejection_) rejection_ = std::move(error);
    deliver();
}

void PageLoader::fail(AurenError error) {
    // Kept apart from the refusal so that a refusal arriving later can still take precedence over
    // it.
    if (!failure_) failure_ = std::move(error);
    deliver();
}

// Resumes the waiter with the stored error. Without one the error simply stays stored, and the
// next waitUntilSettled() raises it.
void PageLoader::deliver() {
    if (!pending_) return;
    if (rejection_) {
        pending_->resume(std::make_exception_ptr(*rejection_));
    } else if (failure_) {
        pending_->resume(std::make_exception_ptr(*failure_));
    }
}

// Checks the address the page really shows, at each commit, finish and move within the document,
// besides the check made before a navigation. True means it was refused and stopped, so the caller
// must not go on to finish the document.
bool PageLoader::refuseUnlessAllowed() {
    auto refused = refusal(currentAddress(), documentSchemes_);
    if (!refused) return false;
    refuse(std::move(*refused));
    if (page_) page_->triggerAction(QWebEnginePage::Stop);
    return true;
}

std::optional<WebURL> PageLoader::currentAddress() const {
    // `page_` is a QPointer and turns null when the page is destroyed; the address is then
    // unknown, which refuseUnlessAllowed() treats as refused.
    if (!page_) return std::nullopt;
    return PageLoaderSteps::addressOf(page_->url());
}

}  // namespace auren
