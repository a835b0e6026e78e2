/*
 * Builds sample forget requests and turns them into journal text that tests can join into whole
 * journals. Most lines go through the real encoder, while those the record type can't express are
 * written by hand.
 */
#pragma once

// Forget requests and the journal lines they make, for the forget record and
// journal tests.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/UserStores/ForgetRecord.hpp"

namespace auren::testsupport::forget {

using Kind = ForgetRecord::Kind;

// Fills the fields shared by the tests and leaves the optional rest unset, so two calls with the
// same arguments compare equal to each other and to a record read back from its line.
inline ForgetRecord request(std::string id, Kind kind = Kind::profile) {
    ForgetRecord record;
    record.id = std::move(id);
    record.kind = kind;
    record.profileID = "P1";
    record.sessionIDs = std::vector<std::string>{"S1", "S2"};
    record.state = ForgetRecord::pending;
    return record;
}

// The result ends with a newline, which is why the constants below can simply be added together.
inline std::string line(const ForgetRecord& record) { return AurenJSON::line(record); }

// Journal lines the tests use.
inline const std::string pendingA = line(request("A"));
inline const std::string storedA = line(ForgetRecord::storedLine("A", "P1"));
inline const std::string cleanedA = line(ForgetRecord::cleanedLine("A"));
inline const std::string doneA = line(ForgetRecord::doneLine("A"));
inline const std::string pendingB = line(request("B", Kind::session));
// Has no profile ID, unlike storedA.
inline const std::string storedB = line(ForgetRecord::storedLine("B", std::nullopt));
// Valid JSON with a higher schemaVersion than the 1 that encoded records carry.
inline const std::string newer = R"({"id":"C","schemaVersion":2,"state":"pending","future":true})" "\n";
// The version is current, but the kind is unknown, so the line can't become a record.
inline const std::string badKind = R"({"id":"D","kind":"everything","schemaVersion":1,"state":"pending"})" "\n";

}  // namespace auren::testsupport::forget
