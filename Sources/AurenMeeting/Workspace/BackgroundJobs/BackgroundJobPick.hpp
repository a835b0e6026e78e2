#pragma once

#include <filesystem>
#include <string>

#include "AurenMeeting/Workspace/BackgroundJobs/BackgroundJobPriority.hpp"
#include "AurenMeeting/Live/Launch/BackgroundJobCommand.hpp"

namespace auren {

// The job a kind wants to run now: the meeting it works on, how urgent it is
// and the tool command to run.
struct BackgroundJobPick {
    std::string sessionID;
    std::filesystem::path path;  // the meeting's session folder
    BackgroundJobPriority priority = BackgroundJobPriority::automatic;
    BackgroundJobCommand command;

    bool operator==(const BackgroundJobPick&) const = default;
};

}  // namespace auren
