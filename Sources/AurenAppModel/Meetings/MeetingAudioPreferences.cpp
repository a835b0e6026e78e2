#include "AurenAppModel/Meetings/MeetingAudioPreferences.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

bool MeetingAudioPreferences::confirmsDeletion() const {
    return defaults_.boolean(confirmsDeletionKey).value_or(true);
}

void MeetingAudioPreferences::setConfirmsDeletion(bool confirms) const {
    defaults_.set(confirmsDeletionKey, confirms);
}

}  // namespace auren
