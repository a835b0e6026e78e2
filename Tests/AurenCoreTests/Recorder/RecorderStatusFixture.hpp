#pragma once

// The smallest status a recorder writes, and copies of it with one value
// changed, for the status and phase tests.

#include <nlohmann/json.hpp>

namespace auren::testsupport::recorder {

inline const char* const minimalStatus = R"({
  "bytesWritten": 0,
  "elapsedSeconds": 0.0,
  "handledRequests": [],
  "markers": 0,
  "name": "Weekly sync",
  "phase": "recording",
  "pid": 4242,
  "recordedSeconds": 0.0,
  "schemaVersion": 1,
  "sequence": 0,
  "sessionID": "0A1B2C3D-0000-4000-8000-00000000000A",
  "source": "mic",
  "startedAt": "2024-03-05T14:00:00Z",
  "tracks": [
    {
      "stalled": false,
      "track": "mic",
      "transcription": "live"
    }
  ],
  "updatedAt": "2024-03-05T14:00:00Z",
  "warnings": []
})";

inline nlohmann::json withChange(const char* pointer, const nlohmann::json& value) {
    auto document = nlohmann::json::parse(minimalStatus);
    const nlohmann::json::json_pointer at(pointer);
    if (value.is_discarded()) {
        document[at.parent_pointer()].erase(at.back());
    } else {
        document[at] = value;
    }
    return document;
}

}  // namespace auren::testsupport::recorder
