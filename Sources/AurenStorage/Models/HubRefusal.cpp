/*
 * Carries a refused file's name and status in an unavailable error, and sorts statuses: 404
 * refuses, 429 or 503 does not.
 */
#include "AurenStorage/Models/HubRefusal.hpp"

#include <utility>

namespace auren {

HubRefusal::HubRefusal(std::string fileName, long status, std::string message)
    : AurenError(AurenError::unavailable(std::move(message))), fileName_(std::move(fileName)), status_(status) {}

bool HubRefusal::refuses(long status) noexcept {
    return status >= 400 && status < 500 && status != 408 && status != 416 && status != 429;
}

}  // namespace auren
