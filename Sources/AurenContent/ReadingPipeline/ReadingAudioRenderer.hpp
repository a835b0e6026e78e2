#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "AurenCore/Concurrency/Task.hpp"
#include "AurenSynthesis/Speech/RenderedAudio.hpp"

namespace auren {

// One part of a reading to speak into an audio file.
struct ReadingAudioRequest {
    std::string text;
    // None: the system's default voice.
    std::optional<std::string> voiceIdentifier{};
    // On the system voices' scale; none: the voice's own rate.
    std::optional<float> rate{};
    // The new audio file.
    std::filesystem::path destination;

    bool operator==(const ReadingAudioRequest&) const = default;
};

// The one renderer a reading speaks its parts through. Its calls are made
// on the reading's executor; a render may suspend while the engine works.
// Render settings are opaque to the reading: it records those of a new
// reading and hands them back to every render of it, so that a resumed
// reading is spoken as it began.
class ReadingAudioRenderer {
public:
    using Settings = std::map<std::string, std::string>;

    virtual ~ReadingAudioRenderer() = default;

    // Speaks the text into the destination file.
    virtual Task<RenderedAudio> render(ReadingAudioRequest request) = 0;

    // Throws the renderer's error when the voice cannot be used. By default
    // every voice passes.
    virtual void checkVoice(std::string_view identifier);

    // The settings a render with this voice would use now. By default none.
    virtual std::optional<Settings> renderSettings(std::string_view identifier) const;

    // As render(request), with the settings recorded when the reading began
    // instead of the current defaults. By default the settings are ignored.
    virtual Task<RenderedAudio> render(ReadingAudioRequest request, std::optional<Settings> savedSettings);
};

}  // namespace auren
