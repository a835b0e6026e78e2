/*
 * Builds the function that turns an address into a readable document, with one extractor shared by
 * its calls. The returned lambda checks the address and hands it to a coroutine, which waits for
 * the article and converts it. With exactly {"https"} as schemes the extractor gets the bare
 * address; otherwise it also gets a step that loads the page.
 */
#include "AurenApp/Reading/WebPages/ReadingWebPages.hpp"

#include <QString>
#include <QUrl>

#include <cctype>
#include <memory>
#include <utility>

#include "AurenContent/Web/WebArticle.hpp"
#include "AurenContent/Web/WebURL.hpp"
#include "AurenContent/WebPages/WebArticleExtractor.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"

namespace auren::ReadingWebPages {

namespace {

std::string readingWebScheme(const std::string& address) {
    const auto colon = address.find(':');
    std::string scheme = colon == std::string::npos ? std::string() : address.substr(0, colon);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

Task<ReadableDocument> readingWebDocument(std::shared_ptr<const WebArticleExtractor> extractor, WebURL url,
                                          bool httpsOnly) {
    if (httpsOnly) {
        Task<WebArticle> extracting = extractor->extract(std::move(url));
        const WebArticle article = co_await std::move(extracting);
        co_return article.document();
    }
    // Taken before `url` is moved into the extractor; the load step keeps its own copy.
    const QUrl address(QString::fromStdString(url.absoluteString));
    Task<WebArticle> extracting =
        extractor->extract(std::move(url), [address](ArticleWebPage& page) { page.load(address); });
    const WebArticle article = co_await std::move(extracting);
    co_return article.document();
}

}  // namespace

Reader reader(Options options, const SystemEnv& env) {
    const bool httpsOnly = options.schemes == std::set<std::string>{"https"};
    auto extractor = std::make_shared<const WebArticleExtractor>(WebArticleExtractor::Setup{
        .options = options.timing,
        .documentSchemes = options.schemes,
        .loadClock = WebLoadTiming::LoadClock::continuous(env),
        .timer = env.workers().timer(),
    });
    // A plain lambda, not a coroutine: a refused address throws at the call itself, before there
    // is a task to await.
    return [extractor, httpsOnly, schemes = std::move(options.schemes)](std::string url) -> Task<ReadableDocument> {
        WebURL address(std::move(url));
        if (!httpsOnly && (!schemes.contains(readingWebScheme(address.absoluteString)) || !address.host())) {
            throw AurenError::invalidInput("Only https:// web addresses can be read: " +
                                           WebArticle::sanitized(address.absoluteString));
        }
        return readingWebDocument(extractor, std::move(address), httpsOnly);
    };
}

}  // namespace auren::ReadingWebPages
