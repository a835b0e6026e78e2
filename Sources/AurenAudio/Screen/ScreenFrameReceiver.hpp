#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenAudio/Screen/ScreenFrame.hpp"
#include "AurenAudio/Screen/ScreenImage.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Concurrency/SerialQueue.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Session/Screen/ScreenDisplay.hpp"

namespace auren {

// Turns the frames of one capture generation of a meeting into stored
// keyframes: per display it keeps a picture once it has changed against the
// last keyframe and settled (at most one pending candidate per display),
// writes its JPEG as screen/<id>.jpg and lists it in screen/context.json,
// extends the last keyframe while the picture stays, and enforces the screen
// context's limits: a display over its share of the budget is capped
// (`onDisplayCapped`), a spent budget or a failed write stops the capture
// (`onFailure`, the record's failure "storageLimit" or "storageFailed").
//
// All its work runs on its serial queue "ca.tavaro.auren.screen", in call
// order; the record is claimed first (captureID set to this generation's id).
// The record is only ever changed through the store's locked update, and only
// while it still names this generation. The callbacks come from the queue and
// must only hand the event over.
class ScreenFrameReceiver {
public:
    // A picture to its stored image bytes; may throw.
    using Encoder = std::function<std::string(const ScreenImage&)>;

    // Every file step goes through `env`, which must outlive the receiver.
    static std::shared_ptr<ScreenFrameReceiver> make(std::filesystem::path session, double origin,
                                                     std::function<void()> onFailure,
                                                     std::function<void(std::uint32_t)> onDisplayCapped,
                                                     Encoder encoder, const SystemEnv& env);
    // Runs the queued work, then ends the queue. Never from the queue itself.
    ~ScreenFrameReceiver();
    ScreenFrameReceiver(const ScreenFrameReceiver&) = delete;
    ScreenFrameReceiver& operator=(const ScreenFrameReceiver&) = delete;

    // This generation's id in screen/context.json (an upper-case UUID).
    const std::string& captureID() const noexcept;
    SerialQueue& queue() noexcept { return *queue_; }

    // The displays the record's keyframes name (each as its last keyframe
    // shows it), by number.
    Task<std::vector<ScreenDisplay>> knownDisplays();
    // A stream of `display` begins (its token, if any): a fresh entry for the
    // display, counting its keyframes and bytes in the record.
    void begin(const ScreenDisplay& display, std::optional<UUID> stream);
    // The display's stream ended: its later frames are dropped.
    void end(std::uint32_t displayID);
    // A platform frame, from any thread: received on the queue.
    void submit(ScreenFrame frame, ScreenDisplay display, UUID stream);

    // On the queue: a platform frame; then the keyframe step for a decoded one.
    void receive(const ScreenFrame& frame, const ScreenDisplay& display, const UUID& stream);
    void receive(std::optional<ScreenImage> image, double time, std::int64_t status, const ScreenDisplay& display,
                 const std::optional<UUID>& stream);

    // From any thread: stops the capture; the record gets "captureFailed"
    // and `onFailure` is called, unless the receiver was stopped before.
    void failed();
    // Stops the capture at once and returns when the record was sealed
    // (captureID cleared) without a failure.
    Task<void> close();

    struct Core;

private:
    explicit ScreenFrameReceiver(std::shared_ptr<Core> core);

    const std::shared_ptr<Core> core_;
    const std::unique_ptr<SerialQueue> queue_;
};

}  // namespace auren
