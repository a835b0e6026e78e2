#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"

struct pa_stream;

namespace auren {

class PulseConnection;

// Keeps the sources of a capture that stops and starts again (a paused
// recording) ready to deliver at once.
//
// A source nobody reads falls back to long blocks (a null sink's monitor
// renders two seconds at a time), and a stream connected later gets its first
// samples only once the block under way ends: up to two seconds after the
// start. While a source is held, a corked stream of ours stays on it with the
// latency a capture asks for, so the server keeps serving it in short blocks
// and the next capture's first buffer comes within one of them. A corked
// stream receives no samples: nothing is recorded while a source is held.
//
// A capture's streams ask to hold their source as they stop and release it
// once their successor on the same source runs; the owner of the recording
// releases what is left when its capture has stopped for good. All of it is
// safe from any thread but the loop threads of the sound server connections.
class PulseSourceStandby {
public:
    struct Source {
        std::string name;              // the source's name on the server
        std::uint32_t sampleRate = 48000;
        int channels = 1;
        std::uint32_t bufferFrames = 4800;  // the capture's buffer: the block asked of the server
    };

    PulseSourceStandby();
    ~PulseSourceStandby();

    PulseSourceStandby(const PulseSourceStandby&) = delete;
    PulseSourceStandby& operator=(const PulseSourceStandby&) = delete;

    // Opens a corked stream on the source unless one is there already, and
    // returns once the server has it. Never throws: without a sound server,
    // or when the server refuses, nothing is held.
    void hold(const Source& source);
    // Closes the hold of this source, if any.
    void release(const std::string& source);
    // Closes every hold and the connection they used.
    void releaseAll();
    // The names of the held sources (each hold the server still keeps).
    std::vector<std::string> heldSources();

    // The right to record, asked with `ask` until it is granted once; a
    // grant is remembered for the captures that follow, which then start
    // sooner. A right withdrawn later still refuses their streams at start,
    // with the same message.
    bool microphoneAccess(const std::function<bool()>& ask);

private:
    Mutex mutex_;
    std::unique_ptr<PulseConnection> connection_ AUREN_GUARDED_BY(mutex_);  // made with the first hold
    std::map<std::string, pa_stream*> holds_ AUREN_GUARDED_BY(mutex_);
    std::atomic<bool> microphoneGranted_{false};
};

}  // namespace auren
