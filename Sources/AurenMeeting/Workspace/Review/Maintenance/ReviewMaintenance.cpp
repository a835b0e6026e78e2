/*
 * Maps each maintenance command to what an open review does meanwhile: it closes for a deletion of
 * the meeting, carries on during a clean-up, and otherwise turns read-only under a banner.
 */
#include "AurenMeeting/Workspace/Review/Maintenance/ReviewMaintenance.hpp"

namespace auren::ReviewMaintenance {

Response response(Command command) {
    switch (command) {
        case Command::recover:
            return ReadOnly{"Murmel is recovering this meeting."};
        case Command::labelSpeakers:
        case Command::automaticRelabel:
            return ReadOnly{"Murmel is labelling this meeting's speakers."};
        case Command::deleteAudio:
            return ReadOnly{"Murmel is deleting this meeting's audio."};
        case Command::deleteMeeting:
            return Close{};
        case Command::cleanUp:
            return Unaffected{};
        case Command::echoAnalysis:
            return ReadOnly{"Murmel is removing the call's echo from this meeting."};
    }
    // Reached only with a value that names no command.
    return Unaffected{};
}

}  // namespace auren::ReviewMaintenance
