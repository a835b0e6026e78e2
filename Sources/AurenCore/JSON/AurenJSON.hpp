#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "AurenCore/JSON/JSONEncodingError.hpp"
#include "AurenCore/JSON/JSONPartsWriter.hpp"
#include "AurenCore/JSON/JSONReader.hpp"
#include "AurenCore/JSON/JSONStreamReader.hpp"
#include "AurenCore/JSON/JSONWriter.hpp"

namespace auren {

// The JSON settings of every record: keys sorted (nlohmann's object is an
// ordered map), slashes never escaped, dates as whole-second ISO 8601,
// compact unless pretty printing is asked for.
//
// A type becomes writable with   void to_json(nlohmann::json& j, const T& value);
// found by argument-dependent lookup, and readable with fromJSON (JSONReader.hpp).
// A record that also has   void writeJSON(JSONWriter& writer, const T& value);
// (JSONWriter.hpp) is encoded straight into text, with no tree in between;
// the text is the same.
namespace AurenJSON {

// Refuses values JSON cannot hold: throws JSONEncodingError for a number
// that is not finite or text that is not UTF-8.
void checkEncodable(const nlohmann::json& value);

// Every whole-valued finite double of the tree, at any depth, below 2^63 in
// magnitude becomes an integer, so that it is written without a fraction.
void wholeNumbersAsIntegers(nlohmann::json& value);

// The text of a value; pretty output is indented by two spaces.
std::string encode(const nlohmann::json& value, bool pretty);

// A record with a long list (JSONPartsWriter.hpp) has it written in parts
// side by side, to the same text.
template <class T>
std::string encode(const T& value, bool pretty) {
    if constexpr (DirectlyWritableJSON<T>) {
        return JSONPartsWriter::encode(value, pretty);
    } else {
        return encode(nlohmann::json(value), pretty);
    }
}

// One compact value followed by exactly one line feed (JSON Lines).
std::string line(const nlohmann::json& value);

template <class T>
std::string line(const T& value) {
    if constexpr (DirectlyWritableJSON<T>) {
        std::string text = encode(value, false);
        text.push_back('\n');
        return text;
    } else {
        return line(nlohmann::json(value));
    }
}

// The deepest nesting of arrays and objects `parse` accepts. Records nest a
// few levels; a deeper document is refused before anything copies or walks
// it recursively.
inline constexpr std::size_t maximumDepth = 512;

// Parses JSON text. Every failure throws JSONDecodingError: text that is not
// JSON, a number too large for a double, nesting deeper than maximumDepth.
nlohmann::json parse(std::string_view text);

// Parses and reads a record with the strict reader. A record that reads
// from the text's events (JSONStreamReader.hpp), or a list of such records,
// is read that way first, with no tree; what that declines is parsed, and
// read or refused by the strict reader, the same record or the same error
// either way.
template <class T>
T decode(std::string_view text) {
    if constexpr (JSONStreamDecodable<T>) {
        if (std::optional<T> value = JSONStreamReader::decode<T>(text)) return std::move(*value);
    }
    const nlohmann::json document = parse(text);
    return JSONReader(document).decode<T>();
}

// What `read` returns, or nothing when it throws: the one "decode or
// nothing" of readers that skip what they cannot read (a damaged journal
// line, a line of a newer version, a file that is not a record).
template <class Read>
auto orNothing(Read&& read) -> std::optional<std::invoke_result_t<Read>> {
    try {
        return std::forward<Read>(read)();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The record `text` holds, or nothing when it is not JSON or not such a record.
template <class T>
std::optional<T> decodeIfValid(std::string_view text) {
    return orNothing([&] { return decode<T>(text); });
}

// Writes `key` only when the optional holds a value.
template <class T>
void encodeIfPresent(nlohmann::json& object, const char* key, const std::optional<T>& value) {
    if (value) object[key] = *value;
}

// The form of a payload-carrying enumeration: {"caseName": payload}.
nlohmann::json oneKey(std::string_view caseName, nlohmann::json payload = nlohmann::json::object());

}  // namespace AurenJSON

}  // namespace auren
