#pragma once

#include <string>

#include "AurenCore/Text/TextOffsets.hpp"

namespace auren::SpokenCode {

// One code span of a text: the dictated words (UTF-8 byte range of that text)
// and the code token written in their place.
struct Span {
    UTF8Range range;
    std::string token;

    bool operator==(const Span&) const = default;
};

// One code span read from a model reply, and whether the caller's acceptance
// test held for its stretch and token.
struct Proposal {
    Span span;
    bool accepted = false;

    bool operator==(const Proposal&) const = default;
};

}  // namespace auren::SpokenCode
