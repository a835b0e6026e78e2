#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenAudio/Values/AudioFormat.hpp"
#include "AurenContent/ReadingPlayback/SegmentPlayerNode.hpp"

struct pa_context;
struct pa_server_info;
struct pa_stream;

namespace auren {

class PulseConnection;

// The live side of an engine segment output: a playback stream to the
// sound server's default sink that pulls its frames from the player node as
// the server asks for them, the frames played read from the stream's played
// position, and the server's default sink watched. Its own connection, whose
// loop thread runs every callback below. Made, driven and destroyed on one
// thread (the main executor), never the loop's.
class PulseSegmentStream {
public:
    struct Request {
        AudioFormat format;
        std::shared_ptr<SegmentPlayerNode> node;
        // The completions of buffers the server has played (loop thread).
        std::function<void(std::vector<SegmentPlayerNode::Completion>)> played;
        // The default sink changed, or the server went away (loop thread).
        std::function<void()> interrupted;
    };

    // Connects and starts watching the default sink. Throws
    // AurenError::unavailable when the sound server cannot be reached.
    explicit PulseSegmentStream(Request request);
    ~PulseSegmentStream();

    PulseSegmentStream(const PulseSegmentStream&) = delete;
    PulseSegmentStream& operator=(const PulseSegmentStream&) = delete;

    // Opens the playback stream when none is open, and lets it play. Throws
    // AurenError::unavailable "Audio playback could not start." when the
    // stream does not come up.
    void start();
    // Holds the stream where it is.
    void pause();
    // Closes the stream; the next start opens a new one, counting from 0.
    void stop();
    // Frames of the open stream the server has played; none before it has
    // told its timing, or with no stream open.
    std::optional<std::int64_t> playedFrames();

private:
    static void writable(pa_stream* stream, std::size_t bytes, void* userdata);
    static void timingUpdated(pa_stream* stream, void* userdata);
    static void stateChanged(pa_stream* stream, void* userdata);
    static void serverInfoArrived(pa_context* context, const pa_server_info* info, void* userdata);
    // Loop's lock held: the frames the server has played of the stream.
    std::optional<std::int64_t> playedLocked() const;
    // Loop's lock held: writes what the stream can take, pulled from the node.
    void fill(std::size_t bytes);
    // Loop's lock held: hands out the completions now played.
    void reportPlayed();
    void closeStream();
    void defaultSinkSeen(const std::string& name);

    Request request_;
    std::size_t frameBytes_ = 0;
    std::vector<float> scratch_;
    std::string defaultSink_;   // loop thread, after the constructor
    bool lost_ = false;         // loop thread
    pa_stream* stream_ = nullptr;
    std::unique_ptr<PulseConnection> connection_;
};

}  // namespace auren
