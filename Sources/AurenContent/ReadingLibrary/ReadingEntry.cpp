/*
 * Builds reading entries and converts them to and from JSON. One table, readingEntryFields, drives
 * both directions, so a field is written and read under the same name. The creation date is
 * rounded to the microsecond when the entry is made, which lets the date read back compare equal
 * to the one saved.
 */
#include "AurenContent/ReadingLibrary/ReadingEntry.hpp"

#include <array>
#include <chrono>
#include <cmath>

#include <nlohmann/json.hpp>

#include "AurenContent/ReadingPaths/RawFilePath.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenCore/JSON/JSONReader.hpp"

namespace auren {

namespace {

// Indexed by the value of State, so the order must follow the enum. The JSON holds these texts
// too: an entry stored under a name that is changed here no longer reads.
constexpr std::array<std::string_view, 5> readingStateNames = {"queued", "rendering", "done", "failed", "stopped"};

Date entryMicroseconds(Date date) {
    return std::chrono::round<std::chrono::microseconds>(date);
}

}  // namespace

namespace ReadingDate {

double encoded(Date date) {
    const auto micro = std::chrono::round<std::chrono::microseconds>(date).time_since_epoch().count() -
                       unixSecondsAt2001 * 1'000'000;
    return static_cast<double>(micro) / 1e6;
}

Date decoded(double seconds) {
    // Rounds because the product may fall just beside a whole number; cutting 1499999.9999 off
    // would lose a microsecond, rounding gives 1500000.
    const double micro = std::round(seconds * 1e6);
    return Date{std::chrono::microseconds{static_cast<std::int64_t>(micro)} +
                std::chrono::seconds{unixSecondsAt2001}};
}

}  // namespace ReadingDate

ReadingEntry ReadingEntry::make(const UUID& id, Date created, ReadingSource source,
                                std::optional<std::string> requestedVoice, double speed) {
    ReadingEntry entry;
    entry.id = id;
    entry.created = entryMicroseconds(created);
    // The label has to be taken before the next line moves the source away.
    entry.title = source.label();
    entry.source = std::move(source);
    entry.requestedVoice = std::move(requestedVoice);
    entry.speed = speed;
    return entry;
}

std::optional<std::string> ReadingEntry::outputURL() const {
    if (!output) return std::nullopt;
    return RawFilePath::url(*output);
}

// The match is exact, case included: "Done" gives none.
std::optional<ReadingEntry::State> ReadingEntry::stateNamed(std::string_view text) {
    for (std::size_t i = 0; i < readingStateNames.size(); ++i)
        if (readingStateNames[i] == text) return static_cast<State>(i);
    return std::nullopt;
}

// A value outside the enum makes at() throw std::out_of_range instead of reading past the array.
std::string_view ReadingEntry::stateName(State state) { return readingStateNames.at(static_cast<std::size_t>(state)); }

void to_json(nlohmann::json& j, ReadingEntry::State value) { j = std::string(ReadingEntry::stateName(value)); }

void fromJSON(const JSONReader& reader, ReadingEntry::State& value) {
    const auto state = ReadingEntry::stateNamed(reader.decode<std::string>());
    // An unknown text fails the read; it does not fall back to queued.
    if (!state) reader.fail("not a reading state");
    value = *state;
}

// The identifier as its upper-case text, the creation date as seconds since
// 2001 (ReadingDate).
constexpr auto readingEntryFields = std::tuple_cat(
    std::tuple{JSONFields::coded(
                   "id", &ReadingEntry::id, [](const UUID& id) { return nlohmann::json(id.uuidString()); },
                   [](const JSONReader& id) {
                       const auto parsed = UUID::parse(id.decode<std::string>());
                       if (!parsed) id.fail("not a UUID");
                       return *parsed;
                   }),
               JSONFields::coded(
                   "created", &ReadingEntry::created,
                   [](Date created) { return nlohmann::json(ReadingDate::encoded(created)); },
                   [](const JSONReader& created) { return ReadingDate::decoded(created.decode<double>()); })},
    AUREN_JSON_FIELDS(ReadingEntry, source, title, requestedVoice, voiceIdentifier, voiceName, speed, output, folder,
                      folderIsDefault, cache, state, message, part, parts, duration, chapters, resumeOnLaunch,
                      deletePending, outputSHA256, outputIdentity, outputAside));

void to_json(nlohmann::json& j, const ReadingEntry& value) { JSONFields::encode(j, value, readingEntryFields); }

void fromJSON(const JSONReader& reader, ReadingEntry& value) {
    // Decoding fills a fresh entry, so a failed read leaves the caller's value as it was, and
    // nothing it held before mixes with what was read.
    ReadingEntry entry;
    JSONFields::decode(reader, entry, readingEntryFields);
    value = std::move(entry);
}

}  // namespace auren
