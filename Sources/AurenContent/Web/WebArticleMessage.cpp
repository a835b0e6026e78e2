/*
 * Writes an article or a caught error as a JSON message and turns such a message back into what it
 * was. `article` and `failure` each build one of the two forms; `read` returns the article or
 * throws the carried error. Keys, level numbers and kind names are agreed between the writers and
 * `read` alone, so a change on one side needs the same change on the other.
 */
#include "AurenContent/Web/WebArticleMessage.hpp"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren::WebArticleMessage {

namespace {

const char* const webMessageUnreadable = "The page reader's answer cannot be read.";

// An absent value leaves its key out instead of writing null, because `webMessageText` accepts a
// missing key but not a null.
void webMessagePut(nlohmann::json& object, const char* key, const std::optional<std::string>& value) {
    if (value) object[key] = *value;
}

std::optional<std::string> webMessageText(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) return std::nullopt;
    // Throws when the value is not a string, which `read` reports as an unreadable message.
    return found->get<std::string>();
}

AurenError::Kind webMessageKind(const std::string& name) {
    // A kind has to be in this list to survive the trip; a name not found here comes back as io.
    // The names compared are the ones `failure` writes.
    for (const AurenError::Kind kind : {AurenError::Kind::invalidInput, AurenError::Kind::unavailable,
                                        AurenError::Kind::permissionDenied, AurenError::Kind::incomplete,
                                        AurenError::Kind::io}) {
        if (name == AurenError::caseName(kind)) return kind;
    }
    return AurenError::Kind::io;
}

}  // namespace

std::string article(const WebArticle& article) {
    nlohmann::json body{{"url", article.url.absoluteString}, {"title", article.title}};
    webMessagePut(body, "byline", article.byline);
    webMessagePut(body, "siteName", article.siteName);
    webMessagePut(body, "language", article.language);
    nlohmann::json blocks = nlohmann::json::array();
    for (const WebArticle::Block& block : article.blocks) {
        // A paragraph has no heading level and is written as 0, which `read` turns back into a
        // paragraph.
        blocks.push_back({{"level", block.headingLevel().value_or(0)}, {"text", block.text()}});
    }
    body["blocks"] = std::move(blocks);
    return AurenJSON::encode(nlohmann::json{{"article", std::move(body)}}, false);
}

std::string failure(const std::exception_ptr& error) {
    // Stays io unless the error proves to be an AurenError; the empty catch-all below relies on
    // this default.
    std::string kind = AurenError::caseName(AurenError::Kind::io);
    try {
        // Rethrowing is how the type behind an exception pointer is found out. The pointer must
        // not be null.
        std::rethrow_exception(error);
    } catch (const AurenError& failure) {
        kind = AurenError::caseName(failure.kind());
    } catch (...) {
    }
    return AurenJSON::encode(
        nlohmann::json{{"error", {{"kind", kind}, {"message", errorDescription(error)}}}}, false);
}

WebArticle read(std::string_view message) {
    // Held back until the try block is over, so that the handler which replaces standard
    // exceptions cannot swallow the carried error.
    std::optional<AurenError> carried;
    WebArticle article;
    try {
        const nlohmann::json document = AurenJSON::parse(message);
        // Looked for first, so a message with both keys counts as an error. In a document that is
        // not an object nothing is found, and `at` below then throws.
        if (const auto error = document.find("error"); error != document.end()) {
            carried = AurenError::ofKind(webMessageKind(error->at("kind").get<std::string>()),
                                         error->at("message").get<std::string>());
        } else {
            const nlohmann::json& body = document.at("article");
            std::vector<WebArticle::Block> blocks;
            for (const nlohmann::json& block : body.at("blocks")) {
                const auto level = block.at("level").get<std::int64_t>();
                std::string text = block.at("text").get<std::string>();
                blocks.push_back(level >= 1 && level <= 6 ? WebArticle::Block::heading(level, std::move(text))
                                                          : WebArticle::Block::paragraph(std::move(text)));
            }
            // The constructor cleans every text again, as the reader did.
            article = WebArticle(WebURL(body.at("url").get<std::string>()), body.at("title").get<std::string>(),
                                 webMessageText(body, "byline"), webMessageText(body, "siteName"),
                                 webMessageText(body, "language"), std::move(blocks));
        }
    } catch (const std::exception&) {
        // Missing keys and values of the wrong type end here for both forms, so a damaged error
        // message is also reported as unreadable.
        throw AurenError::invalidInput(webMessageUnreadable);
    }
    if (carried) throw *carried;
    return article;
}

}  // namespace auren::WebArticleMessage
