/*
 * Hands every caller the same log, built on the first call.
 */
#include "AurenAudio/Recording/CaptureLog.hpp"

namespace auren {

const Log& captureLog() {
    static const Log log("capture");
    return log;
}

}  // namespace auren
