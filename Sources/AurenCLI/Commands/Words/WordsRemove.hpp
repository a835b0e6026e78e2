#pragma once

#include <functional>
#include <string>
#include <vector>

#include "AurenCLI/Entry/Command.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// murmel words remove <terms...>
//
// Removes the terms, each matching a listed term in any case; exits 1 when
// one matches nothing, the others still removed.
class WordsRemove final : public Command {
public:
    static constexpr const char* name = "remove";
    static constexpr const char* abstract = "Remove terms.";

    explicit WordsRemove(const SystemEnv& env) : env_(env) {}

    void configure(CLI::App& app) override;
    // "Give at least one term." unless some term cleans to something; then
    // terms that are not UTF-8 text are refused.
    void validate() override;
    void run() override;

private:
    std::reference_wrapper<const SystemEnv> env_;
    std::vector<std::string> terms_;
};

}  // namespace auren
