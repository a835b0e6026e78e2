/*
 * Maps each interruption kind to a fixed message; the texts are string literals, so the pointer
 * outlives the exception object.
 */
#include "AurenAudio/Capture/CaptureInterruption.hpp"

namespace auren {

const char* CaptureInterruption::what() const noexcept {
    switch (kind_) {
        case Kind::configurationChanged: return "The audio device configuration changed.";
        case Kind::userStoppedSharing: return "Screen and system audio sharing was stopped.";
    }
    return "The audio device configuration changed.";
}

}  // namespace auren
