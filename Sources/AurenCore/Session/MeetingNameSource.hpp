#pragma once

#include "AurenCore/JSON/OpenStringCode.hpp"

namespace auren {

// Where a meeting's name came from. `defaultName` is the code "default"
// (a reserved word in C++).
struct MeetingNameSource : OpenStringCode<MeetingNameSource> {
    using OpenStringCode::OpenStringCode;
    static const MeetingNameSource user;
    static const MeetingNameSource defaultName;
    static const MeetingNameSource generated;

    // Whether the name counts as the user's own: every code but "default"
    // and "generated", so names of unknown origin are never replaced by a
    // generated title.
    bool isUser() const noexcept;
};

inline const MeetingNameSource MeetingNameSource::user{"user"};
inline const MeetingNameSource MeetingNameSource::defaultName{"default"};
inline const MeetingNameSource MeetingNameSource::generated{"generated"};

}  // namespace auren
