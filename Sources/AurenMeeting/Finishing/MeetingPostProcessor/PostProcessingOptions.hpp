#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Recorder/StopReason.hpp"
#include "AurenCore/Speakers/SpeakerCountHint.hpp"

namespace auren {

class EchoDelayWindowCache;

// How one post-processing run is to go. Every caller starts from the
// defaults (an import keeps them all) and sets what its command asks for.
struct PostProcessingOptions {
    std::optional<SpeakerCountHint> speakers;  // speaker count asked for
    bool force = false;                        // redo work that would be kept, relabel over edited labels
    bool keepDerived = false;                  // keep the renders in derived/
    std::optional<bool> othersInRoom;          // overrides the meeting's own setting
    // Diarization engine settings added where the engine's configuration lacks the key.
    std::map<std::string, std::string> engineOverrides;
    bool forceVoiceData = false;  // write voice data when a new speaker run is published
    // Why the recording stopped; diskLow skips rendering and the echo analysis.
    std::optional<StopReason> stopReason;
    // Languages to transcribe the meeting in again, and of the screen text.
    std::optional<std::vector<std::string>> languages;
    bool keepTranscript = false;      // keep the transcript unchanged
    bool reconcileLiveHints = false;  // apply live text corrections even when keeping the transcript
    bool fixWords = false;            // the word fixes were asked for
    bool deepTranscribe = false;      // make the final transcript with the deep transcriber
    bool deepAnyLanguage = false;     // the deep transcriber may answer in any language
    // The echo check's windows searched while the meeting recorded (in this
    // process); none: the check searches them all.
    std::shared_ptr<const EchoDelayWindowCache> echoWindows{};

    bool operator==(const PostProcessingOptions&) const = default;
};

}  // namespace auren
