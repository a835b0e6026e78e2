/*
 * Tracks silence per track by comparing the newest frame times with the last activity stored for
 * each. `startEpoch` sets the tracks and restarts their silence clocks, and `evaluate` then moves
 * them between delivering and stalled. A restart is asked for at most once per epoch, so the
 * caller must begin a new epoch before another can follow. The restart count survives that change,
 * which is what lets the backoff grow.
 */
#include "AurenMeeting/Live/Recorder/TrackWatchdog.hpp"

#include <algorithm>
#include <cmath>

#include "AurenCore/Session/TrackName.hpp"

namespace auren {

// The new map is built from the old one before replacing it, because the stall flag, restart count
// and last seen frame carry over by name.
void TrackWatchdog::startEpoch(double at, const std::vector<std::string>& tracks) {
    std::map<std::string, TrackState> next;
    for (const auto& name : tracks) {
        TrackState state;
        if (const auto old = tracks_.find(name); old != tracks_.end()) {
            state.seenArrival = old->second.seenArrival;
            state.stalled = old->second.stalled;
            state.restarts = old->second.restarts;
        }
        state.epochStart = at;
        state.lastActivity = at;
        state.restartReported = false;
        next[name] = state;
    }
    tracks_ = std::move(next);
}

// With a base of 10 the waits are 10, 20, 40, 80, 160 and then 300; a base of 400 stays at 400.
// The exponent is capped at 16 to keep the doubling bounded.
double TrackWatchdog::restartInterval(int restarts) const {
    const double doubled = restartSeconds_ * std::ldexp(1.0, std::min(restarts, 16));
    return std::min(doubled, std::max(restartSeconds_, 300.0));
}

TrackWatchdog::Evaluation TrackWatchdog::evaluate(const std::map<std::string, double>& lastFrameAt, double now) {
    Evaluation result;
    for (auto& [name, s] : tracks_) {
        std::optional<double> frame;
        if (const auto found = lastFrameAt.find(name); found != lastFrameAt.end()) {
            // The caller passes the newest time again on each call, so only a later one than
            // already seen counts as a new frame.
            if (!s.seenArrival || found->second > *s.seenArrival) frame = found->second;
        }

        double silence = 0;
        if (frame && *frame >= s.epochStart) {
            s.lastActivity = std::max(s.lastActivity, *frame);
            s.seenArrival = *frame;
            if (s.stalled) {
                result.resumed.push_back(name);
                s.stalled = false;
                s.restarts = 0;
                // A returning track is reported as resumed without testing its silence; the next
                // evaluation does that.
                continue;
            }
            // A new frame can itself be old: with a 3 s limit, a frame at 10 first seen at 14
            // still means a stall.
            silence = now - s.lastActivity;
            s.restarts = 0;
            if (silence < stallSeconds_) {
                s.stalled = false;
                continue;
            }
            result.stalled.push_back(name);
        } else {
            // A frame from before the epoch start is a late one of the old
            // capture: remembered, but it neither resumes nor delays a stall.
            if (frame) s.seenArrival = *frame;
            silence = now - s.lastActivity;
            if (!s.stalled) {
                if (silence < stallSeconds_) continue;
                result.stalled.push_back(name);
            }
        }

        // The track is stalled from here on; only the microphone is restarted.
        s.stalled = true;
        if (name != TrackName::microphone || s.restartReported) continue;
        // Silence counts from the last activity, which a new epoch resets. With a base of 10, a
        // microphone silent since 0 is restarted at 10; if the new epoch starts at 11 and stays
        // silent, the next restart is due at 31.
        if (silence >= restartInterval(s.restarts)) {
            result.restart.push_back(name);
            s.restarts += 1;
            s.restartReported = true;
        }
    }
    return result;
}

std::vector<std::string> TrackWatchdog::stalledTracks() const {
    std::vector<std::string> names;
    for (const auto& [name, state] : tracks_) {
        if (state.stalled) names.push_back(name);
    }
    return names;
}

std::optional<double> TrackWatchdog::silentSeconds(const std::string& track, double now) const {
    const auto found = tracks_.find(track);
    if (found == tracks_.end()) return std::nullopt;
    return now - found->second.lastActivity;
}

}  // namespace auren
