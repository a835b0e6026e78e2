#pragma once

#include <functional>
#include <memory>
#include <string>

#include "AurenCore/Concurrency/LockedValue.hpp"

namespace auren {

// The progress lines of a replay of saved audio: "<message> <n> %" for each
// new tenth of the audio fed (at most 90 % while the speech finishes what it
// was given), then "<message> 100 %" once it has. Copies share what was
// shown; callable from any thread.
class ReplayProgressLines {
public:
    using Send = std::function<void(const std::string& line)>;

    ReplayProgressLines(std::string message, Send send);

    // For TrackReplayer::Request::progress: sends the line of the tenth the
    // fraction fed reaches when no line of that tenth or a later one was sent.
    std::function<void(double fraction)> fed() const;

    // Sends the 100 % line.
    void finished() const;

    // The tenth a fed fraction reaches, 0 to 9 (not a number or below 0: 0).
    static int tenth(double fraction);

private:
    std::string message_;
    Send send_;
    std::shared_ptr<LockedValue<int>> shown_;
};

}  // namespace auren
