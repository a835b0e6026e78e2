#pragma once

#include <memory>

#include "AurenAudio/Screen/ScreenDisplayOutput.hpp"
#include "AurenAudio/Screen/ScreenStreamControl.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenStorage/Session/Screen/ScreenDisplay.hpp"

namespace auren {

// One display's stream within a meeting screen capture. Streams are told
// apart by identity (the same object) and by their token, never by value;
// only the phase changes.
class ScreenDisplayStream {
public:
    enum class Phase { starting, running, stopped };

    ScreenDisplayStream(ScreenDisplay display, UUID token, std::shared_ptr<ScreenStreamControl> control,
                        std::shared_ptr<ScreenDisplayOutput> output)
        : display(display), token(token), control(std::move(control)), output(std::move(output)) {}

    const ScreenDisplay display;
    const UUID token;
    const std::shared_ptr<ScreenStreamControl> control;
    const std::shared_ptr<ScreenDisplayOutput> output;
    Phase phase = Phase::starting;
};

}  // namespace auren
