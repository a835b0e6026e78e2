#pragma once

#include <string>

#include "AurenCore/Base/AurenError.hpp"

namespace auren {

// The model hub's answer that one file is not to be had (a client error such
// as 401, 403, 404 or 410), kept apart from a network failure or a damaged
// transfer so that an installer can say that the hub refused the file and
// what else the user can do. It is an AurenError::unavailable whose sentence
// is the transfer's own ("The model hub did not send <file> (HTTP 404, 0
// bytes).").
class HubRefusal : public AurenError {
public:
    HubRefusal(std::string fileName, long status, std::string message);

    const std::string& fileName() const noexcept { return fileName_; }
    long status() const noexcept { return status_; }

    // Whether an answer of `status` refuses the file: a 4xx status except a
    // time-out (408), a range past the end (416) and a rate limit (429),
    // which say nothing about the file. Pure.
    static bool refuses(long status) noexcept;

private:
    std::string fileName_;
    long status_;
};

}  // namespace auren
