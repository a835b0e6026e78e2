#include "AurenStorage/Files/SystemError.hpp"

#include <string.h>

namespace auren {

std::string systemReason(int errorNumber) {
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not live in `buffer`.
    return std::string(strerror_r(errorNumber, buffer, sizeof buffer));
}

}  // namespace auren
