#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct URegularExpression;

namespace auren {

// One compiled pattern of the spoken-form rules and the replacement pass that
// runs it: every match of the whole text found first, then each replaced from
// its groups left to right. Each run has a time and a memory limit, so that
// no text makes a rule run away or exhaust memory; a run that reaches one
// leaves the text as it was and logs it. Immutable once made: each run works
// on its own clone of the compiled pattern, so one instance may be shared by
// any number of threads.
class SpokenFormPattern {
public:
    struct Limits {
        // Steps of ICU's match engine over one whole pass (each some ten
        // thousand operations of the engine, a tenth of a millisecond or so).
        std::int32_t timeSteps;
        // Bytes of the match engine's backtracking stack.
        std::int32_t stackBytes;
    };
    // Three times what the slowest pattern of the rules takes on a 3000-unit
    // part (the arrows' on 3000 spaces, about 3200 steps), yet a pattern that
    // runs away stops within a second or so.
    static constexpr Limits standardLimits{10000, 8 * 1024 * 1024};

    // Groups of one match: the whole match, then each capture group in order;
    // a group that took no part, or that does not start and end between two
    // user-perceived characters, is empty.
    using Replacement = std::function<std::string(const std::vector<std::string>& groups)>;

    // A pattern that does not compile ends the process: the rules' patterns
    // are constants, and table entries are escaped before they are compiled.
    SpokenFormPattern(std::string_view pattern, bool caseInsensitive, Limits limits = standardLimits);
    ~SpokenFormPattern();
    SpokenFormPattern(SpokenFormPattern&&) noexcept;
    SpokenFormPattern& operator=(SpokenFormPattern&&) noexcept;

    // The text with every match replaced; a match that does not start and
    // end between user-perceived characters is left as it is. Unchanged when
    // nothing matches or when the run reaches a limit.
    std::string replacing(std::string_view text, const Replacement& replacement) const;

    const std::string& pattern() const { return pattern_; }

private:
    struct Closer {
        void operator()(URegularExpression* expression) const;
    };
    std::string pattern_;
    Limits limits_;
    std::unique_ptr<URegularExpression, Closer> compiled_;
};

}  // namespace auren
