/*
 * Prepares and runs the render of a text with a natural voice. step() gets the renderer and the
 * voice's settings up front, lays the command line's overrides over them, and returns a callable
 * that launches the render as a task, waits for it and can print a line of statistics. The
 * callable blocks its caller, and a stop request reaches the task through a callback.
 */
#include "AurenCLI/Commands/Say/SayNaturalRoute.hpp"

#include <cstdio>
#include <memory>
#include <system_error>
#include <utility>

#include "AurenCLI/Entry/CommandPath.hpp"
#include "AurenCLI/Voices/NaturalVoicesCLI.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Concurrency/SerialQueue.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenSynthesis/NaturalRendering/NaturalSpeechRenderer.hpp"

namespace auren::SayNaturalRoute {

std::filesystem::path checkedScratch(const std::string& value) {
    const std::filesystem::path path = commandPath(value);
    std::error_code error;
    // The error_code form reports a path that cannot be examined as no folder, so it gets the same
    // refusal instead of a filesystem exception.
    if (value.empty() || !std::filesystem::is_directory(path, error)) {
        throw AurenError::invalidInput("--scratch-directory must be an existing folder: " + value);
    }
    return path;
}

std::optional<NaturalRenderSettings> overridden(std::optional<NaturalRenderSettings> settings,
                                                const Overrides& overrides) {
    // A voice without settings stays without them, whatever overrides were given.
    if (!settings) return settings;
    if (overrides.fallbackVoice) {
        // An option given with an empty value clears the stored fallback voice, while an option
        // not given leaves it as it is.
        if (overrides.fallbackVoice->empty()) {
            settings->fallbackVoice.reset();
        } else {
            settings->fallbackVoice = *overrides.fallbackVoice;
        }
    }
    // Any value but "on" switches this off; Say::validate() has let through only "on" and "off".
    if (overrides.check) settings->checked = *overrides.check == "on";
    if (overrides.spokenForm) settings->spokenForm = *overrides.spokenForm == "on";
    return settings;
}

bool printsStats(const Environment& environment) {
    const auto found = environment.find("AUREN_NATURAL_STATS");
    // Only the exact value "1" counts; "true" or "yes" does not.
    return found != environment.end() && found->second == "1";
}

std::string statsLine(const NaturalSpeechStats& stats) {
    char line[512];
    // snprintf cuts a longer line at 511 characters and still terminates it.
    std::snprintf(line, sizeof line,
                  "Natural voice: %lld paragraphs, %.2f s of audio, %.2f s speaking, %.2f s checking, %lld "
                  "re-rendered, %lld read by a system voice, %lld kept after failing",
                  static_cast<long long>(stats.paragraphs), stats.audioSeconds, stats.synthesisSeconds,
                  stats.checkSeconds, static_cast<long long>(stats.rerenders),
                  static_cast<long long>(stats.fallbacks), static_cast<long long>(stats.keptNatural));
    return line;
}

Step step(const Request& request) {
    NaturalVoicesCLI& natural = *request.natural;
    std::shared_ptr<NaturalSpeechRenderer> renderer =
        natural.renderer(true, request.scratch, natural.installedPacks());
    // Settings are read and overridden once, when the step is made, not when it runs.
    const std::optional<NaturalRenderSettings> settings =
        overridden(renderer->settings(request.voiceIdentifier), request.overrides);
    // The request is copied into the callable, but its environment is a pointer and must still be
    // valid when the step runs. Sharing the renderer keeps it alive for as long as a copy of the
    // callable exists.
    return [renderer, settings, request](const std::filesystem::path& output, std::stop_token stop) {
        const SystemEnv& env = *request.env;
        // The render's steps run on a queue of this call, its blocking work
        // on the environment's pool; the queue goes once the render ended.
        const auto queue = std::make_shared<SerialQueue>("ca.tavaro.auren.say", &env.workers());
        const LaunchedTask<RenderedAudio> running = launch(
            queue, renderer->render(NaturalRenderRequest{request.text, request.voiceIdentifier, request.rate,
                                                         settings, output}));
        // If the stop was requested before this line, the callback runs at once in the
        // constructor, so a stop that comes early still cancels the task.
        const std::stop_callback cancelling(stop, [running] { running.cancel(); });
        RenderedAudio rendered = running.get();
        // Read after get(), so the numbers belong to the finished render.
        if (request.stats && request.err) request.err(statsLine(renderer->lastStats()));
        return rendered;
    };
}

}  // namespace auren::SayNaturalRoute
