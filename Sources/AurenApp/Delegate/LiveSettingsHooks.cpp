#include <chrono>
#include <memory>
#include <optional>

#include "AurenApp/Delegate/SettingsHooks.hpp"
#include "AurenAppModel/Settings/SettingsTexts.hpp"
#include "AurenAudio/Capture/PulseConnection.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenDesktop/Permissions/DisplayPermissions.hpp"
#include "AurenDictation/OnDevice/OnDeviceFix.hpp"

namespace auren {

namespace {

// The sound server's default output has a monitor source to record.
bool liveDefaultOutputHasMonitor() {
    try {
        PulseConnection connection("Murmel system audio check", "auren.systemaudio");
        const PulseServerInfo server = connection.serverInfo();
        for (const PulseSinkInfo& sink : connection.sinks()) {
            if (sink.name == server.defaultSinkName) return !sink.monitorSourceName.empty();
        }
    } catch (const std::exception&) {
    }
    return false;
}

// One answer kept for a few seconds: Settings asks once a second.
struct LiveProbeCache {
    std::optional<BootClock::time_point> checkedAt;
    bool answer = false;
};

}  // namespace

SettingsHooks SettingsHooks::live(const SystemEnv& env) {
    SettingsHooks hooks = absent();
    // The model fix of the dictation language, as the dictation's own fix
    // decides it.
    hooks.aiFixUnavailable = [](const std::string& locale) {
        return SettingsTexts::aiFixUnavailable(OnDeviceFix::unavailableReason(locale));
    };
    hooks.inputMonitoringAllowed = [] { return DisplayPermissions::probe().inputMonitoring; };
    hooks.systemAudioAllowed = [&env, cache = std::make_shared<LiveProbeCache>()] {
        const BootClock::time_point now = env.bootNow();
        if (!cache->checkedAt || now - *cache->checkedAt >= std::chrono::seconds(5)) {
            cache->answer = liveDefaultOutputHasMonitor();
            cache->checkedAt = now;
        }
        return cache->answer;
    };
    return hooks;
}

}  // namespace auren
