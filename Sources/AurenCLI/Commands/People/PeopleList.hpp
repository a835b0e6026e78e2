#pragma once

#include <string>
#include <vector>

#include "AurenCLI/Entry/Command.hpp"
#include "AurenCore/People/SpeakerProfileDatabase.hpp"

namespace auren {

// murmel people list [--json]
//
// The Remember voices setting with, when voices may name speakers, the
// automatic names; at most one line on why automatic names are off; then
// one row a person in display order: the name ("(you)" for the user), the
// voice samples and, for a person with samples, whether suggestions are on.
// --json prints the people export without voiceprints instead.
class PeopleList final : public Command {
public:
    static constexpr const char* name = "list";
    static constexpr const char* abstract = "List people and their voice samples.";

    // The lines of the listing, without line ends, given whether recognition
    // is allowed for the store the database came from.
    static std::vector<std::string> listing(const SpeakerProfileDatabase& database, bool recognitionAllowed);

    void configure(CLI::App& app) override;
    void run() override;

private:
    bool json_ = false;
};

}  // namespace auren
