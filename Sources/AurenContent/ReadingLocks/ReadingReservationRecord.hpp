#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "AurenCore/Base/Date.hpp"

namespace auren {

// What an output reservation file says of its holder: computer, process,
// process start, user and the time of taking. All six fields take part in
// equality: a file is ours only when it holds exactly the record we wrote.
struct ReadingReservationRecord {
    // The computer's host name, "" when it cannot be read.
    std::string host;
    std::int32_t pid = 0;
    // The process's start in microseconds since 1970, 0 when unknown.
    std::int64_t start = 0;
    std::uint32_t uid = 0;
    // When the record was made, in seconds since 1970.
    double created = 0;
    // This computer's id as upper-case UUID text, "" when it cannot be read.
    std::string machine;

    bool operator==(const ReadingReservationRecord&) const = default;

    // The record of this process, made at `now`.
    static ReadingReservationRecord mine(Date now);

    // One JSON object with sorted keys, no white space and no line feed
    // after it, a "/" in a string written as "\/".
    std::string encoded() const;

    // The record of a file's bytes; none unless they are one JSON object
    // with all six keys of the right types.
    static std::optional<ReadingReservationRecord> decoded(std::string_view bytes);

    // gethostname into a 257-byte buffer; "" when it fails.
    static std::string hostName();

    // This computer's id, the same in every process of one installation and
    // unrelated to /etc/machine-id as such (an application-specific id made
    // from it, which cannot be turned back into it); read once per process,
    // "" when it cannot be read.
    static const std::string& machineID();
};

}  // namespace auren
