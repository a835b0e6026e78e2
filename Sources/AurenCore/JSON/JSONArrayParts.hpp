#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace auren {

// Where a long array of objects, one member of a top-level object, may be cut
// into runs of whole elements that are read apart. The member is found by
// reading the object's structure up to it (strings and escapes respected).
// The rest is found by the layout of pretty text, an element a line: each
// cut is a comma between a '}' and the white space (holding a line feed)
// that comes before the first element, near an even share of the array;
// the end is the last ']' that follows a '}', a line feed and the
// indentation of the member's line. A string holds no line feed, so in
// JSON text these never lie in one, but a nested array laid out the same
// way, or another member after this one, can still mislead them. So a
// reading by them is sound only when the hollow record and every run read
// without fault, each run as exactly one list of at least one element: the
// text is then the hollow record with the runs joined by commas in place of
// its empty array, and reads to the same events. Otherwise the text is read
// whole.
struct JSONArrayParts {
    std::size_t open = 0;                // the array's '['
    std::size_t close = 0;               // the array's ']'
    std::vector<std::size_t> cuts;       // the commas between runs, in order

    // The places in `text` of the array that is the value of the member
    // `member` (a name without escapes) of its top-level object, cut into
    // at most `parts` runs; nothing when the text is not laid out so
    // (another value at the top, a byte-order mark, a key with an escape
    // before the member, the member missing, not an array of objects or not
    // an element a line) or no cut is found.
    static std::optional<JSONArrayParts> find(std::string_view text, std::string_view member, std::size_t parts);

    std::size_t count() const noexcept { return cuts.size() + 1; }

    // The record with the array left empty: the text before and after it.
    std::string hollow(std::string_view text) const;
    // Run `part` (from 0) inside two brackets each side: a list of one list
    // of its elements, nested as deep as the elements are in the record.
    std::string run(std::string_view text, std::size_t part) const;
};

}  // namespace auren
