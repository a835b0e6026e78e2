#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONDecodingError.hpp"
#include "AurenCore/JSON/JSONStreamReader.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"

namespace auren {

// A record that checks its own content after decoding declares
//   void validate(const std::string& file) const;
// Records without one have nothing to check.
template <class T>
concept ValidatedDecodable = requires(const T& value, const std::string& file) { value.validate(file); };

template <class T>
void validateDecoded(const T& value, const std::string& file) {
    if constexpr (ValidatedDecodable<T>) value.validate(file);
}

// The one place that decides whether this build may read a stored file by
// its integer "schemaVersion".
namespace SchemaVersion {

// How a file that does not decode is reported: with the place of the fault
// ("<name> is damaged or was not written by Murmel (chunks.2: ...).") or plainly.
enum class DamageMessage { detailed, plain };

// Accepts 1 <= version <= current; a newer file is `unavailable` ("<file> was
// written by a newer version of Murmel; update Murmel to read it."), zero or
// below `invalidInput` ("<file> has an unsupported schema version <n>.").
void check(std::int64_t version, std::int64_t current, const std::string& file);

// The version the data declares, when it is a JSON object with an integer
// "schemaVersion"; nothing otherwise (the full decode alone then decides).
std::optional<std::int64_t> probe(std::string_view data);
// The same of a parsed document.
std::optional<std::int64_t> versionOf(const nlohmann::json& document);

// "<name> is damaged or was not written by Murmel", with the place of the
// fault when `damage` is detailed and the fault is a decoding error.
AurenError damaged(const std::string& name, DamageMessage damage, const JSONDecodingError* error);

// Checks the declared version first, then decodes `T` from the same parse
// of the tree.
template <class T>
T decodeTree(std::string_view data, std::int64_t current, const std::string& name, DamageMessage damage) {
    nlohmann::json document;
    try {
        document = AurenJSON::parse(data);
    } catch (const JSONDecodingError& error) {
        throw damaged(name, damage, &error);
    }
    if (const auto version = versionOf(document)) check(*version, current, name);
    try {
        return JSONReader(document).decode<T>();
    } catch (const JSONDecodingError& error) {
        throw damaged(name, damage, &error);
    } catch (const std::exception&) {
        throw damaged(name, damage, nullptr);
    }
}

// A record read from the parser's events whose top-level "schemaVersion" is
// its member `schemaVersion`.
template <class T>
concept StreamDecodable = JSONStreamReadable<T> && requires(const T& value) {
    { value.schemaVersion } -> std::convertible_to<std::int64_t>;
};

// What decodeTree gives: the same record, or the same refusal. A record that
// reads from the parser's events is read that way first, with no tree; what
// that declines is read again through the tree, which words the refusal.
template <class T>
T decode(std::string_view data, std::int64_t current, const std::string& name, DamageMessage damage) {
    if constexpr (StreamDecodable<T>) {
        if (std::optional<T> value = JSONStreamReader::decode<T>(data)) {
            // The text parsed and its version is an integer: the tree's check sees the same.
            check(value->schemaVersion, current, name);
            return std::move(*value);
        }
    }
    return decodeTree<T>(data, current, name, damage);
}

}  // namespace SchemaVersion

}  // namespace auren
