#pragma once

#include <string>
#include <utility>

namespace auren {

// What is wrong with a finished reading's file.
struct ReadingFileProblem {
    enum class Kind { gone, checking, unavailable };

    Kind kind = Kind::gone;
    // Why, for `unavailable`.
    std::string reason{};

    static ReadingFileProblem gone() { return {Kind::gone}; }
    static ReadingFileProblem checking() { return {Kind::checking}; }
    static ReadingFileProblem unavailable(std::string reason) { return {Kind::unavailable, std::move(reason)}; }

    bool operator==(const ReadingFileProblem&) const = default;
};

}  // namespace auren
