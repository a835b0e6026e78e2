#pragma once

#include <string>
#include <utility>

namespace auren {

// The voice hint a speaker menu item carries (held by a shared pointer):
// the turn that sounds like someone else. Choosing it accepts the hint.
class HintChoice {
public:
    explicit HintChoice(std::string turnID) : turnID(std::move(turnID)) {}

    const std::string turnID;
};

}  // namespace auren
