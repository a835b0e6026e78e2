#pragma once

#include <functional>
#include <optional>
#include <string>

#include "AurenContent/ReadingPlayback/ReadingPlayback.hpp"

namespace auren {

// The player of a finished reading's file, as the reading player drives it:
// a playback that also tells how it ended. Its listeners may be called on
// any thread.
class ReadingFilePlayback : public ReadingPlayback {
public:
    struct Listener {
        // Played to its end; false when it stopped early because the audio
        // could not be decoded.
        std::function<void(bool successfully)> finished;
        // The audio could not be decoded: the error's description, if any.
        std::function<void(std::optional<std::string> description)> decodeError;
    };

    // Replaces the listener; an empty one stops the reports.
    virtual void setListener(Listener listener) = 0;
};

}  // namespace auren
