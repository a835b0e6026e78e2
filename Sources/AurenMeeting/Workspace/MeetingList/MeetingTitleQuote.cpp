/*
 * Fits a meeting title for use inside a sentence by flattening its line feeds, limiting its length
 * and adding quotation marks.
 */
#include "AurenMeeting/Workspace/MeetingList/MeetingTitleQuote.hpp"

#include <algorithm>

#include "AurenCore/Text/Graphemes.hpp"

namespace auren::MeetingTitleQuote {

namespace {

constexpr std::size_t longest = 60;
// One less than `longest` leaves room for the ellipsis: 61 characters become 59 and "…", while
// exactly 60 stay whole.
constexpr std::size_t kept = 59;

}  // namespace

std::string shortened(std::string_view title) {
    std::string text(title);
    std::replace(text.begin(), text.end(), '\n', ' ');
    if (Graphemes::count(text) <= longest) return text;
    return Graphemes::prefix(text, kept) + "\u2026";
}

std::string quoted(std::string_view title) { return "\u201C" + shortened(title) + "\u201D"; }

}  // namespace auren::MeetingTitleQuote
