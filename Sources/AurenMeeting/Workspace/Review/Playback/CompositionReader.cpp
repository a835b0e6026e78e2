/*
 * Mixes the tracks of a playback composition into one mono stream at a fixed rate, read in order
 * from a movable position. read() asks each TrackStream for the same range of frames and sums the
 * results, with the microphone track scaled by its volume plan when there is one. A TrackStream
 * finds the placements that overlap the range, decodes their chunk files through libsndfile and
 * resamples those at another rate. Seeking moves only the position; a stream notices the jump when
 * the next offset asked for is not the one it expected. Audio that cannot be read becomes silence,
 * not an error.
 */
#include "AurenMeeting/Workspace/Review/Playback/CompositionReader.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <set>
#include <stdexcept>

#include "AurenAudio/Values/StreamingResampler.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenMeeting/Workspace/Review/Playback/ChunkFileOpener.hpp"
#include "AurenStorage/Files/SoundFileOpening.hpp"

namespace auren {

namespace {

constexpr double ticksPerFrame = static_cast<double>(PlaybackComposition::ticksPerSecond) / CompositionReader::rate;
constexpr std::int64_t blockFrames = 4096;
// Source frames a resampler is fed before the frame a seek asks for.
constexpr std::int64_t resamplerPreroll = 1024;

const Log& reviewLog() {
    static const Log instance("review");
    return instance;
}

// Starts and ends go through the same rounding, so a placement that ends on the tick where the
// next begins also meets it on the frame grid, with no gap or overlap.
std::int64_t framesAt(std::int64_t ticks) {
    return static_cast<std::int64_t>(std::round(static_cast<double>(ticks) / ticksPerFrame));
}

}  // namespace

// One composition track: its placements on the reader's frame grid and the
// one chunk file open at a time, read on from where the last read ended.
class CompositionReader::TrackStream {
public:
    TrackStream(const PlaybackComposition::Track& track, const SystemEnv& env) : id_(track.id), opener_(env) {
        for (const PlaybackComposition::Placement& placement : track.placements) {
            const std::int64_t start = framesAt(placement.destination);
            const std::int64_t end = framesAt(placement.end());
            // A placement too short to cover a frame after rounding is dropped, which keeps empty
            // pieces out of the search in render().
            if (end > start) pieces_.push_back({placement, start, end});
        }
    }
    ~TrackStream() { close(); }
    TrackStream(const TrackStream&) = delete;
    TrackStream& operator=(const TrackStream&) = delete;

    std::int32_t id() const noexcept { return id_; }

    // The track's samples for frames from..<from + out.size(), silence where
    // it has none.
    void render(std::int64_t from, std::span<float> out) {
        // Silence comes first, so gaps between pieces and reads that end early need no filling
        // later.
        std::fill(out.begin(), out.end(), 0.0f);
        const std::int64_t end = from + static_cast<std::int64_t>(out.size());
        // Finds the first piece that ends after `from`, which needs the pieces in ascending order
        // of end. With pieces 0..<100 and 150..<200, a request for 100 frames from 100 skips the
        // first piece, whose end is not after 100, and writes frames 150..<200 of the second to
        // out[50..<100].
        auto piece = std::upper_bound(pieces_.begin(), pieces_.end(), from,
                                      [](std::int64_t frame, const Piece& each) { return frame < each.end; });
        for (; piece != pieces_.end() && piece->start < end; ++piece) {
            const std::int64_t a = std::max(from, piece->start);
            const std::int64_t b = std::min(end, piece->end);
            produce(static_cast<std::size_t>(piece - pieces_.begin()), a - piece->start,
                    out.subspan(static_cast<std::size_t>(a - from), static_cast<std::size_t>(b - a)));
        }
    }

private:
    struct Piece {
        PlaybackComposition::Placement placement;
        std::int64_t start = 0;  // frames on the reader's grid
        std::int64_t end = 0;
    };

    void close() {
        if (file_ != nullptr) sf_close(file_);
        file_ = nullptr;
        resampler_.reset();
        pending_.clear();
        taken_ = 0;
    }

    // Opens piece `index` to give its samples from `offset` (frames on the
    // reader's grid from the piece's start) on.
    void open(std::size_t index, std::int64_t offset) {
        close();
        // Recorded before anything can fail, so that a chunk that cannot be opened still counts as
        // the current piece: reads that follow on give silence without trying the file again, and
        // only a jump or another piece leads to a new attempt.
        current_ = index;
        next_ = offset;
        const PlaybackComposition::Placement& placement = pieces_[index].placement;
        try {
            std::optional<UniqueFD> fd = opener_.open(placement.url);
            if (!fd) throw std::runtime_error("missing");
            SF_INFO info{};
            // release() gives up ownership of the descriptor, so `fd` will not close it on leaving
            // the block.
            const SoundFileOpening::Opened opened = SoundFileOpening::descriptor(fd->release(), SFM_READ, info, true);
            if (opened.file == nullptr) throw std::runtime_error(opened.description);
            file_ = opened.file;
            channels_ = std::max(info.channels, 1);
            fileRate_ = static_cast<double>(info.samplerate);
            if (fileRate_ != CompositionReader::rate) {
                // One channel is enough, because readSource() averages the channels before the
                // resampler sees them.
                resampler_ = StreamingResampler::make(fileRate_, CompositionReader::rate, 1);
                if (!resampler_) throw std::runtime_error("no resampler");
            }
        } catch (const std::exception&) {
            close();
            // A chunk is logged once per track stream, however often seeks lead back to it.
            if (failed_.insert(placement.chunkID).second) {
                reviewLog().error("Audio chunk %{public}s can no longer be read; it plays as silence",
                                  {placement.chunkID});
            }
            return;
        }
        std::int64_t source = placement.firstFrame;
        skip_ = 0;
        if (!resampler_) {
            // At equal rates a grid frame is a source frame, so the offset applies directly.
            source += offset;
        } else {
            // Start the filter a little early, so that what it gives from
            // `offset` on is settled, not the ringing of a fresh start.
            const auto target = static_cast<std::int64_t>(
                std::floor(static_cast<double>(offset) * fileRate_ / CompositionReader::rate));
            // With a file at half the reader's rate and an offset of 10000, target is 5000 and
            // reading starts 3976 frames into the placement. Those frames stand for 7952 on the
            // grid, so skip_ becomes 2048. Near the placement's start the lead is cut to what
            // exists, so that samples before firstFrame are not used.
            source += std::max<std::int64_t>(target - resamplerPreroll, 0);
            const auto produced = static_cast<std::int64_t>(
                std::round(static_cast<double>(source - placement.firstFrame) * CompositionReader::rate / fileRate_));
            skip_ = std::max<std::int64_t>(offset - produced, 0);
        }
        source_ = std::min(source, placement.endFrame);
        // A failed seek leaves no file open, and the piece then plays as silence.
        if (sf_seek(file_, source_, SEEK_SET) < 0) close();
    }

    // Reads up to `frames` source frames, averaged to mono, into `mono`; how
    // many it read (0 at the placement's end or on a read error).
    std::int64_t readSource(std::int64_t frames, float* mono) {
        // Bounded by the placement, not the file: a chunk may hold more audio than the composition
        // uses.
        const std::int64_t wanted = std::min(frames, pieces_[current_].placement.endFrame - source_);
        if (file_ == nullptr || wanted <= 0) return 0;
        if (channels_ == 1) {
            const sf_count_t got = sf_readf_float(file_, mono, wanted);
            if (got <= 0) return 0;
            source_ += got;
            return got;
        }
        // libsndfile counts in frames here, so the buffer needs a sample for each channel of each
        // frame.
        interleaved_.resize(static_cast<std::size_t>(wanted * channels_));
        const sf_count_t got = sf_readf_float(file_, interleaved_.data(), wanted);
        if (got <= 0) return 0;
        const float scale = 1.0f / static_cast<float>(channels_);
        for (sf_count_t frame = 0; frame < got; ++frame) {
            float sum = 0;
            for (int channel = 0; channel < channels_; ++channel) {
                sum += interleaved_[static_cast<std::size_t>(frame * channels_ + channel)];
            }
            mono[frame] = sum * scale;
        }
        source_ += got;
        return got;
    }

    // Fills `out` with piece `index`'s samples from `offset` on.
    void produce(std::size_t index, std::int64_t offset, std::span<float> out) {
        // A read that continues where the last one ended keeps the file and the resampler's state;
        // anything else, even within the same piece, starts afresh.
        if (current_ != index || next_ != offset) open(index, offset);
        // Advanced by the full length even if fewer samples are found, so that the next adjoining
        // read does not reopen a file that ran out.
        next_ = offset + static_cast<std::int64_t>(out.size());
        std::size_t filled = 0;
        if (!resampler_) {
            while (filled < out.size()) {
                const std::int64_t got = readSource(static_cast<std::int64_t>(out.size() - filled), out.data() + filled);
                if (got == 0) break;  // past the file's end: silence
                filled += static_cast<std::size_t>(got);
            }
            return;
        }
        while (filled < out.size()) {
            if (taken_ == pending_.size()) {
                pending_.clear();
                taken_ = 0;
                if (!refill()) break;
                // Goes round again instead of copying, because refill() can succeed while the
                // resampler has not yet given any output.
                continue;
            }
            if (skip_ > 0) {
                // The part to drop may be longer than what is pending, so it can take several
                // rounds.
                const auto dropped = std::min<std::size_t>(static_cast<std::size_t>(skip_), pending_.size() - taken_);
                taken_ += dropped;
                skip_ -= static_cast<std::int64_t>(dropped);
                continue;
            }
            const std::size_t count = std::min(out.size() - filled, pending_.size() - taken_);
            std::copy_n(pending_.begin() + static_cast<std::ptrdiff_t>(taken_), count,
                        out.begin() + static_cast<std::ptrdiff_t>(filled));
            taken_ += count;
            filled += count;
        }
    }

    // Resamples the next block into `pending_`; false once nothing is left.
    bool refill() {
        if (!resampler_) return false;
        try {
            mono_.resize(static_cast<std::size_t>(blockFrames));
            const std::int64_t got = readSource(blockFrames, mono_.data());
            if (got > 0) {
                resampler_->process(std::span<const float>(mono_.data(), static_cast<std::size_t>(got)), pending_);
                return true;
            }
            // No more source frames, whether at the placement's end or after a read error: the
            // resampler gives up what it still holds.
            resampler_->finish(pending_);
        } catch (const ResamplerError&) {
            // Output of a failed step is discarded, which makes the result below false and ends
            // the filling.
            pending_.clear();
        }
        resampler_.reset();
        if (file_ != nullptr) sf_close(file_);
        file_ = nullptr;
        return !pending_.empty();
    }

    std::int32_t id_;
    std::vector<Piece> pieces_;
    // Matches no piece, so the first produce() opens its file.
    std::size_t current_ = static_cast<std::size_t>(-1);
    std::int64_t next_ = -1;    // the offset the open piece gives next
    std::int64_t source_ = 0;   // the next source frame to read
    std::int64_t skip_ = 0;     // resampled frames before the offset asked for
    SNDFILE* file_ = nullptr;
    int channels_ = 1;
    double fileRate_ = 0;
    std::unique_ptr<StreamingResampler> resampler_;
    std::vector<float> pending_;  // resampled, from `taken_` on not yet given
    std::size_t taken_ = 0;
    std::vector<float> interleaved_;
    std::vector<float> mono_;
    std::set<std::string> failed_;
    ChunkFileOpener opener_;
};

CompositionReader::CompositionReader(const SessionAudioComposition::Playback& playback, const SystemEnv& env)
    : micTrackID_(playback.micTrackID),
      micVolume_(playback.micVolume),
      frameCount_(framesAt(playback.composition.durationTicks)) {
    for (const PlaybackComposition::Track& track : playback.composition.tracks) {
        // Held by pointer because a TrackStream can be neither copied nor moved.
        tracks_.push_back(std::make_unique<TrackStream>(track, env));
    }
}

// Defined here, where TrackStream is a complete type that the owning pointers can delete.
CompositionReader::~CompositionReader() = default;

void CompositionReader::seek(std::int64_t frame) { position_ = std::clamp<std::int64_t>(frame, 0, frameCount_); }

std::size_t CompositionReader::read(std::span<float> out) {
    // With 10000 frames in all and the position at 9000, a buffer of 4096 gets 1000 frames; at the
    // end the count is 0. Samples of `out` beyond the count are left untouched.
    const auto count = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(out.size()), frameCount_ - position_));
    const std::span<float> filled = out.first(count);
    scratch_.resize(count);
    bool written = false;
    for (const auto& track : tracks_) {
        const bool planned = micVolume_ && micTrackID_ == track->id();
        // Only a track without a volume plan can be rendered straight into the output; the
        // microphone track under a plan needs the scratch buffer for its gains.
        if (!written && !planned) {
            track->render(position_, filled);  // the first track needs no sum
            written = true;
            continue;
        }
        // The planned track came first, so the output still holds the caller's old samples and
        // must be silent before anything is added.
        if (!written) std::fill(filled.begin(), filled.end(), 0.0f);
        written = true;
        track->render(position_, scratch_);
        if (planned) {
            gains_.resize(count);
            // The plan is asked by time in seconds from the composition's start, with a gain for
            // each frame of this read.
            micVolume_->volumes(static_cast<double>(position_) / rate, rate, gains_);
            for (std::size_t i = 0; i < count; ++i) filled[i] += scratch_[i] * gains_[i];
        } else {
            // A plain sum without limiting, so loud tracks together can exceed the range of one.
            for (std::size_t i = 0; i < count; ++i) filled[i] += scratch_[i];
        }
    }
    // Without tracks the frames still count as read, as silence.
    if (!written) std::fill(filled.begin(), filled.end(), 0.0f);
    position_ += static_cast<std::int64_t>(count);
    return count;
}

bool CompositionReader::setMicVolume(std::optional<ReviewMicVolume> plan) {
    // An equal plan changes nothing and answers false. A new one applies from the next read(),
    // with no file reopened, because gains are applied after rendering.
    if (plan == micVolume_) return false;
    micVolume_ = std::move(plan);
    return true;
}

}  // namespace auren
