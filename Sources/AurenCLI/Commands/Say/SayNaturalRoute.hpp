#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenSynthesis/NaturalRendering/NaturalSpeechStats.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalRenderSettings.hpp"
#include "AurenSynthesis/Speech/RenderedAudio.hpp"

namespace auren {

class NaturalVoicesCLI;

// What `say` adds around the natural-voice renderer: the scratch folder
// checked, the renderer's settings for the voice with the app's overrides,
// the render run to its end on a queue of its own (a stop cancels it), and
// the statistics line.
namespace SayNaturalRoute {

// The hidden options that change the renderer's settings for the voice.
struct Overrides {
    // Empty: no fallback kept, the best system voice of the moment is used.
    std::optional<std::string> fallbackVoice;
    // "on" or "off".
    std::optional<std::string> check;
    std::optional<std::string> spokenForm;
};

// `value` with a leading tilde expanded, made absolute and standardized
// (links kept), when it names an existing folder (a link to one counts);
// else AurenError::invalidInput "--scratch-directory must be an existing
// folder: <value as typed>".
std::filesystem::path checkedScratch(const std::string& value);

// The settings with each given override applied in turn; none stays none
// (the overrides are then ignored).
std::optional<NaturalRenderSettings> overridden(std::optional<NaturalRenderSettings> settings,
                                                const Overrides& overrides);

// Whether AUREN_NATURAL_STATS is exactly "1".
bool printsStats(const Environment& environment);

// "Natural voice: <n> paragraphs, <a> s of audio, <s> s speaking, <c> s
// checking, <r> re-rendered, <f> read by a system voice, <k> kept after
// failing", the seconds with two decimals.
std::string statsLine(const NaturalSpeechStats& stats);

struct Request {
    NaturalVoicesCLI* natural = nullptr;
    std::string text;
    std::string voiceIdentifier;
    std::optional<float> rate;
    // None: the private temporary folder.
    std::optional<std::filesystem::path> scratch;
    Overrides overrides;
    // Whether the statistics line follows a render that succeeded.
    bool stats = false;
    std::function<void(const std::string&)> err;
    const SystemEnv* env = nullptr;
};

using Step = std::function<RenderedAudio(const std::filesystem::path& output, std::stop_token stop)>;

// The natural render step: a renderer of the installed packs (its events on
// standard error), the settings for the voice with the overrides, and a
// step that renders into the output it is given.
Step step(const Request& request);

}  // namespace SayNaturalRoute

}  // namespace auren
