#pragma once

#include <functional>
#include <string>
#include <vector>

#include "AurenCLI/Entry/Command.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// murmel pronunciations remove <written>...
//
// Removes the entries written exactly so (letter case counts), in the order
// given; exits 1 when one is not listed, the others still removed.
class PronunciationsRemove final : public Command {
public:
    static constexpr const char* name = "remove";
    static constexpr const char* abstract = "Remove entries.";

    explicit PronunciationsRemove(const SystemEnv& env) : env_(env) {}

    void configure(CLI::App& app) override;
    // "Give at least one word." unless some word cleans to something; then
    // words that are not UTF-8 are refused.
    void validate() override;
    void run() override;

private:
    std::reference_wrapper<const SystemEnv> env_;
    std::vector<std::string> written_;
};

}  // namespace auren
