/*
 * Plays a reading's buffers back to back through one player node, which is pulled either by a live
 * sound server stream or by `renderOffline`. The first `schedule` fixes the format and builds the
 * node, `play` starts the stream, and finished buffers come back as reports posted to the main
 * executor. Each report carries the generation it was scheduled under, and `stop` or a change in
 * the sound system raises that number so that older reports are dropped. The last position read is
 * kept, so it can still be asked for during a pause.
 */
#include "AurenContent/ReadingPlayback/EngineSegmentOutput.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "AurenContent/ReadingPlayback/PulseSegmentStream.hpp"
#include "AurenContent/ReadingPlayback/SegmentPlayerNode.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Concurrency/Executor.hpp"

namespace auren {

EngineSegmentOutput::EngineSegmentOutput(Request request)
    : main_(request.main), manualRendering_(request.manualRendering) {}

std::shared_ptr<EngineSegmentOutput> EngineSegmentOutput::make(Request request) {
    return std::shared_ptr<EngineSegmentOutput>(new EngineSegmentOutput(std::move(request)));
}

// Ends the stream while the node and the other members still exist.
EngineSegmentOutput::~EngineSegmentOutput() { stream_.reset(); }

void EngineSegmentOutput::connect(const AudioFormat& format) {
    if (format_) {
        if (*format_ != format) throw AurenError::io("The reading's parts do not share one audio format.");
        return;
    }
    auto node = std::make_shared<SegmentPlayerNode>(format.channels());
    if (!manualRendering_) {
        // The stream is owned by this output, so its callbacks hold the output weakly; a strong
        // reference would keep both alive for good.
        const std::weak_ptr<EngineSegmentOutput> weak = weak_from_this();
        const std::weak_ptr<Executor> main = main_;
        PulseSegmentStream::Request request{
            format, node,
            [](std::vector<SegmentPlayerNode::Completion> completions) {
                for (auto& completion : completions) {
                    if (completion) completion();
                }
            },
            [weak, main] {
                if (const auto executor = main.lock()) {
                    executor->post([weak] {
                        if (const auto self = weak.lock()) self->configurationChanged();
                    });
                }
            }};
        stream_ = std::make_unique<PulseSegmentStream>(std::move(request));
    }
    // Stored only after the stream was made. If making it throws, `format_` stays empty and the
    // next schedule connects again.
    node_ = std::move(node);
    format_ = format;
}

void EngineSegmentOutput::schedule(std::shared_ptr<const PCMBuffer> buffer, std::function<void()> played) {
    if (buffer == nullptr) throw AurenError::invalidInput("A reading's buffer was missing.");
    connect(buffer->format());
    // The generation is taken now and compared when the report arrives, so a report already posted
    // when `stop` runs is ignored too.
    const std::uint64_t generation = generation_;
    const std::weak_ptr<EngineSegmentOutput> weak = weak_from_this();
    const std::weak_ptr<Executor> main = main_;
    // Runs on the thread that rendered or played the buffer; the report
    // itself runs on the main executor.
    node_->schedule(std::move(buffer), [weak, main, generation, played = std::move(played)] {
        const auto executor = main.lock();
        if (!executor) return;
        executor->post([weak, generation, played] {
            const auto self = weak.lock();
            if (!self || self->generation_ != generation) return;
            if (!self->manualRendering_ && !self->running_) return;
            if (played) played();
        });
    });
}

void EngineSegmentOutput::play() {
    if (!format_) return;
    node_->play();
    if (!running_) {
        if (stream_ != nullptr) {
            try {
                // The node was set playing before the start; on failure it is paused again and
                // `running_` stays false, so a later `play` makes a full new attempt.
                stream_->start();
            } catch (...) {
                node_->pause();
                throw;
            }
        }
        running_ = true;
    } else if (stream_ != nullptr) {
        // `pause` leaves `running_` set, so resuming comes through here and restarts the paused
        // stream.
        stream_->start();
    }
}

void EngineSegmentOutput::refreshPlayed() {
    // The count is left alone while the node is not playing, and also when the stream has no
    // position to give, so the last reading stands.
    if (!node_ || !node_->isPlaying()) return;
    if (stream_ == nullptr) {
        lastPlayed_ = std::max<std::int64_t>(node_->sampleTime(), 0);
    } else if (const auto played = stream_->playedFrames()) {
        lastPlayed_ = std::max<std::int64_t>(*played, 0);
    }
}

void EngineSegmentOutput::pause() {
    if (!node_) return;
    // The position must be read before the node pauses, because `refreshPlayed` ignores a node
    // that is not playing.
    refreshPlayed();
    node_->pause();
    if (stream_ != nullptr) stream_->pause();
}

void EngineSegmentOutput::stop() {
    // Drops the reports of everything scheduled so far. The format, node and stream stay, so the
    // output can be scheduled and played again, but not in another format.
    ++generation_;
    if (node_) node_->stop();
    if (stream_ != nullptr) stream_->stop();
    running_ = false;
    lastPlayed_ = 0;
}

std::int64_t EngineSegmentOutput::playedFrames() {
    refreshPlayed();
    return lastPlayed_;
}

void EngineSegmentOutput::configurationChanged() {
    ++generation_;
    refreshPlayed();
    // The listener is copied first, so it may replace or clear `onInterrupted` while it runs.
    const auto listener = onInterrupted;
    if (listener) listener();
}

PCMBuffer EngineSegmentOutput::renderOffline(std::int64_t frames) {
    if (!manualRendering_) throw AurenError::invalidInput("A live reading output cannot be rendered offline.");
    if (!format_) throw AurenError::invalidInput("The reading output has no format before its first buffer.");
    // A request for 10000 frames gives 4096, and a negative one gives an empty buffer.
    const std::int64_t count = std::clamp<std::int64_t>(frames, 0, maximumRenderFrames);
    const auto standard = AudioFormat::standard(format_->sampleRate(), format_->channels());
    auto rendered = PCMBuffer::make(*standard, count);
    rendered->setFrameLength(count);
    if (!running_ || count == 0) return std::move(*rendered);
    const auto channels = static_cast<std::size_t>(format_->channels());
    std::vector<float> interleaved(static_cast<std::size_t>(count) * channels);
    if (node_->render(interleaved)) {
        for (std::size_t channel = 0; channel < channels; ++channel) {
            auto plane = rendered->floatPlane(static_cast<int>(channel));
            for (std::size_t frame = 0; frame < static_cast<std::size_t>(count); ++frame) {
                // The node renders interleaved samples and the result has one plane per channel:
                // in stereo, frame 3 of channel 1 comes from index 7.
                plane[frame] = interleaved[frame * channels + channel];
            }
        }
    }
    // These completions are the closures made in `schedule`: they post to the main executor, so
    // `played` is not called directly from here.
    for (auto& completion : node_->takeFinished(node_->sampleTime())) {
        if (completion) completion();
    }
    return std::move(*rendered);
}

}  // namespace auren
