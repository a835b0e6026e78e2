/*
 * Checks the stored JSON form of a reading's source and the texts derived from it for display. A
 * source is a web address, a file or a selection from an app, and the JSON names that case by its
 * single key. The tests encode and decode each form, feed the decoder malformed input, and compare
 * label, kind, field text and fallback name for the same source.
 */
#include "AurenContent/ReadingLibrary/ReadingSource.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace ReadingSourceTests {

using testing::HasSubstr;
using testsupport::thrownMessage;

// Bad input leaves this as an exception, which the tests catch through thrownMessage.
ReadingSource decoded(const std::string& text) { return AurenJSON::decode<ReadingSource>(text); }

TEST(ReadingSource, JSONFormsRoundTrip) {
    const std::vector<std::pair<ReadingSource, std::string>> forms = {
        {ReadingSource::web("https://example.com/a?b=1#c"), R"({"web":{"_0":"https://example.com/a?b=1#c"}})"},
        {ReadingSource::file("/books/Moby Dick.pdf"), R"({"file":{"_0":"file:///books/Moby%20Dick.pdf"}})"},
        {ReadingSource::selection("Mail"), R"({"selection":{"app":"Mail"}})"},
        {ReadingSource::selection(std::nullopt), R"({"selection":{}})"},
    };
    // Checking both directions pins the exact text, so a change that still round-trips but alters
    // the stored form fails. A selection without an app leaves the key out instead of writing
    // null.
    for (const auto& [source, text] : forms) {
        EXPECT_EQ(nlohmann::json(source).dump(), text);
        EXPECT_EQ(decoded(text), source) << text;
    }
    // The JSON holds a percent-encoded file URL, while path() gives the decoded path.
    EXPECT_EQ(ReadingSource::file("/books/Moby Dick.pdf").path(), "/books/Moby Dick.pdf");
}

TEST(ReadingSource, DecodingNeedsExactlyOneCaseAndAURL) {
    const std::string oneKey = "Invalid number of keys found, expected one.";
    EXPECT_THAT(thrownMessage([] { decoded("{}"); }), HasSubstr(oneKey));
    EXPECT_THAT(thrownMessage([] { decoded(R"({"web":{"_0":"https://a.org"},"file":{"_0":"file:///a"}})"); }),
                HasSubstr(oneKey));
    // The unknown key "extra" is not counted, so one known case remains and decoding succeeds.
    EXPECT_EQ(decoded(R"({"web":{"_0":"https://a.org"},"extra":1})"), ReadingSource::web("https://a.org"));
    // Each text has exactly one case, so it passes the key count and fails on the value: absent,
    // not a URL, of the wrong type, or an https address where a file URL is needed.
    for (const std::string bad : {R"({"web":{}})", R"({"web":{"_0":"not a url"}})", R"({"web":{"_0":7}})",
                                  R"({"file":{"_0":"https://a.org/x.pdf"}})", R"({"selection":{"app":3}})"}) {
        EXPECT_NE(thrownMessage([&] { decoded(bad); }), "no error") << bad;
    }
}

TEST(ReadingSource, ShownTexts) {
    const std::string home = std::getenv("HOME");
    struct Case {
        ReadingSource source;
        std::string label, kind, fieldText, fallbackName;
    };
    const std::vector<Case> cases = {
        {ReadingSource::web("https://www.example.com/a"), "example.com", "example.com", "https://www.example.com/a",
         "example.com"},
        {ReadingSource::web("https://wwwx.example.com"), "wwwx.example.com", "wwwx.example.com",
         "https://wwwx.example.com", "wwwx.example.com"},
        {ReadingSource::web("https://user@Ex%41mple.org:8443/p"), "Ex%41mple.org", "Ex%41mple.org",
         "https://user@Ex%41mple.org:8443/p", "Ex%41mple.org"},
        {ReadingSource::file(home + "/Books/Report.DOCX"), "Report.DOCX", "Word", "~/Books/Report.DOCX", "Report"},
        {ReadingSource::file("/srv/notes"), "notes", "Text", "/srv/notes", "notes"},
        {ReadingSource::file("/srv/a.tar.epub"), "a.tar.epub", "EPUB", "/srv/a.tar.epub", "a.tar"},
        {ReadingSource::file("/srv/Book.rtfd"), "Book.rtfd", "Rich text", "/srv/Book.rtfd", "Book"},
        {ReadingSource::selection(std::nullopt), "Selected text", "Selected text", "", "Selected text"},
        {ReadingSource::selection("Mail"), "Selected in Mail", "Selected in Mail", "", "Selected text"},
    };
    for (const auto& c : cases) {
        // Names the source in any failure of the four checks below.
        SCOPED_TRACE(c.source.address + c.source.app.value_or(""));
        EXPECT_EQ(c.source.label(), c.label);
        EXPECT_EQ(c.source.kind(), c.kind);
        EXPECT_EQ(c.source.fieldText(), c.fieldText);
        EXPECT_EQ(c.source.fallbackName(), c.fallbackName);
    }
}

}  // namespace ReadingSourceTests
}  // namespace auren
