#pragma once

// What a record header needs to declare its coding: the JSON value and the
// strict reader, named but not defined. A record's .cpp includes
// AurenJSON.hpp, which brings in the whole of nlohmann/json.
//
//   void to_json(nlohmann::json& j, const Record& value);
//   void fromJSON(const JSONReader& reader, Record& value);
//   void writeJSON(JSONWriter& writer, const Record& value);   (optional: JSONWriter.hpp)
//   void readJSONMembers(JSONMembers& members, Record& value); (optional: JSONStreamReader.hpp)
//   JSONLargeList<Element> largeJSONList(Record& value);      (optional: JSONStreamReader.hpp)
//   JSONLargeListView<Element> largeJSONList(const Record& value); (optional: JSONPartsWriter.hpp)

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace auren {

class JSONReader;
class JSONWriter;
class JSONMembers;
template <class Element>
struct JSONLargeList;
template <class Element>
struct JSONLargeListView;

// The string a reader holds; anything else fails as JSONReader::decode does.
std::string readString(const JSONReader& reader);

// Fails the reader with "cannot initialize from invalid string value "<raw>"",
// the message for a string outside a closed set.
[[noreturn]] void failInvalidString(const JSONReader& reader, const std::string& raw);

// Sets `j` to the string `text`.
void writeString(nlohmann::json& j, std::string_view text);

}  // namespace auren
