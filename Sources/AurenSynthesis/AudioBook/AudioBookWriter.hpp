#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenSynthesis/AudioBook/AudioBookChapterTrack.hpp"
#include "AurenSynthesis/AudioBook/AudioBookEncoder.hpp"
#include "AurenSynthesis/AudioBook/AudioBookMetadata.hpp"
#include "AurenSynthesis/AudioBook/AudioBookPart.hpp"
#include "AurenSynthesis/AudioBook/AudioBookSummary.hpp"

// The rendered parts of a reading joined into one AAC audio book (mono,
// 22050 Hz, 32 kbit/s, "m4a") with a pause before each part, a chapter
// track and metadata, written under a hidden name beside the output and
// published there without ever replacing a file. Stateless and blocking.
namespace auren::AudioBookWriter {

// Calls made while the book is written; what one throws ends the writing as
// a failure of its own would.
struct Faults {
    // Before each chapter is added, with its index (0, 1, 2 ...).
    std::function<void(std::int64_t index)> chapter{};
    // Before each pause or audio buffer, with its frame position.
    std::function<void(std::int64_t position)> audio{};
};

// The file's metadata items in order: the title ("title", the song name),
// the author ("artist"), the encoding tool "Murmel" ("encoding_tool") and
// the comment ("comment"), each as fileText makes it; an item without a
// value is left out.
std::vector<AudioBookMetadataItem> metadataItems(const AudioBookMetadata& metadata);

// Adds each chapter to `encoder` in order, after `fault` (when given) was
// told its index; each title must make a chapter sample (chapterSample).
// Throws CancellationError once `stop` is asked (tested before each).
void appendChapters(const std::vector<ChapterMark>& marks, AudioBookEncoder& encoder,
                    const std::function<void(std::int64_t index)>& fault, const std::stop_token& stop);

// Joins `parts` into the audio book at `output`, a path or a "file://" URL,
// and tells what was written. Throws AurenError::invalidInput for no parts
// ("A reading needs at least one audio part."), another URL ("Reading output
// must be a file URL."), an output that exists, before or when it is
// published ("Reading output already exists: <path>") and a pause outside 0
// to 3600 s; AurenError::io for parts of different formats or one of no
// usable format, a timeline past 64 bits and a failed encoding; the errors
// of the parts' files, of the audio stream (appendAudio), of `faults` and of
// the publication; CancellationError once `stop` is asked. A failure leaves
// no file behind.
AudioBookSummary write(const std::vector<AudioBookPart>& parts, const AudioBookMetadata& metadata,
                       const std::filesystem::path& output, const Faults& faults, const SystemEnv& env,
                       std::stop_token stop = {});
AudioBookSummary write(const std::vector<AudioBookPart>& parts, const AudioBookMetadata& metadata,
                       const std::filesystem::path& output, const SystemEnv& env,
                       std::stop_token stop = {});

}  // namespace auren::AudioBookWriter
