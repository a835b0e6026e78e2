#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Live/Recording/RecordingOptions.hpp"

namespace auren {

// The devices a `record start` records, claimed for as long as it runs, so
// that a second recording of the same devices at once says so when it
// starts. A claim is a shared flock on an empty file per device in the
// user's state folder ("Auren/Recording devices"), named by a digest of the
// device and the sound server it belongs to; a recording that finds another's
// claim on one of its devices still records. The locks end with the
// process, so a recorder that crashed leaves no claim behind.
class RecordingDeviceClaim {
public:
    // The devices a recording with these options records: "built-in
    // microphone" or "default input" for the microphone track, "system
    // audio" or "audio of <app>" for the system's.
    static std::vector<std::string> devices(const RecordingOptions& options);

    // The sentence for the devices another recording already records; none
    // when there are none.
    static std::optional<std::string> warning(const std::vector<std::string>& busy);

    // The folder of the claims: "Auren/Recording devices" in the user's
    // state folder.
    static std::filesystem::path folder(const Environment& environment);

    // Claims `devices` of the sound server `server` (PULSE_SERVER, empty for
    // the default one) in `folder`, creating it (0700) when missing. A
    // claim that cannot be made (a folder that cannot be made, a lock
    // refused) is left out and decides nothing.
    static RecordingDeviceClaim claim(const std::filesystem::path& folder, const std::string& server,
                                      const std::vector<std::string>& devices,
                                      const SystemEnv& env);

    // The devices another recording had claimed when this claim was made.
    const std::vector<std::string>& busy() const noexcept { return busy_; }

private:
    struct Held;

    std::vector<std::string> busy_;
    std::vector<std::shared_ptr<Held>> held_;
};

}  // namespace auren
