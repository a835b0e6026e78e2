/*
 * Reads the same bytes twice: always as a general command document, and as the full outcome only
 * up to the size limit, inclusive.
 */
#include "AurenAppModel/MeetingCommands/RenamePrinted.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

RenamePrinted::RenamePrinted(std::string_view data) : printed(CommandPrinted::decode(data)) {
    if (data.size() <= maxOutcomeBytes) {
        outcome = AurenJSON::decodeIfValid<SessionRenameCommand::Outcome>(data);
    }
}

}  // namespace auren
