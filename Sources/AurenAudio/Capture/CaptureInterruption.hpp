#pragma once

#include <exception>

namespace auren {

// Why a running capture ended without failing: the audio devices changed
// under it, or the user stopped the sharing of system audio.
class CaptureInterruption : public std::exception {
public:
    enum class Kind { configurationChanged, userStoppedSharing };

    static CaptureInterruption configurationChanged() { return CaptureInterruption(Kind::configurationChanged); }
    static CaptureInterruption userStoppedSharing() { return CaptureInterruption(Kind::userStoppedSharing); }

    Kind kind() const noexcept { return kind_; }
    // "The audio device configuration changed." / "Screen and system audio sharing was stopped."
    const char* what() const noexcept override;

    bool operator==(const CaptureInterruption& other) const noexcept { return kind_ == other.kind_; }

private:
    explicit CaptureInterruption(Kind kind) : kind_(kind) {}
    Kind kind_;
};

}  // namespace auren
