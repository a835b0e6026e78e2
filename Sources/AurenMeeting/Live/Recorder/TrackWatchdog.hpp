#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace auren {

// Notices capture tracks that stop delivering frames, tells when they come
// back, and decides when the microphone has been silent long enough that its
// capture should be restarted, backing off between restarts (the base
// interval, doubled per restart, at most the larger of the base and 300 s).
// A plain value: no clock, no thread. Times are session seconds.
class TrackWatchdog {
public:
    // One watched track of the current epoch.
    struct TrackState {
        double epochStart = 0;    // when the current epoch started for the track
        double lastActivity = 0;  // the later of the epoch start and the newest frame seen in the epoch
        std::optional<double> seenArrival{};  // the newest last-frame time already counted
        bool stalled = false;
        bool restartReported = false;  // a restart was asked for in this epoch
        int restarts = 0;              // restarts asked for since the track last delivered

        bool operator==(const TrackState&) const = default;
    };

    // What one evaluation found; each list in ascending name order.
    struct Evaluation {
        std::vector<std::string> stalled;   // just fell silent
        std::vector<std::string> resumed;   // just came back
        std::vector<std::string> restart;   // capture to restart ("mic" only)

        bool operator==(const Evaluation&) const = default;
    };

    explicit TrackWatchdog(double stallSeconds = 3, double restartSeconds = 10)
        : stallSeconds_(stallSeconds), restartSeconds_(restartSeconds) {}

    double stallSeconds() const noexcept { return stallSeconds_; }
    double restartSeconds() const noexcept { return restartSeconds_; }
    const std::map<std::string, TrackState>& tracks() const noexcept { return tracks_; }

    // Watches exactly `tracks` from `at` on. A track watched before keeps
    // whether it is stalled, its restart count and the last frame time it
    // saw; the others are forgotten.
    void startEpoch(double at, const std::vector<std::string>& tracks);

    // Takes the newest frame time of each track (tracks without a frame are
    // absent; unknown names are ignored) and updates the track states.
    Evaluation evaluate(const std::map<std::string, double>& lastFrameAt, double now);

    // The names of the stalled tracks, in ascending order.
    std::vector<std::string> stalledTracks() const;

    // now minus the track's last activity; nothing for a track not watched.
    std::optional<double> silentSeconds(const std::string& track, double now) const;

    // Forgets every track.
    void stop() { tracks_.clear(); }

    bool operator==(const TrackWatchdog&) const = default;

private:
    double restartInterval(int restarts) const;

    double stallSeconds_;
    double restartSeconds_;
    std::map<std::string, TrackState> tracks_;
};

}  // namespace auren
