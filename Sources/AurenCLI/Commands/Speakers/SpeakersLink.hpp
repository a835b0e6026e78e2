#pragma once

#include <string>

#include "AurenCLI/Commands/Speakers/SpeakerPersonCommand.hpp"

namespace auren {

// murmel speakers link <session> <speaker> <person> [--learn-voice]
//
// Links one speaker to an existing person (an ID or unique name) or to a new
// one (new:NAME), and names the speaker after them; with --learn-voice the
// person's voice is learned from the speaker when Remember voices is on. The
// speaker is resolved before the person: the word unknown is refused whatever
// the person argument says.
class SpeakersLink final : public SpeakerPersonCommand {
public:
    static constexpr const char* name = "link";
    static constexpr const char* abstract = "Link a speaker to a person, so the name carries across meetings.";

    void configure(CLI::App& app) override;
    void run() override;

private:
    bool learnVoice_ = false;
};

}  // namespace auren
