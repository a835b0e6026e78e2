#pragma once

#include <cstdint>

#include "AurenStorage/Models/HubResponse.hpp"

namespace auren {

// What the hub's answer to a request for the Tidy Up model from `offset`
// means, given the file's whole size. Pure.
struct TidyHubAnswer {
    enum class Kind {
        accept,        // the body is the file from `offset` to its end
        cannotResume,  // a ranged request answered with the whole file: start again from 0
        refuse,        // anything else
    };

    // 200: with an offset above 0 and the whole size announced,
    // cannotResume; otherwise the announced length must be the remainder
    // (size − offset). 206: "Content-Range" must begin with
    // "bytes <offset>-" and the announced length be the remainder. Any other
    // status is refused.
    static Kind judge(std::int64_t offset, std::int64_t size, const HubResponse& response);
};

}  // namespace auren
