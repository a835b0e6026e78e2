/*
 * Decides from status, length and range alone whether a body may be written to a partial file,
 * before any of it is. The verdict starts from refusal, and each accepted case has to prove that
 * the body ends exactly at the file's end. Header text is parsed strictly, so a malformed range
 * counts as no range.
 */
#include "AurenStorage/Models/HubResponse.hpp"

#include <charconv>
#include <string_view>

namespace auren {

namespace {

// A whole decimal number, the entire text.
std::optional<std::int64_t> hubResponseNumber(std::string_view text) {
    std::int64_t value = 0;
    if (text.empty()) return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that doesn't fit and accepts a minus sign, hence the
    // checks of `end` and of the sign: "12a" and "-5" give nothing, as does a number too large for
    // 64 bits.
    if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

struct HubContentRange {
    std::optional<std::int64_t> first;  // nothing for "bytes */<total>"
    std::int64_t last = -1;
    std::int64_t total = -1;
};

// "bytes <first>-<last>/<total>" or "bytes */<total>", nothing else.
std::optional<HubContentRange> hubParseContentRange(std::string_view text) {
    constexpr std::string_view unit = "bytes ";
    if (!text.starts_with(unit)) return std::nullopt;
    text.remove_prefix(unit.size());
    const auto slash = text.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const auto total = hubResponseNumber(text.substr(slash + 1));
    if (!total) return std::nullopt;
    const std::string_view span = text.substr(0, slash);
    HubContentRange range;
    range.total = *total;
    if (span == "*") return range;
    const auto dash = span.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const auto first = hubResponseNumber(span.substr(0, dash));
    const auto last = hubResponseNumber(span.substr(dash + 1));
    // `last` is inclusive, so it must stay below the total: "100-199/200" passes, "100-200/200"
    // does not.
    if (!first || !last || *last < *first || *last >= *total) return std::nullopt;
    range.first = *first;
    range.last = *last;
    return range;
}

}  // namespace

std::string HubResponse::summary() const {
    const std::string code = "HTTP " + std::to_string(status);
    if (contentLength < 0) return code + " without a length";
    return code + ", " + std::to_string(contentLength) + (contentLength == 1 ? " byte" : " bytes");
}

HubResponseVerdict HubResponseVerdict::judge(std::int64_t offset, std::optional<std::int64_t> expectedSize,
                                             const HubResponse& response) {
    using enum Kind;
    const HubResponseVerdict refused{refuse, -1};
    if (offset < 0) return refused;
    if (response.status == 200) {
        const std::int64_t length = response.contentLength;
        // Without an announced length there would be no total to hold the body against.
        if (length < 0 || (expectedSize && length != *expectedSize)) return refused;
        // A 200 carries the file from byte 0: at offset 0 that is a plain append, above it the
        // bytes already held must go first.
        return {offset > 0 ? restart : append, length};
    }
    if (response.status == 206) {
        if (!response.contentRange) return refused;
        const auto range = hubParseContentRange(*response.contentRange);
        if (!range || !range->first || *range->first != offset) return refused;
        if (expectedSize && range->total != *expectedSize) return refused;
        // The range must reach the last byte and the body must fill it: at offset 100 of 200,
        // `last` is 199 and the length 100.
        if (range->last != range->total - 1 || response.contentLength != range->total - offset) return refused;
        return {append, range->total};
    }
    if (response.status == 416 && offset > 0 && !expectedSize && response.contentRange) {
        const auto range = hubParseContentRange(*response.contentRange);
        if (range && !range->first && range->total == offset) return {complete, offset};
    }
    return refused;
}

}  // namespace auren
