#pragma once

#include <cstdint>
#include <vector>

#include "AurenCore/Speakers/SpeakerEdit.hpp"

namespace auren {

// What reading a session's speaker edit journal gives: the edits that could
// be read, in file order, whether the last line was torn, and how many
// complete lines were skipped. A journal that is not complete must not be
// taken for the whole edit history.
struct EditJournal {
    std::vector<SpeakerEdit> edits{};
    bool tornTail = false;
    std::int64_t unreadableLines = 0;

    bool isComplete() const noexcept { return !tornTail && unreadableLines == 0; }

    bool operator==(const EditJournal&) const = default;
};

}  // namespace auren
