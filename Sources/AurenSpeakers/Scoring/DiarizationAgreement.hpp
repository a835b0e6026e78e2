#pragma once

#include <map>
#include <optional>
#include <string>

namespace auren {

// How often two labellings disagree about who speaks while both hear speech,
// under the best pairing of their speakers.
struct DiarizationAgreement {
    // Share (0 to 1) of the compared time in which no reference speaker
    // speaking there is paired with a hypothesis speaker speaking there;
    // absent when no time could be compared.
    std::optional<double> confusion;
    double comparedSeconds = 0;    // both sides hear speech
    double referenceSeconds = 0;   // some reference speaker speaks (overlap once)
    double hypothesisSeconds = 0;  // some hypothesis speaker speaks (overlap once)
    std::map<std::string, std::string> mapping;  // reference speaker -> its hypothesis partner

    bool isComparable() const { return confusion.has_value(); }
    // One line for debugging.
    std::string description() const;

    bool operator==(const DiarizationAgreement&) const = default;
};

}  // namespace auren
