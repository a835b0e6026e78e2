#pragma once

#include <string>
#include <vector>

#include "AurenCore/Speakers/SpeakerEdit.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"

namespace auren {

// The speakers of a meeting that a name typed while it recorded ("Name
// Speaker…" in the live view) named, and that are no person yet: their
// review names them again as the review's own naming does, which links them
// to the known person of that name or adds them to People. A speaker
// qualifies while the live name is the last word on it: the latest edit
// that names, links, rejects, merges, makes or reverts anything of it is an
// applied rename with the source "live" giving the name it shows, and it is
// linked to no person. Anything the user did to it since (in a review or on
// the command line, an undo included) leaves it alone.
struct LiveNamedSpeakers {
    struct Named {
        std::string speakerID;  // the speaker as the projection shows it
        std::string name;

        bool operator==(const Named&) const = default;
    };

    // In the projection's order; `journal` is the meeting's speaker edits in
    // journal order.
    static std::vector<Named> unlinked(const SpeakerProjection& projection, const std::vector<SpeakerEdit>& journal);
};

}  // namespace auren
