#pragma once

#include <optional>
#include <string>

#include "AurenCLI/Entry/Command.hpp"
#include "AurenCore/Recorder/ControlCommand.hpp"

namespace auren {

// murmel record stop|pause|resume <session-id> [--directory <directory>] [--no-wait]
// murmel record marker <session-id> [--label <label>] [--directory <directory>] [--no-wait]
//
// Turns its arguments into one control request for RecorderControl::send.
// `marker` refuses a label of more than 200 characters before anything is sent.
class RecordControlCommand final : public Command {
public:
    explicit RecordControlCommand(ControlCommand command) : command_(command) {}

    // The command's name ("stop", ...) and its abstract.
    static const char* nameOf(ControlCommand command);
    static const char* abstractOf(ControlCommand command);

    void configure(CLI::App& app) override;
    void validate() override;
    void run() override;

private:
    ControlCommand command_;
    std::string sessionID_;
    std::optional<std::string> label_;
    std::optional<std::string> directory_;
    bool noWait_ = false;
};

}  // namespace auren
