/*
 * Builds the power logger on first use and shares it.
 */
#include "AurenAudio/Power/PowerLog.hpp"

namespace auren {

const Log& powerLog() {
    static const Log instance("power");
    return instance;
}

}  // namespace auren
