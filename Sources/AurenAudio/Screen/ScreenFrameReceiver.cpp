/*
 * Decides which frames become keyframes and keeps the session's screen context record in step with
 * them. Frames, `begin`, `end` and `close` are jobs on one serial queue; a frame passes from
 * `receive` through `keyframeStep` and `keep`, which stores a new keyframe, extends the last one
 * or holds the picture back as a candidate. Record and screens are guarded by the mutex. The
 * capture's id in the stored record works as a claim: once another capture has replaced it, this
 * one can no longer write.
 */
#include "AurenAudio/Screen/ScreenFrameReceiver.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <utility>

#include "AurenAudio/Screen/ScreenFrameDifference.hpp"
#include "AurenAudio/Screen/ScreenStoragePolicy.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Concurrency/Pending.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Session/Screen/ScreenContextStore.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren {

namespace {

// The reasons written into the record: `captureFailed` by `fail`, `storageFailed` after an
// exception in the keyframe step, `storageLimit` when the whole capture has reached a limit.
constexpr const char* captureFailed = "captureFailed";
constexpr const char* storageFailed = "storageFailed";
constexpr const char* storageLimit = "storageLimit";

// The last picture judged for a display. The next frame is compared with it to tell a settled
// change from one that is still moving.
struct Sample {
    ScreenFingerprint fingerprint;
    double time = 0;
    std::optional<ScreenImage> image;  // only while it is a pending candidate
};

struct Screen {
    ScreenDisplay display;
    std::optional<ScreenFingerprint> fingerprint;  // of the last kept picture
    std::optional<Sample> previous;
    // Both counts include the display's keyframes from earlier captures in the same record, as
    // `makeScreen` counts them.
    std::int64_t keyframes = 0;
    std::int64_t bytes = 0;
    // An ended screen stays in the map: without its entry, the next late frame would create the
    // screen anew.
    bool ended = false;
    // Set by the first frame that reaches the keyframe step; until then the display is left out of
    // the storage policy's usages.
    bool delivering = false;
    std::optional<UUID> stream;
};

struct State {
    bool stopped = false;
    std::optional<ScreenContextRecord> record;
    // The record as it was last written: what a write failure falls back to,
    // so that no keyframe is listed without its image.
    std::optional<ScreenContextRecord> published;
    std::map<std::uint32_t, Screen> screens;
    // Running total over all displays, compared with the total limit before and after each
    // encoding.
    std::int64_t bytes = 0;
};

struct NewImage {
    std::string id;
    std::string bytes;
};

}  // namespace

struct ScreenFrameReceiver::Core {
    const std::filesystem::path session;
    const double origin;
    // New for each receiver, so that two captures of one session can be told apart in the record.
    const std::string captureID = newUUIDString();
    // The keyframe step calls both callbacks with the mutex held, so they should only hand work
    // on; `fail` calls `onFailure` after releasing it.
    const std::function<void()> onFailure;
    const std::function<void(std::uint32_t)> onDisplayCapped;
    const Encoder encoder;
    const SystemEnv& env;  // the file steps of every read and write
    SerialQueue* queue = nullptr;  // the receiver's; it outlives every job

    // Can be set without the mutex, so a stop takes effect even while a frame is being encoded
    // under the lock. `state.stopped` is the separate, guarded flag for an end decided within the
    // keyframe step.
    std::atomic<bool> stopped{false};
    Mutex mutex;
    State state AUREN_GUARDED_BY(mutex);

    Core(std::filesystem::path session, double origin, std::function<void()> onFailure,
         std::function<void(std::uint32_t)> onDisplayCapped, Encoder encoder, const SystemEnv& env)
        : session(std::move(session)),
          origin(origin),
          onFailure(std::move(onFailure)),
          onDisplayCapped(std::move(onDisplayCapped)),
          encoder(std::move(encoder)),
          env(env) {}

    // ---- The record ---------------------------------------------------------

    // Claims the record for this generation; `fresh` also clears the failure.
    void claim(bool fresh) AUREN_REQUIRES(mutex) {
        const std::string sessionID = SessionArchive::readManifest(session, env).id;
        auto record = ScreenContextStore::update(
            session, sessionID,
            [&](ScreenContextRecord& stored) {
                // From here on an earlier capture's `publish` throws and its `seal` leaves the
                // record untouched.
                stored.captureID = captureID;
                stored.ocrID.reset();
                if (fresh) stored.failure.reset();
            },
            env);
        state.record = record;
        state.published = std::move(record);
    }

    // Writes `record` (and first the new image) while the stored record still
    // names this generation.
    void publish(const ScreenContextRecord& record, const std::optional<NewImage>& image) AUREN_REQUIRES(mutex) {
        ScreenContextStore::update(
            session, record.sessionID,
            [&](ScreenContextRecord& stored) {
                // Checked inside the update, against the record as stored now, not against the
                // copy in memory.
                if (stored.captureID != captureID) {
                    throw AurenError::unavailable("This screen capture generation ended.");
                }
                // The image goes first: if writing it throws, the record that would list it is not
                // replaced.
                if (image) {
                    AtomicFile::ensurePrivateDirectory(ScreenContextStore::directory(session), env);
                    AtomicFile::create(image->bytes, ScreenContextStore::image(image->id, session), 0600, env);
                }
                stored = record;
            },
            env);
        // Reached only when the update succeeded, so a failed write leaves the previous value to
        // fall back to.
        state.published = record;
    }

    // Gives up the claim, after which this capture's `publish` throws. Pending candidates are
    // dropped without being stored.
    void seal(const std::optional<std::string>& failure) AUREN_REQUIRES(mutex) {
        for (auto& [id, screen] : state.screens) screen.previous.reset();
        if (!state.record) return;
        try {
            state.record = ScreenContextStore::update(
                session, state.record->sessionID,
                [&](ScreenContextRecord& stored) {
                    if (stored.captureID != captureID) return;
                    // A reason already stored stays, so the first failure is the one that remains.
                    if (failure && !stored.failure) stored.failure = failure;
                    stored.captureID.reset();
                },
                env);
        } catch (...) {
            // The error is swallowed so that `close` still completes and `fail` still reports.
            state.record.reset();
        }
    }

    // ---- Screens ------------------------------------------------------------

    bool current(std::uint32_t displayID, const std::optional<UUID>& token) const AUREN_REQUIRES(mutex) {
        const auto found = state.screens.find(displayID);
        // A display without an entry accepts any token, so a frame may come before `begin`. Once
        // there is an entry, only its own stream's frames pass.
        return found == state.screens.end() || found->second.stream == token;
    }

    // The fingerprint stays empty, so the first usable picture of the new screen is stored at
    // once, whatever the record already holds.
    Screen makeScreen(const ScreenDisplay& display, const std::optional<UUID>& token) const AUREN_REQUIRES(mutex) {
        Screen screen;
        screen.display = display;
        screen.stream = token;
        if (!state.record) return screen;
        const auto& frames = state.record->frames;
        // Stands in for keyframes recorded without a size: with 1000 bytes over 4 frames, each of
        // them counts 250. The check for no frames avoids a division by zero.
        const std::int64_t share =
            frames.empty() ? 0 : state.record->imageBytes / static_cast<std::int64_t>(frames.size());
        for (const auto& frame : frames) {
            if (!frame.display || frame.display->id != display.id) continue;
            ++screen.keyframes;
            screen.bytes += frame.bytes.value_or(share);
        }
        return screen;
    }

    void clearPending() AUREN_REQUIRES(mutex) {
        for (auto& [id, screen] : state.screens) screen.previous.reset();
    }

    // ---- The keyframe step --------------------------------------------------

    void stopForStorage(Screen& screen) AUREN_REQUIRES(mutex) {
        state.record->failure = storageLimit;
        // Set before publishing: should the write throw, the capture is stopped all the same, and
        // the handler in `keyframeStep` calls `onFailure` instead.
        state.stopped = true;
        // A new screen is not in the map yet, so `clearPending` would miss it.
        screen.previous.reset();
        clearPending();
        publish(*state.record, std::nullopt);
        onFailure();
    }

    // Stores `image` as a new keyframe of `screen`; true when it was added.
    bool store(const ScreenImage& image, const ScreenFingerprint& fingerprint, double candidateStart, double time,
               std::optional<std::size_t> latest, Screen& screen) AUREN_REQUIRES(mutex) {
        auto& record = *state.record;
        // A limit that is already reached is noticed before any effort goes into encoding.
        if (static_cast<std::int64_t>(record.frames.size()) >= ScreenContextStore::maximumFrames ||
            state.bytes >= ScreenContextStore::maximumTotalImageBytes) {
            stopForStorage(screen);
            return false;
        }
        std::string bytes = encoder(image);
        const auto size = static_cast<std::int64_t>(bytes.size());
        if (size > ScreenContextStore::maximumImageBytes ||
            state.bytes + size > ScreenContextStore::maximumTotalImageBytes) {
            stopForStorage(screen);
            return false;
        }
        const double latestEnd = latest ? record.frames[*latest].end : 0;
        // Keeps keyframes of one display from overlapping. With the latest ending at 12.0, a
        // candidate from 11.5 seen again at 12.5 is stored as 12.0 to 12.5.
        const double start = std::max(candidateStart, latestEnd);
        const double end = std::max(time, start);
        ScreenKeyframe keyframe{newUUIDString(), start, end, std::nullopt, screen.display, size};
        // The capture may have been stopped during the encoding. Nothing has been changed up to
        // this point, so leaving here needs no undoing.
        if (stopped) return false;

        // Copied because the keyframe is moved into the list before its id names the image file.
        const std::string id = keyframe.id;
        // Inserting can shift the frames behind it, so `latest` must not be used after this.
        record.frames.insert(record.frames.begin() + static_cast<std::ptrdiff_t>(record.insertionIndex(start)),
                             std::move(keyframe));
        state.bytes += size;
        record.imageBytes = state.bytes;
        ++screen.keyframes;
        screen.bytes += size;
        screen.fingerprint = fingerprint;
        // Without an image, so the picture just stored does not count as a pending candidate.
        screen.previous = Sample{fingerprint, time, std::nullopt};
        publish(record, NewImage{id, std::move(bytes)});
        return true;
    }

    void extend(std::optional<std::size_t> latest, double time) AUREN_REQUIRES(mutex) {
        if (!latest) return;
        auto& frame = state.record->frames[*latest];
        // The end never moves backwards, even if a frame arrives with an earlier time.
        frame.end = std::max(frame.end, time);
        publish(*state.record, std::nullopt);
    }

    // Decides about one frame of `screen`; true when a keyframe was added.
    bool keep(const ScreenImage* image, double time, std::int64_t status, Screen& screen) AUREN_REQUIRES(mutex) {
        // Without a record the step claims it itself, and leaves a stored failure in place.
        if (!state.record) claim(false);
        std::optional<std::size_t> latest;
        const auto& frames = state.record->frames;
        // Searches from the back for this display's last keyframe in the list; frames recorded
        // without a display are passed over.
        for (std::size_t i = frames.size(); i > 0; --i) {
            if (frames[i - 1].display && frames[i - 1].display->id == screen.display.id) {
                latest = i - 1;
                break;
            }
        }

        // An idle frame repeats the picture before it, so a pending candidate has settled. One
        // seen at 4.0 and followed by an idle frame at 5.0 becomes a keyframe from 4.0 to 5.0.
        if (status == ScreenFrame::idle) {
            if (!screen.fingerprint) return false;
            if (screen.previous && screen.previous->image) {
                // Copied because `store` overwrites or clears `screen.previous` while still using
                // the values passed to it.
                const Sample pending = *screen.previous;
                return store(*pending.image, pending.fingerprint, pending.time, time, latest, screen);
            }
            extend(latest, time);
            return false;
        }
        if (!image) return false;
        const auto fingerprint = ScreenFrameDifference::fingerprint(*image);
        if (!fingerprint) return false;

        const std::optional<ScreenFingerprint> retained = screen.fingerprint;
        const std::optional<ScreenFingerprint> pendingPrint =
            screen.previous ? std::optional<ScreenFingerprint>(screen.previous->fingerprint) : std::nullopt;
        const bool pendingImage = screen.previous && screen.previous->image;
        if (ScreenFrameDifference::settledChange(*fingerprint, retained, pendingPrint)) {
            // From the earlier sample when that already showed this picture.
            double candidateStart = time;
            if (retained && screen.previous &&
                ScreenFrameDifference::unchanged(*fingerprint, screen.previous->fingerprint)) {
                candidateStart = screen.previous->time;
            }
            return store(*image, *fingerprint, candidateStart, time, latest, screen);
        }
        // New but still moving: the picture is held as the candidate, replacing an older one,
        // until a later frame or an idle one settles it.
        if (ScreenFrameDifference::meaningful(*fingerprint, retained)) {
            screen.previous = Sample{*fingerprint, time, *image};
            return false;
        }
        // The picture is close to the kept one again after something else was shown. It gets its
        // own keyframe from now on, since extending the old one would claim the time in between as
        // well.
        if (pendingImage) return store(*image, *fingerprint, time, time, latest, screen);
        // Small changes keep the last keyframe going, but the sample still moves on, so that
        // movement is measured from frame to frame.
        screen.previous = Sample{*fingerprint, time, std::nullopt};
        extend(latest, time);
        return false;
    }

    void keyframeStep(const ScreenImage* image, double time, std::int64_t status, const ScreenDisplay& display,
                      const std::optional<UUID>& token) AUREN_REQUIRES(mutex) {
        if (state.stopped || !current(display.id, token)) return;
        const auto found = state.screens.find(display.id);
        const bool isNew = found == state.screens.end();
        Screen made;
        // Built aside and added to the map only after `keep` returned, so an exception leaves no
        // half-made entry.
        if (isNew) made = makeScreen(display, token);
        Screen& screen = isNew ? made : found->second;
        if (screen.ended) return;
        screen.delivering = true;
        bool added = false;
        // An exception from the encoder ends up here just like a failed write, and is recorded as
        // `storageFailed` too.
        try {
            added = keep(image, time, status, screen);
        } catch (...) {
            // The capture ends here; what keep changed of this screen no
            // longer matters, since nothing more is kept.
            state.stopped = true;
            clearPending();
            if (state.published) {
                ScreenContextRecord fallback = *state.published;
                fallback.failure = storageFailed;
                try {
                    publish(fallback, std::nullopt);
                } catch (...) {
                    // Written only while the record still names this generation.
                }
            }
            onFailure();
            return;
        }
        if (isNew) state.screens[display.id] = std::move(made);
        // The displays' usage grows only with a new keyframe, so the policy is asked only then.
        if (state.stopped || !added || !state.record) return;

        std::vector<ScreenStoragePolicy::Usage> usages;
        for (const auto& [id, each] : state.screens) {
            if (!each.ended && each.delivering) usages.push_back({each.display, each.keyframes, each.bytes});
        }
        const auto capped = ScreenStoragePolicy::displaysToStop(
            usages, static_cast<std::int64_t>(state.record->frames.size()), state.bytes,
            ScreenContextStore::maximumFrames, ScreenContextStore::maximumTotalImageBytes);
        for (const auto id : capped) {
            auto& each = state.screens[id];
            // Marked before the callback, so frames still queued for the display are refused while
            // its stream is being stopped.
            each.ended = true;
            each.previous.reset();
            onDisplayCapped(id);
        }
    }

    // ---- Entry points (on the queue) ---------------------------------------

    void start() {
        MutexLock lock(mutex);
        try {
            claim(true);
            // Images of earlier captures count towards the total limit.
            state.bytes = state.record->imageBytes;
        } catch (...) {
            state.stopped = true;
            lock.unlock();
            // If nothing was claimed, the queued `seal` has no record to write to, and only
            // `onFailure` tells of the failed start.
            fail();
        }
    }

    void fail() {
        // Only the first stop counts: a second failure, or one after `close`, is not reported.
        if (stopped.exchange(true)) return;
        // The receiver drains its queue before its core goes.
        queue->async([this] {
            {
                MutexLock lock(mutex);
                seal(captureFailed);
            }
            onFailure();
        });
    }

    void receive(const ScreenFrame& frame, const ScreenDisplay& display, const UUID& token) {
        {
            MutexLock lock(mutex);
            // Checked again further down, because the lock is released in between.
            if (!current(display.id, token)) return;
        }
        if (!frame.status || !std::isfinite(frame.presentationTime)) return;
        const std::int64_t status = *frame.status;
        // The display shows nothing to keep. Forgetting its fingerprint makes the next complete
        // picture a new keyframe, where otherwise the old one could be extended across the gap.
        if (status != ScreenFrame::complete && status != ScreenFrame::idle) {
            MutexLock lock(mutex);
            const auto found = state.screens.find(display.id);
            if (current(display.id, token) && found != state.screens.end()) {
                found->second.fingerprint.reset();
                found->second.previous.reset();
            }
            return;
        }
        // With an origin of 100.0, a frame at 103.25 falls on 3.25, and one at 99.5, from before
        // the recording, on 0.
        const double time = std::max(frame.presentationTime - origin, 0.0);
        if (!std::isfinite(time) || stopped) return;
        MutexLock lock(mutex);
        const ScreenImage* image = status == ScreenFrame::complete && frame.image ? &*frame.image : nullptr;
        keyframeStep(image, time, status, display, token);
    }

    // Lists only displays that have a keyframe in the record; a later frame in the list overrides
    // an earlier one for the same id. Without a record the list is empty.
    std::vector<ScreenDisplay> knownDisplays() {
        MutexLock lock(mutex);
        std::map<std::uint32_t, ScreenDisplay> byID;
        if (state.record) {
            for (const auto& frame : state.record->frames) {
                if (frame.display) byID[frame.display->id] = *frame.display;
            }
        }
        std::vector<ScreenDisplay> displays;
        for (const auto& [id, display] : byID) displays.push_back(display);
        std::stable_sort(displays.begin(), displays.end(),
                         [](const auto& a, const auto& b) { return a.number < b.number; });
        return displays;
    }
};

std::shared_ptr<ScreenFrameReceiver> ScreenFrameReceiver::make(std::filesystem::path session, double origin,
                                                               std::function<void()> onFailure,
                                                               std::function<void(std::uint32_t)> onDisplayCapped,
                                                               Encoder encoder, const SystemEnv& env) {
    auto core = std::make_shared<Core>(std::move(session), origin, std::move(onFailure), std::move(onDisplayCapped),
                                       std::move(encoder), env);
    std::shared_ptr<ScreenFrameReceiver> receiver(new ScreenFrameReceiver(core));
    // Queued before the receiver is handed out, so the claim runs ahead of every job its users
    // add.
    receiver->queue_->async([core] { core->start(); });
    return receiver;
}

ScreenFrameReceiver::ScreenFrameReceiver(std::shared_ptr<Core> core)
    : core_(std::move(core)), queue_(std::make_unique<SerialQueue>("ca.tavaro.auren.screen")) {
    core_->queue = queue_.get();
}

ScreenFrameReceiver::~ScreenFrameReceiver() = default;

const std::string& ScreenFrameReceiver::captureID() const noexcept { return core_->captureID; }

// The answer is worked out on the queue behind the start, so it reflects the record as claimed,
// with the displays of earlier captures.
Task<std::vector<ScreenDisplay>> ScreenFrameReceiver::knownDisplays() {
    auto made = makePending<std::vector<ScreenDisplay>>();
    queue_->async([core = core_, resolver = std::move(made.first)] {
        resolver.deliver([&] { return core->knownDisplays(); });
    });
    co_return co_await std::move(made.second);
}

void ScreenFrameReceiver::begin(const ScreenDisplay& display, std::optional<UUID> stream) {
    queue_->async([core = core_, display, stream] {
        MutexLock lock(core->mutex);
        // Replaces an existing entry, which lifts its end, forgets its pictures and refuses frames
        // of the previous stream from now on.
        core->state.screens[display.id] = core->makeScreen(display, stream);
    });
}

void ScreenFrameReceiver::end(std::uint32_t displayID) {
    queue_->async([core = core_, displayID] {
        MutexLock lock(core->mutex);
        const auto found = core->state.screens.find(displayID);
        if (found == core->state.screens.end()) return;
        found->second.ended = true;
        found->second.previous.reset();
    });
}

void ScreenFrameReceiver::submit(ScreenFrame frame, ScreenDisplay display, UUID stream) {
    // The job holds the core, not the receiver, and returns to the delivering thread without
    // waiting for the encoding.
    queue_->async([core = core_, frame = std::move(frame), display, stream] { core->receive(frame, display, stream); });
}

void ScreenFrameReceiver::receive(const ScreenFrame& frame, const ScreenDisplay& display, const UUID& stream) {
    core_->receive(frame, display, stream);
}

// Runs the keyframe step directly on the calling thread. The time must already be relative to the
// origin, since none of the checks and conversions of the other overload apply.
void ScreenFrameReceiver::receive(std::optional<ScreenImage> image, double time, std::int64_t status,
                                  const ScreenDisplay& display, const std::optional<UUID>& stream) {
    MutexLock lock(core_->mutex);
    core_->keyframeStep(image ? &*image : nullptr, time, status, display, stream);
}

void ScreenFrameReceiver::failed() { core_->fail(); }

Task<void> ScreenFrameReceiver::close() {
    // Set before the job is queued, so frames still waiting are skipped instead of being encoded
    // first.
    core_->stopped = true;
    auto made = makePending<void>();
    queue_->async([core = core_, resolver = std::move(made.first)] {
        {
            MutexLock lock(core->mutex);
            // Runs behind every job queued earlier. After a failure the claim is already gone, so
            // this second `seal` changes nothing in the stored record.
            core->seal(std::nullopt);
        }
        // Resolved outside the lock, so whoever resumes does not run with the mutex held.
        resolver.resolve();
    });
    co_await std::move(made.second);
}

}  // namespace auren
