#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AurenCore/TextRepair/DeepModelStatus.hpp"
#include "AurenDictation/Tidy/TidyCommand.hpp"
#include "AurenMeeting/Live/Launch/CommandResult.hpp"

namespace auren {

class CommandHandle;

// What the Tidy Up section's owner fills in (TidyPane::Actions). Each one is
// called on the main thread, and calls its callbacks there too.
struct TidyPaneActions {
    using TidyCompletion = std::function<void(CommandResult<TidyCommand::Outcome>)>;
    using Progress = std::function<void(const std::string& line)>;
    // No text: done; else why it failed.
    using Done = std::function<void(const std::optional<std::string>& failure)>;

    // Starts tidying the text; the completion gets the tool's result.
    // Throws (an AurenError) when the tidy-up cannot start.
    std::function<std::shared_ptr<CommandHandle>(const std::string& text, TidyCompletion completion)> tidy;
    // Starts the model's installation, from the file when one is given;
    // whether the tool was started.
    std::function<bool(const std::optional<std::filesystem::path>& file, Progress progress, Done done)> install;
    // Starts the model's removal; whether the tool was started.
    std::function<bool(Done done)> remove;
    // The text of the latest dictation since the app started.
    std::function<std::optional<std::string>()> lastDictation;
    // Puts the text on the clipboard; whether it took it.
    std::function<bool(const std::string& text)> copy;
    // The model's install state, read at each change of what the pane shows
    // (not installed when empty).
    std::function<DeepModelStatus()> modelStatus;
    // The installed model's name as its install recorded it (none: nothing
    // recorded, or when empty), read with the install state.
    std::function<std::optional<std::string>()> modelName;
};

}  // namespace auren
