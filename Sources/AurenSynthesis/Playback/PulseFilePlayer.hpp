#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stop_token>

struct pa_operation;
struct pa_stream;

namespace auren {

class AudioFileDecoder;
class PulseConnection;

// One audio file played to the default sink of the sound server: FFmpeg
// decodes it block by block to 32-bit float at its own rate and channel
// count, a playback stream of its own connection plays it, and playing ends
// once the stream has drained. Destroying it stops the sound.
class PulseFilePlayer {
public:
    // Opens the file for decoding; throws the audio file's errors.
    explicit PulseFilePlayer(const std::filesystem::path& file);
    ~PulseFilePlayer();

    PulseFilePlayer(const PulseFilePlayer&) = delete;
    PulseFilePlayer& operator=(const PulseFilePlayer&) = delete;

    // Connects and opens the playback stream. Throws AurenError::unavailable
    // "Audio playback could not start." when there is no sound server, it
    // refuses us or the stream does not come up.
    void start();

    // Plays the whole file and waits until the server has played it. Returns
    // the frames the server read from the stream. Throws CancellationError
    // once `stop` is asked (the sound stops), the audio file's errors, and
    // AurenError::io "Audio playback stopped: <reason>." when the server
    // goes away or the stream fails.
    std::int64_t playToEnd(const std::stop_token& stop);

private:
    static void streamStateChanged(pa_stream* stream, void* userdata);
    static void streamWritable(pa_stream* stream, std::size_t bytes, void* userdata);
    static void streamDrained(pa_stream* stream, int success, void* userdata);
    static void timingUpdated(pa_stream* stream, int success, void* userdata);
    // With the loop's lock held: whether the stream failed or ended.
    bool streamGone() const;
    [[noreturn]] void failPlaying() const;
    // With the loop's lock held: waits for `answer`, an operation's callback,
    // a stop or the stream's end.
    enum class Answer { pending, done, failed };
    void finishOperation(pa_operation* operation, const Answer& answer);

    std::unique_ptr<AudioFileDecoder> decoder_;
    std::unique_ptr<PulseConnection> connection_;
    pa_stream* stream_ = nullptr;
    std::size_t frameBytes_ = 0;
    bool stopped_ = false;
    Answer drained_ = Answer::pending;
    Answer timed_ = Answer::pending;
};

}  // namespace auren
