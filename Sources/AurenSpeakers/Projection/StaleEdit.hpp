#pragma once

#include <string>

namespace auren {

// A journal entry that no longer fits the run, with the reason the speaker
// editor shows.
struct StaleEdit {
    std::string editID;
    std::string reason;

    bool operator==(const StaleEdit&) const = default;
};

}  // namespace auren
