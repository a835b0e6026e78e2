#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenAudio/Screen/ScreenImage.hpp"
#include "AurenCore/Concurrency/SharedDeadline.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Session/Screen/ScreenTextLine.hpp"

namespace auren {

// After a meeting, the text of its stored screen keyframes: each keyframe
// image is read, its text lines recognised and stored with the keyframe in
// screen/context.json, in small bounded batches that any later caller
// continues (a keyframe counts as done once it has lines).
//
// A batch owns the record through its generation, written as the record's
// `ocrID` (which also ends any capture still naming the record, by clearing
// `captureID`); every later change checks the generation, so a newer batch
// shuts an older one out, and the batch clears it when it ends.
namespace MeetingScreenOCR {

// Keyframes one bounded batch recognises at most, and its time limit.
inline constexpr std::int64_t batchFrames = 8;
inline constexpr std::chrono::seconds batchTimeout{5};

// Limits of one image (the store sets the longest line, the largest image
// file and its largest side).
inline constexpr std::size_t maximumObservations = 64;
inline constexpr std::size_t maximumImageCharacters = 4000;

// Recognises the text lines of one picture for the wanted languages.
using Recognizer =
    std::function<std::vector<ScreenTextLine>(const ScreenImage& image, const std::vector<std::string>& languages)>;

// What callers may bind around one call (all absent in normal use).
struct Options {
    std::optional<std::chrono::nanoseconds> timeLimit{};  // replaces the time limit of processBounded
    std::shared_ptr<SharedDeadline> deadline{};           // also bounds processBounded's wait
    std::function<void()> onBatchEnd{};                   // called once whenever a batch ends
};

// The text lines of a picture, by tesseract with the installed languages
// that serve the wanted tags (its default when none does): at most 64
// lines, each at most 1000 user-perceived characters and 4000 for all lines,
// boxes as fractions of the picture with the origin at the lower-left
// corner, confidence from 0 to 1. Fails when the recogniser cannot load or
// run.
std::vector<ScreenTextLine> recognize(const ScreenImage& image, const std::vector<std::string>& languages);

// The work of one bounded batch: the session's keyframes to read, in which
// languages, through whose file steps, the keyframes it reads at most and how
// long it may take.
struct BoundedBatch {
    std::filesystem::path session;
    std::string sessionID;
    std::vector<std::string> languages;
    // Every read and write of the screen context; required, and must outlive
    // the batch.
    std::reference_wrapper<const SystemEnv> env;
    std::chrono::nanoseconds timeout = batchTimeout;
    std::int64_t maximumFrames = batchFrames;
    Recognizer recognizer = recognize;
    Options options{};
};

// One batch of at most `maximumFrames` keyframes without lines, within
// `timeout` (or the options' limit and deadline), run on `workers`. True
// when afterwards every keyframe has lines (or there is no record or no
// keyframe); false when the batch ran out of time or keyframes without
// lines remain. A stop of `token` is a CancellationError; other failures of
// the batch are thrown.
bool processBounded(const BoundedBatch& batch, WorkerPool& workers, std::stop_token token = {});

// The same without a time or keyframe limit: `work`'s timeout and
// maximumFrames are not used.
void process(const BoundedBatch& work, std::stop_token token = {});

}  // namespace MeetingScreenOCR

}  // namespace auren
