#include "AurenCLI/Commands/Read/ReadArticle.hpp"

#include <chrono>
#include <string>
#include <utility>

#include "AurenCLI/Console/Console.hpp"
#include "AurenContent/Web/WebArticle.hpp"
#include "AurenContent/WebPages/OffscreenArticles.hpp"

namespace auren::ReadArticle {

WebLoadTiming::Options options() {
    using namespace std::chrono_literals;
    return {.loadTimeout = 30s, .settle = 1s, .retryWindow = 6s, .minimumWords = 50};
}

Task<ReadSource::LoadedDocument> load(WebURL url, const SystemEnv* env) {
    const WebArticle article = co_await OffscreenArticles::extract(url, options(), *env);
    Console::err(article.title + " (" + std::to_string(article.wordCount()) + " words, " +
                 WebArticle::sanitized(url.absoluteString) + ")");
    co_return ReadSource::LoadedDocument{article.document(), url.host()};
}

}  // namespace auren::ReadArticle
