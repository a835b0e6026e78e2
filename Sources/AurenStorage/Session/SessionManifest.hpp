#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AurenCore/Session/AudioSource.hpp"
#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Transcript/SpeechBackend.hpp"
#include "AurenStorage/Session/AudioChunkRecord.hpp"

namespace auren {

// What a session is and which audio chunks it has (manifest.json). Written
// only whole, by the session's one writer; read through
// SessionArchive::readManifest, which checks it.
struct SessionManifest {
    std::int64_t schemaVersion = 1;  // only 1 is read
    std::string id;                  // the folder's name without ".auren"
    std::string name;
    Date createdAt{};
    AudioSource source = AudioSource::microphone;
    std::string locale;
    SpeechBackend backend = SpeechBackend::speech;
    std::string status;              // an ArchiveStatus string
    std::vector<AudioChunkRecord> chunks{};  // in the order of registration

    // Seconds of audio the chunks cover, per track, the longest track
    // winning; 0 without chunks. (SessionDeletionSeconds.cpp)
    double savedSeconds() const;
    // Seconds of `track`'s audio at or after `from` (seconds from the
    // session start), overlapping chunks counted once.
    double audioSeconds(const std::string& track, double from) const;

    bool operator==(const SessionManifest&) const = default;
};

void to_json(nlohmann::json& j, const SessionManifest& value);
void writeJSON(JSONWriter& writer, const SessionManifest& value);
void fromJSON(const JSONReader& reader, SessionManifest& value);
void readJSONMembers(JSONMembers& members, SessionManifest& value);

}  // namespace auren
