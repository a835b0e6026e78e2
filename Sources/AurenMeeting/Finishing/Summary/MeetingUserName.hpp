#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The part of MeetingNaming (SessionModel/MeetingNaming.hpp) that cleans a
// typed name with the summary answers' cut (MeetingSummaryDraft::cut).
namespace auren::MeetingNaming {

// The longest cleaned user name.
inline constexpr std::size_t maximumUserNameCharacters = 60;
inline constexpr std::size_t maximumUserNameBytes = 240;

// A typed meeting name made one line: control characters become spaces,
// words are joined with single spaces, a name over 60 characters is cut as
// a summary answer is (at its last space when that leaves 30 characters or
// more, without white space or ".,;:–—-、，。" at either end), then
// shortened to 240 bytes by whole characters. Nothing when nothing is left.
std::optional<std::string> cleanUserName(std::string_view typed);

}  // namespace auren::MeetingNaming
