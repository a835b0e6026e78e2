// The meeting screen capture over this computer's X11 display: defined here,
// beside the X11 capture, so that the screen capture itself never sees X11.

#include <memory>
#include <utility>

#include "AurenAudio/Screen/MeetingScreenCapture.hpp"
#include "AurenAudio/Screen/X11/LiveScreenCaptureSystem.hpp"
#include "AurenAudio/Screen/X11/ScreenCapturePermission.hpp"

namespace auren {

std::shared_ptr<MeetingScreenCapture> MeetingScreenCapture::live(std::shared_ptr<Executor> main,
                                                                 const SystemEnv& env) {
    return make(std::move(main), [] { return ScreenCapturePermission::granted(); },
                std::make_shared<LiveScreenCaptureSystem>(), env);
}

}  // namespace auren
