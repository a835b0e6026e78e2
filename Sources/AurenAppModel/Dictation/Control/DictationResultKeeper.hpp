#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "AurenAppModel/Dictation/Control/DictationOverlayControl.hpp"
#include "AurenAppModel/Dictation/Control/DictationSessionState.hpp"
#include "AurenAppModel/Dictation/Control/DictationSwitchState.hpp"

namespace auren {

class Executor;
class TaskTimer;

// What the kept result works through: the shared fields, the main executor
// and the timer its expiry waits on, the clipboard, and the delegate's side
// (each closure holds the delegate weakly).
struct DictationResultRequest {
    std::shared_ptr<DictationSwitchState> state;
    std::shared_ptr<DictationSessionState> session;
    std::shared_ptr<Executor> main;
    std::shared_ptr<TaskTimer> timer;
    // Replaces the clipboard's text; whether it was written.
    std::function<bool(const std::string& text)> writeClipboard;
    // The controller is idle (or there is none).
    std::function<bool()> controllerIdle;
    // A dictation runs or its model fix is finishing.
    std::function<bool()> busy;
    // Ends the controller's dictation (it reports idle when it was not).
    std::function<void()> cancelController;
    // `hide` and `cancelHide` are used.
    DictationOverlayControl overlay;
    std::function<void()> rebuildMenu;
};

// The last non-empty dictation result that Copy Result and Copy Original
// offer: concluded at the end of each dictation, kept for ten minutes or
// until replaced or discarded, and copied to the clipboard on request. Used
// on the main executor only.
class DictationResultKeeper : public std::enable_shared_from_this<DictationResultKeeper> {
public:
    static constexpr std::chrono::seconds keptFor{600};
    static constexpr const char* copiedMessage = "Copied \u2014 paste where you choose";
    static constexpr const char* copyFailedMessage = "Clipboard write failed; result is still available";
    static constexpr const char* copiedOriginalMessage = "Copied the text as heard, before any fixes";
    static constexpr const char* copyOriginalFailedMessage = "Clipboard write failed; the original is still available";

    static std::shared_ptr<DictationResultKeeper> make(DictationResultRequest request);
    ~DictationResultKeeper();
    DictationResultKeeper(const DictationResultKeeper&) = delete;
    DictationResultKeeper& operator=(const DictationResultKeeper&) = delete;

    // Concludes the awaited result with the session's result text and
    // original: a new non-empty one is kept and its expiry starts again; an
    // empty one after a kept one says so in the status line while a
    // dictation's phase is not idle.
    void retain();
    // Drops the kept result and ends the dictation state; nothing while a
    // dictation runs or its model fix finishes.
    void discard();
    // The kept text (original) put on the clipboard, with the status line
    // saying whether it was; nothing when it is empty.
    void copyResult();
    void copyOriginal();

    bool expiryPending() const noexcept { return static_cast<bool>(cancelExpiry_); }

private:
    explicit DictationResultKeeper(DictationResultRequest request);
    void scheduleExpiry();
    void cancelExpiry();
    void expire(std::uint64_t generation);
    void copy(const std::string& text, const char* copied, const char* failed);

    DictationResultRequest request_;
    std::uint64_t generation_ = 0;
    std::function<void()> cancelExpiry_;
};

}  // namespace auren
