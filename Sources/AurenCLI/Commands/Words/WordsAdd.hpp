#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AurenCLI/Entry/Command.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// murmel words add <terms...> [--heard-as <words>]
//
// Adds the terms as typed (cleaned inside, in order, a term already listed
// in any case left as it is) with the source "user", and gives the
// often-heard-as words of --heard-as to the one term.
class WordsAdd final : public Command {
public:
    static constexpr const char* name = "add";
    static constexpr const char* abstract = "Add terms.";

    explicit WordsAdd(const SystemEnv& env) : env_(env) {}

    void configure(CLI::App& app) override;
    // "Give at least one term.", then, with --heard-as, "--heard-as goes with
    // one term." and "--heard-as needs a word.".
    // Then refuses terms and words that are not UTF-8 text.
    void validate() override;
    void run() override;

private:
    void validateTerms() const;
    void requireText() const;

    std::reference_wrapper<const SystemEnv> env_;
    std::vector<std::string> terms_;
    std::optional<std::string> heardAs_;
};

}  // namespace auren
