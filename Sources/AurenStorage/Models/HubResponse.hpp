#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace auren {

// What the model hub answered to one request for a file: the final status
// after redirects, the announced body length (-1 when none was announced)
// and the "Content-Range" and "Link" headers of that final answer (a listing
// names its next page in "Link").
struct HubResponse {
    long status = 0;
    std::int64_t contentLength = -1;
    std::optional<std::string> contentRange;
    std::optional<std::string> link{};

    bool operator==(const HubResponse&) const = default;

    // The answer as a message quotes it: "HTTP 403, 53 bytes", or "HTTP 200
    // without a length" when none was announced.
    std::string summary() const;
};

// Whether an answer can be written after the `offset` bytes a partial file
// already holds. Pure.
struct HubResponseVerdict {
    enum class Kind {
        append,    // the body continues the file at `offset`
        restart,   // the hub ignored the range and sends the whole file: start the file again
        complete,  // the file is already whole (a range past its end, of a file of unknown length)
        refuse,    // anything else: the answer is not the file asked for
    };
    Kind kind = Kind::refuse;
    // The file's whole length as this answer gives it (for append, restart
    // and complete).
    std::int64_t total = -1;

    bool operator==(const HubResponseVerdict&) const = default;

    // `expectedSize` is the pinned length, or nothing when the pin gives none
    // (the answer's length then becomes the file's).
    static HubResponseVerdict judge(std::int64_t offset, std::optional<std::int64_t> expectedSize,
                                    const HubResponse& response);
};

}  // namespace auren
