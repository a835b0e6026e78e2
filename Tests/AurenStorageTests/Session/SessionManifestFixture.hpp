#pragma once

// A manifest as a recorder writes it, for the manifest and archive rule tests.

#include <string>
#include <utility>

#include "AurenCore/Base/Date.hpp"
#include "AurenStorage/Session/AudioChunkRecord.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"

namespace auren::testsupport::manifests {

inline const std::string sessionID = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";

inline AudioChunkRecord chunk(std::string id, std::string path) {
    return {std::move(id), "mic", std::move(path), 0, 30, 48000, 1, 1'440'000, std::nullopt};
}

inline SessionManifest manifest(const std::string& id = sessionID) {
    return {1, id, "Standup", dateFromUnixSeconds(1'700'000'000), AudioSource::microphoneAndSystem, "en-US",
            SpeechBackend::speech, "recording", {chunk("c1", "audio/mic/000001.caf")}};
}

}  // namespace auren::testsupport::manifests
