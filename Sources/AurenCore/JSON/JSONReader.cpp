/*
 * Reads a parsed nlohmann::json tree strictly: a reader points at one node, the fromJSON overloads
 * convert it, and a value of the wrong shape throws JSONDecodingError. A child reader takes over
 * its parent's root pointer and base path and stores no path of its own; path() works it out by
 * searching the tree when an error needs it. The tree must therefore outlive its readers and keep
 * its nodes in place while they are used.
 */
#include "AurenCore/JSON/JSONReader.hpp"

#include <cmath>

namespace auren {

using nlohmann::json;

namespace {

// `path` with `key` appended, as every coding path is joined: a dot between
// the two, or the key alone at the top.
void jsonReaderAppendKey(std::string& path, std::string_view key) {
    if (!path.empty()) path += '.';
    path += key;
}

// Appends to `path` the keys and indices from `node` down to `target`; false
// when `target` is not inside `node`.
bool jsonReaderLocate(const json& node, const json* target, std::string& path) {
    // Compares addresses, not values, so an equal value elsewhere in the tree is not taken for the
    // target.
    if (&node == target) return true;
    const std::size_t length = path.size();
    if (node.is_object()) {
        for (const auto& [key, member] : node.get_ref<const json::object_t&>()) {
            jsonReaderAppendKey(path, key);
            if (jsonReaderLocate(member, target, path)) return true;
            // Cuts off the key of a branch that did not hold the target, so a failed search leaves
            // `path` as it was.
            path.resize(length);
        }
    } else if (node.is_array()) {
        const auto& items = node.get_ref<const json::array_t&>();
        for (std::size_t i = 0; i < items.size(); ++i) {
            jsonReaderAppendKey(path, std::to_string(i));
            if (jsonReaderLocate(items[i], target, path)) return true;
            path.resize(length);
        }
    }
    return false;
}

}  // namespace

// The given value becomes the root that later paths are counted from. An empty path is kept as a
// null pointer, which path() reads as an empty string.
JSONReader::JSONReader(const json& value, std::string path)
    : value_(&value), root_(&value),
      base_(path.empty() ? nullptr : std::make_shared<const std::string>(std::move(path))) {}

JSONReader::JSONReader(const json& value, const JSONReader& parent) noexcept
    : value_(&value), root_(parent.root_), base_(parent.base_) {}

std::string JSONReader::path() const {
    std::string result = base_ ? *base_ : std::string();
    // The search may visit the whole tree, a cost met only when a path is asked for. With base
    // "a", the node at chunks[2] gives "a.chunks.2".
    if (value_ != root_) jsonReaderLocate(*root_, value_, result);
    return result;
}

void JSONReader::fail(const std::string& reason) const { throw JSONDecodingError(path(), reason); }

std::string JSONReader::childPath(std::string_view key) const {
    std::string result = path();
    jsonReaderAppendKey(result, key);
    return result;
}

const json::object_t& JSONReader::object() const {
    // Checked first so that a mismatch carries the coding path; get_ref would throw nlohmann's own
    // type error instead.
    if (!value_->is_object()) fail("expected an object");
    return value_->get_ref<const json::object_t&>();
}

bool JSONReader::contains(std::string_view key) const {
    const auto& members = object();
    const auto it = members.find(key);
    return it != members.end() && !it->second.is_null();
}

JSONReader JSONReader::at(std::string_view key) const {
    const auto& members = object();
    const auto it = members.find(key);
    // A missing key has no node to search for, so the error's path is built from this reader's
    // path and the key.
    if (it == members.end() || it->second.is_null()) throw JSONDecodingError(childPath(key), "missing");
    return JSONReader(it->second, *this);
}

std::optional<JSONReader> JSONReader::find(std::string_view key) const {
    const auto& members = object();
    const auto it = members.find(key);
    if (it == members.end() || it->second.is_null()) return std::nullopt;
    return JSONReader(it->second, *this);
}

// Members come in the order of the object's map. Null ones are included, unlike in find().
std::vector<std::pair<std::string, JSONReader>> JSONReader::members() const {
    std::vector<std::pair<std::string, JSONReader>> result;
    const auto& items = object();
    result.reserve(items.size());
    for (const auto& [key, value] : items) result.emplace_back(key, JSONReader(value, *this));
    return result;
}

const json::array_t& JSONReader::array() const {
    if (!value_->is_array()) fail("expected an array");
    return value_->get_ref<const json::array_t&>();
}

std::vector<JSONReader> JSONReader::elements() const {
    const auto& items = array();
    std::vector<JSONReader> result;
    result.reserve(items.size());
    for (const auto& item : items) result.push_back(JSONReader(item, *this));
    return result;
}

// Picks the one case name present in the object. Keys outside `caseNames` are ignored, and a null
// value still counts as present, unlike in at(). None or two matches fail, so `found` is set
// whenever the check is passed.
std::pair<std::string, JSONReader> JSONReader::oneKey(std::initializer_list<std::string_view> caseNames) const {
    const auto& members = object();
    const json* found = nullptr;
    std::string foundName;
    int count = 0;
    for (const auto name : caseNames) {
        const auto it = members.find(name);
        if (it == members.end()) continue;
        ++count;
        found = &it->second;
        foundName = name;
    }
    if (count != 1) fail("Invalid number of keys found, expected one.");
    return {foundName, JSONReader(*found, *this)};
}

void fromJSON(const JSONReader& reader, bool& out) {
    if (!reader.value().is_boolean()) reader.fail("expected a boolean");
    out = reader.value().get<bool>();
}

void fromJSON(const JSONReader& reader, std::string& out) {
    if (!reader.value().is_string()) reader.fail("expected a string");
    out = reader.value().get_ref<const std::string&>();
}

// Integers are numbers too: 3 reads as 3.0, and one beyond 2^53 may be rounded to the nearest
// double.
void fromJSON(const JSONReader& reader, double& out) {
    if (!reader.value().is_number()) reader.fail("expected a number");
    out = reader.value().get<double>();
}

void fromJSON(const JSONReader& reader, float& out) {
    double value = 0;
    fromJSON(reader, value);
    // Tested before the cast, as converting a finite double beyond float's range is undefined:
    // 1e39 fails here. Infinities and NaN go through to the cast.
    if (std::isfinite(value) && std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max()))
        reader.fail("number does not fit a 32-bit float");
    out = static_cast<float>(value);
}

void fromJSON(const JSONReader& reader, Date& out) {
    if (!reader.value().is_string()) reader.fail("expected an ISO 8601 date string");
    const auto date = ISO8601::parse(reader.value().get_ref<const std::string&>());
    if (!date) reader.fail("expected date string to be ISO8601-formatted");
    out = *date;
}

void fromJSON(const JSONReader& reader, json& out) { out = reader.value(); }

// Reads a whole number within [min, max] and sets both outputs to the same 64 bits, one signed and
// one unsigned; when it fails, neither is touched. With min -128 and max 127, 200 and -129 fail as
// out of range.
void readInteger(const JSONReader& reader, std::int64_t min, std::uint64_t max, std::int64_t& signedOut,
                 std::uint64_t& unsignedOut) {
    const json& value = reader.value();
    const auto outOfRange = [&] { reader.fail("number " + value.dump() + " does not fit the field"); };
    // Must come before the is_number_integer test, which is true for unsigned values as well.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > max) outOfRange();
        signedOut = static_cast<std::int64_t>(u);
        unsignedOut = u;
    } else if (value.is_number_integer()) {
        const auto s = value.get<std::int64_t>();
        // The s > 0 test keeps negatives out of the unsigned comparison, where -1 would turn into
        // 2^64 - 1 and exceed a smaller max.
        if (s < min || (s > 0 && static_cast<std::uint64_t>(s) > max)) outOfRange();
        signedOut = s;
        unsignedOut = static_cast<std::uint64_t>(s);
    } else if (value.is_number_float()) {
        // 3.0 and 1e3 are whole numbers and read; 1.5 does not.
        const double d = value.get<double>();
        // The finite test is needed because trunc leaves infinity unchanged.
        if (!std::isfinite(d) || std::trunc(d) != d) reader.fail("expected a whole number");
        // The limits are 2^64 and -2^63, both exact as doubles. Beyond them the casts below would
        // be undefined; -2^63 itself still fits.
        if (d >= 18446744073709551616.0 || d < -9223372036854775808.0) outOfRange();
        // From 2^63 up a value no longer fits std::int64_t, so it is converted as unsigned.
        if (d >= 9223372036854775808.0) {
            const auto u = static_cast<std::uint64_t>(d);
            if (u > max) outOfRange();
            signedOut = static_cast<std::int64_t>(u);
            unsignedOut = u;
        } else {
            const auto s = static_cast<std::int64_t>(d);
            if (s < min || (s > 0 && static_cast<std::uint64_t>(s) > max)) outOfRange();
            signedOut = s;
            unsignedOut = static_cast<std::uint64_t>(s);
        }
    } else {
        reader.fail("expected a whole number");
    }
}

std::string readString(const JSONReader& reader) { return reader.decode<std::string>(); }

// Does not return, since fail() throws; the [[noreturn]] declaration depends on that.
void failInvalidString(const JSONReader& reader, const std::string& raw) {
    reader.fail("cannot initialize from invalid string value \"" + raw + "\"");
}

void writeString(json& j, std::string_view text) { j = std::string(text); }

}  // namespace auren
