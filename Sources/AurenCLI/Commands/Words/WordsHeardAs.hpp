#pragma once

#include <functional>
#include <optional>
#include <string>

#include "AurenCLI/Entry/Command.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// murmel words heard-as [<term>] [--add <words>] [--remove <words>]
//
// Prints a term's often-heard-as words (every term's that has some, without
// a term), or with --add and --remove changes them in one locked update, the
// additions first. The term must be in the word list.
class WordsHeardAs final : public Command {
public:
    static constexpr const char* name = "heard-as";
    static constexpr const char* abstract = "List, add, or remove the words a term is often heard as.";

    explicit WordsHeardAs(const SystemEnv& env) : env_(env) {}

    void configure(CLI::App& app) override;
    // "Name the term to change.", "Give a term." and "--add and --remove need
    // a word." (--add tested first); then a term or words that are not UTF-8
    // text.
    void validate() override;
    void run() override;

private:
    std::reference_wrapper<const SystemEnv> env_;
    std::optional<std::string> term_;
    std::optional<std::string> add_;
    std::optional<std::string> remove_;
};

}  // namespace auren
