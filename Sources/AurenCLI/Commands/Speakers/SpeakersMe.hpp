#pragma once

#include <string>

#include "AurenCLI/Entry/Command.hpp"

namespace auren {

// murmel speakers me <session> <speaker> [--learn-voice]
//
// Links one speaker to the person who is the user, who is created with the
// account's full name the first time; --learn-voice as for link.
class SpeakersMe final : public Command {
public:
    static constexpr const char* name = "me";
    static constexpr const char* abstract = "Link a speaker to you (\"This is me\").";

    void configure(CLI::App& app) override;
    void run() override;

private:
    std::string session_;
    std::string speaker_;
    bool learnVoice_ = false;
};

}  // namespace auren
