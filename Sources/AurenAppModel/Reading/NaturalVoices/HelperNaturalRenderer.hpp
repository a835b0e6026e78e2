#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "AurenAppModel/Reading/NaturalVoices/NaturalVoiceHelperChild.hpp"
#include "AurenAppModel/Reading/NaturalVoices/NaturalVoiceHelperGate.hpp"
#include "AurenAppModel/Reading/NaturalVoices/NaturalVoiceHelpers.hpp"
#include "AurenContent/ReadingPipeline/ReadingAudioRenderer.hpp"
#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenPocket/Voices/NaturalVoice.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalRenderSettings.hpp"

namespace auren {

class MaintenanceLauncher;

// The app's renderer of natural voices: the app never loads their models.
// Each render writes its text into a private scratch folder
// ("auren-natural-<UUID>", 0700, in the per-user temporary folder), runs
// the tool's `say` in its helper mode through the maintenance launcher, one
// helper at a time in the whole app (the shared gate), waits for it and
// hands back the output's length. A cancelled render stops its helper with
// SIGTERM, and with SIGKILL `killAfter` later if it still runs; the helper
// also watches the app's pid and ends with it. Every way out removes the
// scratch folder (without waiting) and releases the gate. Used on the main
// executor, the launcher's.
class HelperNaturalRenderer final : public ReadingAudioRenderer {
public:
    struct Request {
        // Required: runs the tool.
        std::shared_ptr<MaintenanceLauncher> launcher;
        // The packs installed now; none: those found under the models root.
        std::function<std::set<NaturalVoicePack>()> installedPacks{};
        std::shared_ptr<NaturalVoiceHelperGate> gate = NaturalVoiceHelperGate::shared();
        // The registry of running helpers; none: the app's.
        NaturalVoiceHelpers* helpers = nullptr;
        std::chrono::milliseconds killAfter{5000};
        // The clock of the delayed kill; none: the render's worker pool's.
        std::shared_ptr<TaskTimer> timer{};
        // The best installed system voice for "en" or "fr"; none: the
        // system voices' own choice.
        std::function<std::optional<std::string>(std::string_view language)> bestSystemVoice{};
        // Told of every signal sent to a helper (tests).
        NaturalVoiceHelperChild::SignalSent signalSent{};
        // AUREN_NATURAL_CHECK and the temporary folder.
        Environment environment = processEnvironment();
        // Copied: it need only last the call.
        std::reference_wrapper<const SystemEnv> env;
        // The owner written into the scratch folder and passed as
        // --parent-pid.
        pid_t appPID = ::getpid();
    };

    // The form every caller uses: the rest as the app has it.
    HelperNaturalRenderer(std::shared_ptr<MaintenanceLauncher> launcher, const SystemEnv& env);
    explicit HelperNaturalRenderer(Request request);

    // Throws AurenError::unavailable unless the identifier names a catalogue
    // natural voice whose pack is installed.
    void checkVoice(std::string_view identifier) override;
    // The settings a new reading with this voice keeps; none for an
    // identifier that is not a catalogue natural voice.
    std::optional<Settings> renderSettings(std::string_view identifier) const override;
    // Without saved settings the tool's own defaults apply.
    Task<RenderedAudio> render(ReadingAudioRequest request) override;
    Task<RenderedAudio> render(ReadingAudioRequest request, std::optional<Settings> savedSettings) override;

    // The settings a new reading made with `voice` keeps now: the best system
    // voice of its pack's language as the fallback, the hear-back check on
    // unless AUREN_NATURAL_CHECK is exactly "0", the spoken form on.
    NaturalRenderSettings currentSettings(const NaturalVoice& voice) const;

    // The helper's arguments (what the tool's `say` takes in helper mode).
    struct Arguments {
        std::string voice;
        std::filesystem::path folder;
        std::filesystem::path output;
        pid_t parent = 0;
        std::optional<Settings> savedSettings;
        std::optional<float> rate;
    };
    static std::vector<std::string> arguments(const Arguments& request);
    // The shortest text that reads back as the same float, with ".0" on a
    // whole number: "1.0", "0.8".
    static std::string rateText(float rate);

private:
    struct Config;
    static Task<RenderedAudio> renderIn(std::shared_ptr<const Config> config, ReadingAudioRequest request,
                                        std::optional<Settings> savedSettings);
    static void check(const Config& config, std::string_view identifier);

    std::shared_ptr<const Config> config_;
};

}  // namespace auren
