/*
 * Checks how a query picks one dictation out of a list, either by the word latest or by the
 * beginning of an ID. A match is compared by its text, and a refusal goes through a helper that
 * turns the thrown error into its message. The shared list holds tied dates and overlapping ID
 * beginnings, so order and ambiguity both show in the results.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/DictationText/HistoryLookup.hpp"
#include "DictationText/RerunFixtures.hpp"

namespace auren {
namespace HistoryLookupTests {

using namespace RerunFixtures;

// The id must be a well-formed UUID, since the parsed optional is dereferenced at once. Members
// not named here keep the fixture's defaults, so these records differ only in ID, date and text.
DictationRecord made(const char* id, std::int64_t unixSeconds, const char* text) {
    return record({.id = *UUID::parse(id), .unixSeconds = unixSeconds, .text = text});
}

// Two records share the newest date, 300, and neither stands last in the list, so taking the last
// entry or the first newest one would give the wrong text. Three IDs begin with ABCD and two of
// those with ABCD1234.
const std::vector<DictationRecord> kHistory = {
    made("ABCD1234-0000-4000-8000-000000000001", 100, "first"),
    made("ABCD1234-0000-4000-8000-000000000002", 300, "latest, earlier in the list"),
    made("ABCD5678-0000-4000-8000-000000000003", 300, "latest, later in the list"),
    made("0F1E2D3C-0000-4000-8000-000000000004", 200, "older"),
};

// An unexpected match comes back as "found " and its text, so the comparison with the wanted
// message fails and shows which record was picked.
std::string failure(std::string_view query, const std::vector<DictationRecord>& records) {
    try {
        const auto found = HistoryLookup::find(query, records);
        return "found " + found.text;
    } catch (const AurenError& error) {
        EXPECT_EQ(error.kind(), AurenError::Kind::invalidInput);
        return error.what();
    }
}

TEST(HistoryLookup, LatestIsTheNewestAndOfEqualDatesTheLaterInTheList) {
    for (const char* query : {"latest", "LATEST", " LATEST ", "\tLatest"}) {
        SCOPED_TRACE(query);
        EXPECT_EQ(HistoryLookup::find(query, kHistory).text, "latest, later in the list");
    }
    // With no records, latest has a message of its own; an ID gets the usual one for an unknown
    // ID, as the last test shows.
    EXPECT_EQ(failure("latest", {}), "No dictations in the history.");
}

TEST(HistoryLookup, FindsTheOneIdThatBeginsWithTheQuery) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"0f1e", "older"},                  // lower case
        {"0F1E", "older"},                  // upper case
        {"  0f1E2d3c-0 ", "older"},         // mixed, across the hyphen, spaces around
        {"abcd1234-0000-4000-8000-000000000001", "first"},
        {"ABCD5", "latest, later in the list"},
    };
    for (const auto& [query, text] : cases) {
        SCOPED_TRACE(query);
        EXPECT_EQ(HistoryLookup::find(query, kHistory).text, text);
    }
}

TEST(HistoryLookup, RefusesShortUnknownAndAmbiguousIds) {
    // The length is taken after trimming, so "  0f1  " counts as three characters. Messages quote
    // the trimmed query in the letter case it was typed in, as with AbCd1234.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"0f1", "Give a dictation's ID (at least its first 4 characters) or latest."},
        {"  0f1  ", "Give a dictation's ID (at least its first 4 characters) or latest."},
        {"", "Give a dictation's ID (at least its first 4 characters) or latest."},
        {"abcd-", "No dictation in the history has the ID abcd-."},
        {"ffff", "No dictation in the history has the ID ffff."},
        {"ABCD", "3 dictations have an ID starting with ABCD; give more of it."},
        {" AbCd1234 ", "2 dictations have an ID starting with AbCd1234; give more of it."},
        {"latest!", "No dictation in the history has the ID latest!."},
    };
    for (const auto& [query, message] : cases) {
        SCOPED_TRACE(query);
        EXPECT_EQ(failure(query, kHistory), message);
    }
    EXPECT_EQ(failure("abcd", {}), "No dictation in the history has the ID abcd.");
    // Three characters are too few even when one id alone begins with them.
    EXPECT_EQ(failure("0f1", {kHistory[3]}), "Give a dictation's ID (at least its first 4 characters) or latest.");
}

}  // namespace HistoryLookupTests
}  // namespace auren
