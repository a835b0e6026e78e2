#pragma once

#include <string>
#include <string_view>

namespace auren::MeetingListSearchForm {

// The text's search form, always equal to `Unicode::foldedForSearch(text)`:
// case folded, decomposed, without nonspacing marks. ASCII and the Latin
// letters up to U+024F followed by no combining character are folded from a
// table made once from that same fold; only the other stretches go through
// it, so that searching a whole meeting list stays cheap.
std::string of(std::string_view text);

}  // namespace auren::MeetingListSearchForm
