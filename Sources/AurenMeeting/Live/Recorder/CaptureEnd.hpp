#pragma once

#include <string>

namespace auren {

// Why a capture epoch ended, or why it did not start.
class CaptureEnd {
public:
    enum class Kind { failed, startFailed, requested, configurationChanged, userStoppedSharing };

    static CaptureEnd failed(std::string message) { return CaptureEnd(Kind::failed, std::move(message)); }
    static CaptureEnd startFailed(std::string message) { return CaptureEnd(Kind::startFailed, std::move(message)); }
    static CaptureEnd requested() { return CaptureEnd(Kind::requested, "Capture stopped."); }
    static CaptureEnd configurationChanged() {
        return CaptureEnd(Kind::configurationChanged, "The audio device configuration changed.");
    }
    static CaptureEnd userStoppedSharing() { return CaptureEnd(Kind::userStoppedSharing, "Sharing was stopped."); }

    Kind kind() const noexcept { return kind_; }
    // The given text of a failure, else the fixed sentence of the case.
    const std::string& message() const noexcept { return message_; }

    bool operator==(const CaptureEnd&) const = default;

private:
    CaptureEnd(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

    Kind kind_;
    std::string message_;
};

}  // namespace auren
