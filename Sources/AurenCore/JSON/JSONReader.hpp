#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/JSON/JSONDecodingError.hpp"
#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// The one strict reader of every record. It walks a parsed JSON value and
// names the coding path of a value in its messages. Rules shared by all records:
//   - a required key that is missing or null fails ("id: missing");
//   - an optional key that is missing or null reads as absent;
//   - keys a record does not know are ignored;
//   - integers are read strictly: no booleans, no fractions, no overflow.
//
// A reader is a pointer into the document, which must outlive it. The path
// is worked out only when it is asked for (a failure), by finding the value
// in the document the first reader was made on.
//
// A type becomes readable by a free function found by argument-dependent
// lookup:   void fromJSON(const JSONReader& reader, T& out);
class JSONReader {
public:
    // `path` is the coding path of `value` itself, for a value read out of a
    // larger document; every path below it begins with it.
    explicit JSONReader(const nlohmann::json& value, std::string path = {});

    const nlohmann::json& value() const noexcept { return *value_; }
    std::string path() const;

    // Throws a JSONDecodingError at this value's path.
    [[noreturn]] void fail(const std::string& reason) const;

    bool isNull() const noexcept { return value_->is_null(); }

    // Objects. `contains` is true when the key is present with a non-null value.
    const nlohmann::json::object_t& object() const;
    bool contains(std::string_view key) const;
    JSONReader at(std::string_view key) const;                // missing or null: fails
    std::optional<JSONReader> find(std::string_view key) const;  // missing or null: absent
    std::vector<std::pair<std::string, JSONReader>> members() const;

    // Arrays.
    const nlohmann::json::array_t& array() const;
    std::vector<JSONReader> elements() const;

    template <class T>
    T decode() const;

    template <class T>
    T required(std::string_view key) const {
        return at(key).decode<T>();
    }

    template <class T>
    std::optional<T> optional(std::string_view key) const {
        if (auto child = find(key)) return child->decode<T>();
        return std::nullopt;
    }

    // Payload-carrying enumerations are objects with exactly one key naming
    // the case. Keys that name no case are ignored; zero or several case keys
    // fail with "Invalid number of keys found, expected one.".
    std::pair<std::string, JSONReader> oneKey(std::initializer_list<std::string_view> caseNames) const;

    std::string childPath(std::string_view key) const;

private:
    // A value inside the document of `parent`.
    JSONReader(const nlohmann::json& value, const JSONReader& parent) noexcept;

    const nlohmann::json* value_;
    const nlohmann::json* root_;               // the value the first reader was made on
    std::shared_ptr<const std::string> base_;  // the path of root_ when it is not the top
};

// Readers for the basic types.
void fromJSON(const JSONReader& reader, bool& out);
void fromJSON(const JSONReader& reader, std::string& out);
void fromJSON(const JSONReader& reader, double& out);
void fromJSON(const JSONReader& reader, float& out);
void fromJSON(const JSONReader& reader, Date& out);
void fromJSON(const JSONReader& reader, nlohmann::json& out);
void readInteger(const JSONReader& reader, std::int64_t min, std::uint64_t max, std::int64_t& signedOut,
                 std::uint64_t& unsignedOut);

template <class T>
    requires std::integral<T> && (!std::same_as<T, bool>)
void fromJSON(const JSONReader& reader, T& out) {
    std::int64_t s = 0;
    std::uint64_t u = 0;
    readInteger(reader, static_cast<std::int64_t>(std::numeric_limits<T>::min()),
                static_cast<std::uint64_t>(std::numeric_limits<T>::max()), s, u);
    out = std::is_signed_v<T> ? static_cast<T>(s) : static_cast<T>(u);
}

template <class T>
void fromJSON(const JSONReader& reader, std::vector<T>& out) {
    const auto elements = reader.elements();
    out.clear();
    out.reserve(elements.size());
    for (const auto& element : elements) out.push_back(element.template decode<T>());
}

template <class T>
void fromJSON(const JSONReader& reader, std::map<std::string, T>& out) {
    out.clear();
    for (const auto& [key, value] : reader.members()) out.emplace(key, value.template decode<T>());
}

template <class T>
void fromJSON(const JSONReader& reader, std::optional<T>& out) {
    if (reader.isNull()) {
        out.reset();
    } else {
        out = reader.decode<T>();
    }
}

template <class T>
T JSONReader::decode() const {
    T value{};
    fromJSON(*this, value);
    return value;
}

}  // namespace auren

// Dates are written in the record form wherever nlohmann meets one.
namespace nlohmann {
template <>
struct adl_serializer<auren::Date> {
    static void to_json(json& j, const auren::Date& date) { j = auren::ISO8601::format(date); }
};
}  // namespace nlohmann
