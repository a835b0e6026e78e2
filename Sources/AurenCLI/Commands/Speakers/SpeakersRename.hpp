#pragma once

#include <optional>
#include <string>

#include "AurenCLI/Entry/Command.hpp"

namespace auren {

// murmel speakers rename <session> <speaker> [<name>] [--clear]
//
// Gives one speaker a name (cleaned: white space and control characters at
// the ends dropped, inner runs made one space) or, with --clear, removes it.
// A name and --clear together, or neither, is a usage error; the word
// unknown names no speaker to rename.
class SpeakersRename final : public Command {
public:
    static constexpr const char* name = "rename";
    static constexpr const char* abstract = "Name a speaker, or clear the name with --clear.";

    void configure(CLI::App& app) override;
    void validate() override;
    void run() override;

private:
    std::string session_;
    std::string speaker_;
    std::optional<std::string> name_;
    bool clear_ = false;
};

}  // namespace auren
