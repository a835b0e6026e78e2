#pragma once

#include <memory>

#include "AurenContent/ReadingPipeline/ReadingAudioRenderer.hpp"

namespace auren {

// A renderer over a system-voice renderer and a natural-voice renderer that
// sends each call to one of them by its voice identifier: one beginning
// "pocket:" (case-sensitive, not looked up) to `natural`, any other and a
// render without a voice to `system`. Arguments, results and failures pass
// unchanged; there is no fallback from one to the other.
class RoutingSpeechRenderer final : public ReadingAudioRenderer {
public:
    // Owns both; neither may be null.
    RoutingSpeechRenderer(std::shared_ptr<ReadingAudioRenderer> system, std::shared_ptr<ReadingAudioRenderer> natural);

    Task<RenderedAudio> render(ReadingAudioRequest request) override;
    void checkVoice(std::string_view identifier) override;
    std::optional<Settings> renderSettings(std::string_view identifier) const override;
    Task<RenderedAudio> render(ReadingAudioRequest request, std::optional<Settings> savedSettings) override;

private:
    ReadingAudioRenderer& chosen(const std::optional<std::string>& identifier) const;

    const std::shared_ptr<ReadingAudioRenderer> system_;
    const std::shared_ptr<ReadingAudioRenderer> natural_;
};

}  // namespace auren
