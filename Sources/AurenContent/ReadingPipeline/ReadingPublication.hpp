#pragma once

#include <exception>
#include <optional>
#include <variant>

#include "AurenSynthesis/Publishing/PublishedFileIdentity.hpp"

namespace auren {

// How putting a reading's joined file at its output went.
struct ReadingPublication {
    // The file is at the output.
    struct Published {
        // The file now at the output; none when it could not be looked up.
        std::optional<ExclusivePublisher::FileIdentity> identity{};
        // The output file the copy created, recorded before any byte was
        // copied; none when the file was moved into place by a rename.
        std::optional<ExclusivePublisher::FileIdentity> claimed{};
    };
    // Nothing was published.
    struct Failed {
        // What the run throws.
        std::exception_ptr error;
        // A file at the output the manifest goes on recording as being
        // published: one the failed copy could not remove, or the claimed
        // file when its folder became unreachable; none otherwise.
        std::optional<ExclusivePublisher::FileIdentity> keep{};
    };

    std::variant<Published, Failed> outcome;
};

}  // namespace auren
