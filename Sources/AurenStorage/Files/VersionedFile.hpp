#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Files/SchemaVersion.hpp"

namespace auren {

// One schema-versioned JSON file: its name as messages show it, the newest
// version this build reads, its size cap and how damage is reported.
template <class Value>
struct VersionedFile {
    std::string name;
    std::int64_t current = 1;
    std::int64_t maxBytes = 0;
    SchemaVersion::DamageMessage damage = SchemaVersion::DamageMessage::detailed;

    VersionedFile(std::string name, std::int64_t current, std::int64_t maxBytes, SchemaVersion::DamageMessage damage)
        : name(std::move(name)), current(current), maxBytes(maxBytes), damage(damage) {}

    // The file's record; nothing when it does not exist.
    std::optional<Value> read(const std::filesystem::path& url, const SystemEnv& env) const {
        auto bytes = AtomicFile::readIfPresent(url, maxBytes, env);
        if (!bytes) return std::nullopt;
        return decode(*bytes);
    }

    // Version check, decode, then the record's own validation.
    Value decode(std::string_view data) const {
        Value value = SchemaVersion::decode<Value>(data, current, name, damage);
        validateDecoded(value, name);
        return value;
    }
};

}  // namespace auren
