#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "Support/TestEnv.hpp"

namespace auren::apptests {

// The engine of a saved meeting's current transcript ("live" for the live
// recognizer's, "whisper:tiny" for a final transcript of Whisper tiny); none
// while it has no readable one.
inline std::optional<std::string> currentEngine(const std::filesystem::path& folder) {
    try {
        const std::optional<Transcript> current = SessionFiles::currentTranscript(folder, testsupport::testEnv());
        return current ? current->engine.value_or("live") : std::optional<std::string>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace auren::apptests
