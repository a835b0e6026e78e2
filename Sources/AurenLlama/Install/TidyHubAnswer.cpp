/*
 * Sorts a response by status, announced length and range start alone.
 */
#include "AurenLlama/Install/TidyHubAnswer.hpp"

#include <string>

namespace auren {

TidyHubAnswer::Kind TidyHubAnswer::judge(std::int64_t offset, std::int64_t size, const HubResponse& response) {
    const std::int64_t remainder = size - offset;
    if (response.status == 200) {
        // Comes before the remainder rule, which the whole size cannot meet once offset is above
        // 0: with size 100 and offset 40, length 100 gives cannotResume and 60 gives accept.
        if (offset > 0 && response.contentLength == size) return Kind::cannotResume;
        return response.contentLength == remainder ? Kind::accept : Kind::refuse;
    }
    if (response.status == 206) {
        const std::string start = "bytes " + std::to_string(offset) + "-";
        if (!response.contentRange || !response.contentRange->starts_with(start)) return Kind::refuse;
        return response.contentLength == remainder ? Kind::accept : Kind::refuse;
    }
    return Kind::refuse;
}

}  // namespace auren
