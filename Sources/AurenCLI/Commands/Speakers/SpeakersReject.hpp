#pragma once

#include <string>

#include "AurenCLI/Commands/Speakers/SpeakerPersonCommand.hpp"

namespace auren {

// murmel speakers reject <session> <speaker> <person>
//
// Records, in this meeting only, that one speaker is not an existing person
// (an ID or unique name; "new:" means nothing here) and unlinks the speaker
// if it was linked to them.
class SpeakersReject final : public SpeakerPersonCommand {
public:
    static constexpr const char* name = "reject";
    static constexpr const char* abstract = "Say a speaker is not a person, in this meeting only.";

    void configure(CLI::App& app) override;
    void run() override;
};

}  // namespace auren
