/*
 * Decides how many runs a long list is split into, and joins the finished runs with the rest of
 * the record.
 */
#include "AurenCore/JSON/JSONPartsWriter.hpp"

namespace auren {

std::size_t JSONPartsWriter::partsFor(std::size_t elements, std::size_t bytes) {
    return partsFor(elements, bytes, usableCores());
}

// The tightest limit wins: 200 elements and 500 KiB on 8 cores give min(3, 2, 8, 8) = 2. A zero
// quotient or zero cores becomes 1.
std::size_t JSONPartsWriter::partsFor(std::size_t elements, std::size_t bytes, std::size_t cores) noexcept {
    return std::max<std::size_t>(
        1, std::min({elements / elementsPerPart, bytes / bytesPerPart, maximumParts, cores}));
}

std::string JSONPartsWriter::splice(std::string_view rest, std::size_t emptyAt,
                                    const std::vector<std::string>& runs) {
    // The '[' stays; the ']' comes with the last run.
    std::size_t size = rest.size() - 1;
    for (const std::string& run : runs) size += run.size();
    std::string text;
    text.reserve(size);
    text.append(rest.substr(0, emptyAt + 1));
    for (const std::string& run : runs) text.append(run);
    // Skips both bytes of the "[]".
    text.append(rest.substr(emptyAt + 2));
    return text;
}

}  // namespace auren
