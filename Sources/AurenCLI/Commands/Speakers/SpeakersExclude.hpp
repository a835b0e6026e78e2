#pragma once

#include "AurenCLI/Commands/Speakers/SpeakerTurnsCommand.hpp"

namespace auren {

// murmel speakers exclude <session> <turns>... [--track mic|system]
//
// Keeps turns out of voice learning, for example where someone else talks
// over the speaker.
class SpeakersExclude final : public SpeakerTurnsCommand {
public:
    static constexpr const char* name = "exclude";
    static constexpr const char* abstract =
        "Keep turns out of voice learning (for example, someone else talking over the speaker).";

    void configure(CLI::App& app) override;
    void run() override;
};

}  // namespace auren
