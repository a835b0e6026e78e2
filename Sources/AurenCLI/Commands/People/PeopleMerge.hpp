#pragma once

#include <string>

#include "AurenCLI/Entry/Command.hpp"

namespace auren {

// murmel people merge <person> <into>
//
// Joins two people who are the same person: the first one's voice samples
// move to the second, which keeps its name, and the meetings that named the
// first name the second. A merge whose meetings could not all be pointed at
// the kept person yet ends as partly done (3).
class PeopleMerge final : public Command {
public:
    static constexpr const char* name = "merge";
    static constexpr const char* abstract = "Merge two people who are the same person.";

    void configure(CLI::App& app) override;
    void run() override;

private:
    std::string person_;
    std::string into_;
};

}  // namespace auren
