#include <gtest/gtest.h>

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenContent/Web/WebArticleMessage.hpp"
#include "AurenCore/Base/AurenError.hpp"

namespace auren {
namespace WebArticleMessageTests {

// "<kind>: <message>" of the AurenError `read` throws; "none" when it throws nothing.
std::string thrownBy(const std::string& message) {
    try {
        (void)WebArticleMessage::read(message);
        return "none";
    } catch (const AurenError& error) {
        return std::string(AurenError::caseName(error.kind())) + ": " + error.message();
    }
}

// What the page reader writes is what the tool reads back: the article
// whole, with its headings, paragraphs and the optional texts it has.
TEST(WebArticleMessage, TheArticleComesBackWhole) {
    const std::vector<WebArticle> articles{
        WebArticle(WebURL("https://example.com/a"), "A title", "By Ann", "Example", "en",
                   {WebArticle::Block::heading(2, "First part"), WebArticle::Block::paragraph("Some words here."),
                    WebArticle::Block::heading(6, "Small"), WebArticle::Block::paragraph("\u00e9t\u00e9 \u201cquoted\u201d")}),
        WebArticle(WebURL("https://example.com/b"), "Bare", std::nullopt, std::nullopt, std::nullopt,
                   {WebArticle::Block::paragraph("Only this.")}),
        WebArticle(WebURL("https://example.com/c"), "Empty", "", std::nullopt, std::nullopt, {}),
    };
    for (const WebArticle& article : articles) {
        SCOPED_TRACE(article.title);
        EXPECT_EQ(WebArticleMessage::read(WebArticleMessage::article(article)), article);
    }
}

// The reader's failure reaches the tool as the error it was; any other
// answer is one the tool cannot read.
TEST(WebArticleMessage, AFailureComesBackAsItsErrorAndAnythingElseIsRefused) {
    struct Case {
        std::string name;
        std::string message;
        std::string thrown;
    };
    const std::vector<Case> cases{
        {"unavailable",
         WebArticleMessage::failure(std::make_exception_ptr(AurenError::unavailable("Not as root."))),
         "unavailable: Not as root."},
        {"invalid input",
         WebArticleMessage::failure(std::make_exception_ptr(AurenError::invalidInput("Only https:// addresses."))),
         "invalidInput: Only https:// addresses."},
        {"incomplete",
         WebArticleMessage::failure(std::make_exception_ptr(AurenError::incomplete("Too few words."))),
         "incomplete: Too few words."},
        {"not an AurenError",
         WebArticleMessage::failure(std::make_exception_ptr(std::runtime_error("engine gone"))), "io: engine gone"},
        {"an unknown kind", R"({"error":{"kind":"later","message":"New."}})", "io: New."},
        {"engine logs", "[0102/004711.123:ERROR:zygote_host_impl_linux.cc(100)] Running as root\n",
         "invalidInput: The page reader's answer cannot be read."},
        {"neither", R"({"other":1})", "invalidInput: The page reader's answer cannot be read."},
        {"a block without text", R"({"article":{"url":"https://e.com","title":"T","blocks":[{"level":0}]}})",
         "invalidInput: The page reader's answer cannot be read."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(thrownBy(c.message), c.thrown) << c.name;
    }
}

}  // namespace WebArticleMessageTests
}  // namespace auren
