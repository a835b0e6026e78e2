#include "AurenDiarization/DiarizationLog.hpp"

#include <typeinfo>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"

namespace auren::DiarizationLog {

const Log& log() {
    static const Log logger("diarization");
    return logger;
}

std::string errorType(const std::exception& error) {
    if (dynamic_cast<const AurenError*>(&error)) return "AurenError";
    return typeid(error).name();
}

void throwIfStopped(const std::stop_token& token) {
    if (token.stop_requested()) throw CancellationError();
}

}  // namespace auren::DiarizationLog
