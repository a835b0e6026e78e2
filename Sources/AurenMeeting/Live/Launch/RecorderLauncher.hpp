#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "AurenMeeting/Live/Launch/MeetingStartSettings.hpp"

namespace auren {

// The meeting controller's only way to start and stop a recorder: as the
// tool's child process (ChildProcessLauncher) or inside the app
// (InProcessLauncher). Used on the main executor only.
class RecorderLauncher {
public:
    // The end of a recording: an exit code in the tool's convention (0 done,
    // 1 error, 3 partly done, 128 plus the signal number for a child killed by
    // a signal) and an optional text.
    using ExitHandler = std::function<void(std::int32_t code, std::optional<std::string> text)>;

    virtual ~RecorderLauncher() = default;

    // Starts a recording of a new session with this ID under `root`; the
    // recorder child's pid, or nothing when it runs in this process. Throws
    // AurenError.
    virtual std::optional<std::int32_t> launch(const MeetingStartSettings& settings, const std::string& sessionID,
                                               const std::filesystem::path& root,
                                               const std::optional<std::filesystem::path>& vocabularyFile) = 0;

    // Asks the recorder of that session to stop; true when the request was
    // delivered.
    virtual bool terminate(const std::string& sessionID) = 0;

    // Called on the main executor when a recording launched here ends. The
    // handler in effect when `launch` is called is the one called for that
    // recording.
    ExitHandler onExit;
};

}  // namespace auren
