#pragma once

#include <optional>
#include <string>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Base/UUID.hpp"

namespace auren {

// What is known of the running dictation for its history record: made at
// key down, its id the first utterance id the controller reports.
struct DictationHistoryDraft {
    std::optional<UUID> id;
    Date date;
    // The application written into; none when unknown.
    std::optional<std::string> app;
    std::string language;
    bool terminal = false;
    std::optional<Date> listeningStarted;
    std::optional<Date> listeningEnded;

    bool operator==(const DictationHistoryDraft&) const = default;
};

}  // namespace auren
