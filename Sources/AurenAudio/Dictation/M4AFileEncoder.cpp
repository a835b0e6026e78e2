/*
 * Joins an AAC stream encoder to the descriptor it writes through and adds the flush to disk at
 * the end.
 */
#include "AurenAudio/Dictation/M4AFileEncoder.hpp"

#include <utility>

#include "AurenAudio/Files/AACStreamEncoder.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"

namespace auren {

M4AFileEncoder::M4AFileEncoder(UniqueFD file, std::string name, int sampleRate, std::int64_t bitRate,
                               const SystemEnv& env)
    : file_(std::move(file)), name_(std::move(name)), env_(env) {
    // The stream only borrows the descriptor. Being declared after file_, it is destroyed first,
    // while the descriptor is still open.
    stream_ = std::make_unique<AACStreamEncoder>(
        AACStreamEncoder::Request{.descriptor = file_.get(), .sampleRate = sampleRate, .bitRate = bitRate, .env = env_});
    stream_->start();
}

M4AFileEncoder::~M4AFileEncoder() = default;

void M4AFileEncoder::write(std::span<const float> samples) { stream_->write(samples); }

void M4AFileEncoder::finish() {
    if (finished_) return;
    // Set first, so a finish that threw is not tried again.
    finished_ = true;
    stream_->finish();
    // Comes last, so that the index just written is flushed too.
    AtomicFile::syncData(file_.get(), name_, env_);
}

}  // namespace auren
