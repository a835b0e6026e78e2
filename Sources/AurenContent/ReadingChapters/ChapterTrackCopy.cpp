/*
 * Copies the AAC packets of one time range from an audio book into a newly created file. copy()
 * creates the file, then TrackCopyRun opens the book, sets up the muxer over the file's descriptor
 * and moves the packets, in that order, since each step uses contexts the earlier ones filled. One
 * TrackCopyWatch carries the deadline and the stop token, and both FFmpeg's interrupt callback and
 * the packet loop ask it. A failure after the file is created comes back to copy(), which closes
 * and removes the file before passing the failure on.
 */
#include "AurenContent/ReadingChapters/ChapterTrackCopy.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <fcntl.h>

#include <cerrno>
#include <exception>

#include "AurenAudio/Files/DescriptorOutput.hpp"
#include "AurenAudio/Files/FFmpegLog.hpp"
#include "AurenAudio/Files/FFmpegReason.hpp"
#include "AurenContent/ReadingPaths/RawFilePath.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren::ChapterTrackCopy {

namespace {

constexpr int trackCopyBufferSize = 64 * 1024;

// What FFmpeg's interrupt callback and the packet loop ask.
struct TrackCopyWatch {
    const SystemEnv* env;
    BootClock::time_point deadline;
    std::stop_token stop;

    bool overdue() const { return env->bootNow() >= deadline; }
    bool interrupted() const { return stop.stop_requested() || overdue(); }

    // Throws the stop or the time limit when either came.
    void check() const {
        if (stop.stop_requested()) throw CancellationError();
        if (overdue()) throw AurenError::io("Copying a chapter did not finish in time.");
    }
};

// FFmpeg calls this while it waits for input, and a non-zero answer makes the waiting call fail.
// It only reports, because an exception must not pass through C frames; check() throws once FFmpeg
// has returned.
int trackCopyInterrupted(void* opaque) { return static_cast<const TrackCopyWatch*>(opaque)->interrupted() ? 1 : 0; }

// Everything FFmpeg holds for one copy.
struct TrackCopyContexts {
    AVFormatContext* input = nullptr;
    AVFormatContext* output = nullptr;
    AVIOContext* io = nullptr;
    AVPacket* packet = nullptr;

    TrackCopyContexts() = default;
    TrackCopyContexts(const TrackCopyContexts&) = delete;
    TrackCopyContexts& operator=(const TrackCopyContexts&) = delete;
    ~TrackCopyContexts() {
        av_packet_free(&packet);
        if (io != nullptr) {
            // FFmpeg may have replaced the buffer it was given, so the one the context holds now
            // is freed, not the pointer first allocated. Freeing the context does not free the
            // buffer.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        if (output != nullptr) {
            output->pb = nullptr;
            avformat_free_context(output);
        }
        avformat_close_input(&input);
    }
};

[[noreturn]] void trackCopyUnavailable() { throw AurenError::unavailable("The audio could not be copied."); }

// The copy's steps with the new file already open.
class TrackCopyRun {
public:
    TrackCopyRun(const Request& request, const TrackCopyWatch& watch, int descriptor, const SystemEnv& env)
        : request_(request), watch_(watch), target_{descriptor, &env} {}

    void run() {
        openInput();
        openOutput();
        copyPackets();
    }

private:
    // An interrupted FFmpeg call returns an ordinary error code, so the watch is asked first.
    // Otherwise a stop or a passed deadline would be reported as a failed copy.
    [[noreturn]] void fail(int error) const {
        watch_.check();
        throw AurenError::io("Could not copy a chapter to " + request_.destination + ": " + ffmpegReason(error) + ".");
    }

    void openInput() {
        // The context is allocated by hand so that the interrupt callback is in place before the
        // book is opened. When opening fails, FFmpeg frees the context and nulls the pointer, so
        // the destructor does not free it twice.
        contexts_.input = avformat_alloc_context();
        if (contexts_.input == nullptr) fail(AVERROR(ENOMEM));
        contexts_.input->interrupt_callback = AVIOInterruptCB{trackCopyInterrupted, const_cast<TrackCopyWatch*>(&watch_)};
        const std::string book = RawFilePath::system(request_.book);
        if (avformat_open_input(&contexts_.input, book.c_str(), nullptr, nullptr) < 0) {
            watch_.check();
            trackCopyUnavailable();
        }
        if (avformat_find_stream_info(contexts_.input, nullptr) < 0) {
            watch_.check();
            trackCopyUnavailable();
        }
        const int index = av_find_best_stream(contexts_.input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (index < 0 || contexts_.input->streams[index]->codecpar->codec_id != AV_CODEC_ID_AAC) trackCopyUnavailable();
        index_ = index;
    }

    void openOutput() {
        int result = avformat_alloc_output_context2(&contexts_.output, nullptr, "ipod", nullptr);
        if (result < 0 || contexts_.output == nullptr) fail(result < 0 ? result : AVERROR(ENOMEM));
        auto* buffer = static_cast<unsigned char*>(av_malloc(trackCopyBufferSize));
        if (buffer == nullptr) fail(AVERROR(ENOMEM));
        contexts_.io = avio_alloc_context(buffer, trackCopyBufferSize, 1, &target_, nullptr, DescriptorOutput::write,
                                          DescriptorOutput::seek);
        if (contexts_.io == nullptr) {
            // Until the I/O context exists nothing else owns the buffer, so it is freed here;
            // afterwards the destructor does it.
            av_free(buffer);
            fail(AVERROR(ENOMEM));
        }
        contexts_.output->pb = contexts_.io;
        // Bit-exact: no encoder item beside the three the file is given.
        contexts_.output->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;

        const AVStream* source = contexts_.input->streams[index_];
        stream_ = avformat_new_stream(contexts_.output, nullptr);
        if (stream_ == nullptr) fail(AVERROR(ENOMEM));
        if ((result = avcodec_parameters_copy(stream_->codecpar, source->codecpar)) < 0) fail(result);
        // The tag belongs to the book's container; zero lets the muxer choose its own.
        stream_->codecpar->codec_tag = 0;
        stream_->time_base = source->time_base;
        AVDictionary** items = &contexts_.output->metadata;
        if (av_dict_set(items, "title", request_.title.c_str(), 0) < 0 ||
            av_dict_set(items, "album", request_.album.c_str(), 0) < 0 ||
            (request_.artist && av_dict_set(items, "artist", request_.artist->c_str(), 0) < 0))
            fail(AVERROR(ENOMEM));
        if ((result = avformat_write_header(contexts_.output, nullptr)) < 0) fail(result);
        contexts_.packet = av_packet_alloc();
        if (contexts_.packet == nullptr) fail(AVERROR(ENOMEM));
    }

    void copyPackets() {
        const AVStream* source = contexts_.input->streams[index_];
        const AVRational scale{1, static_cast<int>(44100)};
        // Converts 1/44100 s into the stream's own ticks: a start of 441000, ten seconds in,
        // becomes 480000 with a time base of 1/48000.
        const std::int64_t first = av_rescale_q(request_.start, scale, source->time_base);
        const std::int64_t last = av_rescale_q(request_.end, scale, source->time_base);
        // From the start there is no lower bound and no shift, so packets with negative times,
        // such as encoder priming, are kept as they are.
        const bool fromTheStart = request_.start <= 0;
        // A failed seek leaves the reading at the first packet, which the
        // loop skips from as well.
        if (!fromTheStart) av_seek_frame(contexts_.input, index_, first, AVSEEK_FLAG_BACKWARD);

        AVPacket* packet = contexts_.packet;
        std::optional<std::int64_t> shift;
        for (;;) {
            watch_.check();
            const int read = av_read_frame(contexts_.input, packet);
            if (read == AVERROR_EOF) break;
            if (read < 0) fail(read);
            const std::int64_t at = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            const bool ours = packet->stream_index == index_ && at != AV_NOPTS_VALUE;
            // The end is exclusive: a packet that begins exactly there belongs to the next range.
            // Where ranges meet, no packet is copied twice.
            if (ours && at >= last) {
                av_packet_unref(packet);
                break;
            }
            // The backward seek lands at or before the start, so earlier packets are skipped here,
            // along with other streams and packets without a time.
            if (!ours || (!fromTheStart && at < first)) {
                av_packet_unref(packet);
                continue;
            }
            // The first packet kept sets the shift, so the new file starts at 0. With a start of
            // 441000 and packets every 1024 ticks, the one at 441344 becomes 0 and the next, at
            // 442368, becomes 1024.
            if (!shift) shift = fromTheStart ? 0 : at;
            if (packet->pts != AV_NOPTS_VALUE) packet->pts -= *shift;
            if (packet->dts != AV_NOPTS_VALUE) packet->dts -= *shift;
            packet->stream_index = 0;
            packet->pos = -1;
            // Writing the header may have changed the output stream's time base, so it is read
            // from the stream here, not assumed to equal the book's.
            av_packet_rescale_ts(packet, source->time_base, stream_->time_base);
            const int written = av_write_frame(contexts_.output, packet);
            // av_write_frame leaves the packet with the caller, so it is released before the
            // result is looked at.
            av_packet_unref(packet);
            if (written < 0) fail(written);
        }
        watch_.check();
        const int ended = av_write_trailer(contexts_.output);
        if (ended < 0) fail(ended);
        // Buffered bytes may fail only when they are flushed, and that error shows up in the
        // context alone.
        avio_flush(contexts_.io);
        if (contexts_.io->error < 0) fail(contexts_.io->error);
    }

    const Request& request_;
    const TrackCopyWatch& watch_;
    // Declared before contexts_, so it is destroyed after the I/O context that points to it.
    DescriptorOutput target_;
    TrackCopyContexts contexts_;
    AVStream* stream_ = nullptr;
    int index_ = -1;
};

}  // namespace

void copy(const SystemEnv& env, const Request& request, const std::stop_token& stop) {
    FFmpegLog::route();
    const TrackCopyWatch watch{&env, request.deadline, stop};
    // A request already stopped or overdue ends before a file is created.
    watch.check();
    const std::string destination = RawFilePath::system(request.destination);
    // O_EXCL makes an existing file an error, and this open stands outside the try block, so the
    // clean-up below removes only a file created here.
    UniqueFD file(env.files.open(AT_FDCWD, destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                                 0600));
    if (!file) throw AurenError::io("Could not copy a chapter to " + request.destination + ": " + systemReason(errno) + ".");
    try {
        TrackCopyRun(request, watch, file.get(), env).run();
        if (env.files.fsync(file.get()) != 0)
            throw AurenError::io("Could not copy a chapter to " + request.destination + ": " + systemReason(errno) + ".");
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // The file is closed before it is removed. The result of the removal is ignored so that
        // the first failure is the one reported.
        file = UniqueFD();
        env.files.remove(AT_FDCWD, destination.c_str(), 0);
        std::rethrow_exception(failure);
    }
}

}  // namespace auren::ChapterTrackCopy
