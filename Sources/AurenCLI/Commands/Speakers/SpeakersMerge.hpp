#pragma once

#include <string>

#include "AurenCLI/Entry/Command.hpp"

namespace auren {

// murmel speakers merge <session> <from> <into>
//
// Moves every turn of one speaker to another; the first disappears and the
// second keeps its name. <from> is resolved before <into>; two arguments
// that name the same speaker are refused.
class SpeakersMerge final : public Command {
public:
    static constexpr const char* name = "merge";
    static constexpr const char* abstract = "Move every turn of one speaker to another; the first speaker disappears.";

    void configure(CLI::App& app) override;
    void run() override;

private:
    std::string session_;
    std::string from_;
    std::string into_;
};

}  // namespace auren
