#pragma once

#include <string>
#include <string_view>

namespace auren {

// A meeting title as the sentences about meetings quote it.
namespace MeetingTitleQuote {

// Every line feed turned into a space; a title of more than 60 characters
// (user-perceived characters) cut to its first 59 and "…".
std::string shortened(std::string_view title);

// The shortened title between “ and ”.
std::string quoted(std::string_view title);

}  // namespace MeetingTitleQuote

}  // namespace auren
