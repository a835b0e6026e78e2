/*
 * Checks that a failed read names the exact place of the bad value as a dotted path, with list
 * elements numbered from zero. Decoding a ReaderTestFile runs its fromJSON, which asks for a list
 * of ReaderTestEntry and so leads to the other fromJSON; the tests then compare the path and
 * reason of the error thrown. Other tests build readers by hand, with a starting path or from
 * readers already gone, and expect paths just as full.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {
namespace JSONReaderTests {

using nlohmann::json;

struct ReaderTestEntry {
    std::string name;
    std::vector<std::int32_t> counts;
    std::map<std::string, std::vector<std::string>> tags;
};

// Members are read in this order and the first fault throws, so an entry without a name reports
// that before its counts are looked at. Missing tags are no fault and give an empty map.
void fromJSON(const JSONReader& reader, ReaderTestEntry& value) {
    value.name = reader.required<std::string>("name");
    value.counts = reader.required<std::vector<std::int32_t>>("counts");
    value.tags = reader.optional<std::map<std::string, std::vector<std::string>>>("tags").value_or(
        std::map<std::string, std::vector<std::string>>{});
}

struct ReaderTestFile {
    std::vector<ReaderTestEntry> entries;
    std::vector<std::vector<std::string>> grid;
};

void fromJSON(const JSONReader& reader, ReaderTestFile& value) {
    value.entries = reader.required<std::vector<ReaderTestEntry>>("entries");
    value.grid = reader.optional<std::vector<std::vector<std::string>>>("grid").value_or(
        std::vector<std::vector<std::string>>{});
}

// The path of a failure is the place of the value in the document, however
// deep and whichever element of which list it is.
TEST(JSONReader, FailuresNameThePlaceOfTheValueInTheDocument) {
    const std::string ok = R"({"name":"a","counts":[1]})";
    struct Case {
        std::string text;
        const char* message;
    };
    // In the first case the third entry's third count is a string, hence entries.2.counts.2. Keys
    // enter the path unescaped: "x.y" looks like two steps, and an empty key leaves two dots
    // together. 2147483648 is one more than a signed 32-bit integer holds.
    const Case cases[] = {
        {R"({"entries":[)" + ok + "," + ok + R"(,{"name":"c","counts":[1,2,"3"]}]})",
         "entries.2.counts.2: expected a whole number"},
        {R"({"entries":[)" + ok + R"(,{"counts":[]}]})", "entries.1.name: missing"},
        {R"({"entries":[{"name":"a","counts":[],"tags":{"x.y":["p",1]}}]})", "entries.0.tags.x.y.1: expected a string"},
        {R"({"entries":[{"name":"a","counts":[],"tags":{"":[2]}}]})", "entries.0.tags..0: expected a string"},
        {R"({"entries":[],"grid":[["a"],["b","c",null]]})", "grid.1.2: expected a string"},
        {R"({"entries":[],"grid":[["a"],{}]})", "grid.1: expected an array"},
        {R"({"entries":{}})", "entries: expected an array"},
        {R"({"entries":[3]})", "entries.0: expected an object"},
        {R"({"entries":[)" + ok + R"(,{"name":"b","counts":[2147483648]}]})",
         "entries.1.counts.0: number 2147483648 does not fit the field"},
        // The same values at two places: each failure names its own.
        {R"({"entries":[{"name":"a","counts":[1]},{"name":"a","counts":[1.5]}]})",
         "entries.1.counts.0: expected a whole number"},
    };
    for (const auto& c : cases) {
        try {
            (void)AurenJSON::decode<ReaderTestFile>(c.text);
            // Reached when decoding succeeds; without it a text wrongly accepted would pass
            // unnoticed.
            ADD_FAILURE() << c.text;
        } catch (const JSONDecodingError& error) {
            EXPECT_STREQ(error.what(), c.message) << c.text;
        }
    }
}

TEST(JSONReader, AReaderMadeWithAPathPrefixesEveryPathBelowIt) {
    const json document = json::parse(R"({"files":[{"entries":[{"name":"a","counts":[true]}]}]})");
    const json& file = document["files"][0];
    try {
        (void)JSONReader(file, "files.0").decode<ReaderTestFile>();
        ADD_FAILURE() << "decoded";
    } catch (const JSONDecodingError& error) {
        EXPECT_EQ(error.path(), "files.0.entries.0.counts.0");
        EXPECT_EQ(error.reason(), "expected a whole number");
    }
    const JSONReader top(document);
    EXPECT_EQ(top.path(), "");
    EXPECT_EQ(top.at("files").elements()[0].path(), "files.0");
    // childPath adds the name without looking it up: entries is an array here and has no such
    // member.
    EXPECT_EQ(top.at("files").elements()[0].at("entries").childPath("name"), "files.0.entries.name");
    const JSONReader prefixed(file, "files.0");
    EXPECT_EQ(prefixed.path(), "files.0");
    EXPECT_EQ(prefixed.at("entries").elements()[0].at("name").path(), "files.0.entries.0.name");
    try {
        (void)prefixed.find("entries")->members();
        ADD_FAILURE() << "an array read as an object";
    } catch (const JSONDecodingError& error) {
        EXPECT_STREQ(error.what(), "files.0.entries: expected an object");
    }
}

TEST(JSONReader, ChildrenOutliveTheReadersTheyCameFrom) {
    const json document = json::parse(R"({"a":{"b":[{"c":"x"},{"c":7}]}})");
    std::vector<JSONReader> elements;
    {
        // This reader and the temporaries of the chain below are gone at the closing brace, while
        // document lives on. The elements must still know their full paths.
        const JSONReader top(document);
        elements = top.at("a").at("b").elements();
    }
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0].required<std::string>("c"), "x");
    try {
        (void)elements[1].required<std::string>("c");
        ADD_FAILURE() << "read";
    } catch (const JSONDecodingError& error) {
        EXPECT_STREQ(error.what(), "a.b.1.c: expected a string");
    }
    // The object holds "b" and not "x", so "b" comes back as the name. The payload keeps its path
    // although the readers above it were temporaries.
    const auto [name, payload] = JSONReader(document).at("a").oneKey({"x", "b"});
    EXPECT_EQ(name, "b");
    EXPECT_EQ(payload.elements()[1].path(), "a.b.1");
}

}  // namespace JSONReaderTests
}  // namespace auren
