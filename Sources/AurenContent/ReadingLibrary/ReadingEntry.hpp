#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "AurenContent/ReadingLibrary/ReadingSource.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenSynthesis/Publishing/PublishedFileIdentity.hpp"

namespace auren {

// One reading of the Reading list: what is read, with which voice and
// speed, where its audio book goes, how far it has got, how it ended, and
// the evidence that the audio file on disk is the one it made. `id` and
// `created` never change once the entry is made.
struct ReadingEntry {
    enum class State { queued, rendering, done, failed, stopped };

    UUID id;
    // Kept to the microsecond, as the list stores it.
    Date created;
    ReadingSource source;
    std::string title;
    std::optional<std::string> requestedVoice;
    std::optional<std::string> voiceIdentifier;
    std::optional<std::string> voiceName;
    double speed = 1.0;
    std::optional<std::string> output;
    std::optional<std::string> folder;
    std::optional<bool> folderIsDefault;
    std::optional<std::string> cache;
    State state = State::queued;
    std::optional<std::string> message;
    std::optional<std::int64_t> part;
    std::optional<std::int64_t> parts;
    std::optional<double> duration;
    std::optional<std::int64_t> chapters;
    bool resumeOnLaunch = false;
    std::optional<bool> deletePending;
    std::optional<std::string> outputSHA256;
    std::optional<ExclusivePublisher::FileIdentity> outputIdentity;
    std::optional<std::string> outputAside;

    // A new reading: titled by the source's label, queued, not resumed at
    // launch, every other optional field absent.
    static ReadingEntry make(const UUID& id, Date created, ReadingSource source,
                             std::optional<std::string> requestedVoice, double speed);

    // Queued or rendering.
    bool isActive() const noexcept { return state == State::queued || state == State::rendering; }

    // The absolute path of `output` ("~" expanded, a relative path put under
    // the current folder, spelling kept); none without an output.
    std::optional<std::string> outputURL() const;

    // "queued", "rendering", "done", "failed", "stopped"; none for any other text.
    static std::optional<State> stateNamed(std::string_view text);
    static std::string_view stateName(State state);

    bool operator==(const ReadingEntry&) const = default;
};

// Dates of the Reading list's files: seconds since 2001-01-01 UTC as a JSON
// number; fractions are read to the microsecond.
namespace ReadingDate {
inline constexpr std::int64_t unixSecondsAt2001 = 978'307'200;
double encoded(Date date);
Date decoded(double seconds);
}  // namespace ReadingDate

// Every field under its own name, optional ones only when present.
void to_json(nlohmann::json& j, const ReadingEntry& value);
void fromJSON(const JSONReader& reader, ReadingEntry& value);
void to_json(nlohmann::json& j, ReadingEntry::State value);
void fromJSON(const JSONReader& reader, ReadingEntry::State& value);

}  // namespace auren
