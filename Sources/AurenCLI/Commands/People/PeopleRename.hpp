#pragma once

#include <string>

#include "AurenCLI/Entry/Command.hpp"

namespace auren {

// murmel people rename <person> <name>
//
// Gives a person a new name (cleaned as every typed name is). Meetings keep
// the name the person had when they were linked.
class PeopleRename final : public Command {
public:
    static constexpr const char* name = "rename";
    static constexpr const char* abstract = "Rename a person.";

    void configure(CLI::App& app) override;
    void run() override;

private:
    std::string person_;
    std::string name_;
};

}  // namespace auren
