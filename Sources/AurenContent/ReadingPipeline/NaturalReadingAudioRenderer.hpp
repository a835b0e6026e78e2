#pragma once

#include <memory>

#include "AurenContent/ReadingPipeline/ReadingAudioRenderer.hpp"
#include "AurenSynthesis/NaturalRendering/NaturalSpeechRenderer.hpp"

namespace auren {

// The natural voices' renderer as a reading's renderer: its render with
// the given settings (none: its current defaults), its voice check (a known
// natural voice whose pack is installed) and its current settings for a
// voice in their key/value form. Saved settings are read back by
// NaturalRenderSettings::fromValues.
class NaturalReadingAudioRenderer final : public ReadingAudioRenderer {
public:
    explicit NaturalReadingAudioRenderer(std::shared_ptr<NaturalSpeechRenderer> renderer);

    Task<RenderedAudio> render(ReadingAudioRequest request) override;
    void checkVoice(std::string_view identifier) override;
    std::optional<Settings> renderSettings(std::string_view identifier) const override;
    Task<RenderedAudio> render(ReadingAudioRequest request, std::optional<Settings> savedSettings) override;

private:
    const std::shared_ptr<NaturalSpeechRenderer> renderer_;
};

}  // namespace auren
