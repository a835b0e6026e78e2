#pragma once

#include <functional>
#include <string>

#include "AurenCLI/Entry/Command.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// murmel pronunciations set <written> <say-as>
//
// Says a word or phrase by a respelling: a new entry is added, a listed one
// (letter case counts) gets the new respelling in its place. Ends with the
// list's count line; exits 1 when nothing could be set.
class PronunciationsSetEntry final : public Command {
public:
    static constexpr const char* name = "set";
    static constexpr const char* abstract = "Say a word or phrase by a spelling.";

    explicit PronunciationsSetEntry(const SystemEnv& env) : env_(env) {}

    void configure(CLI::App& app) override;
    // "Give the word as written and how to say it." when either text cleans
    // to nothing; then texts that are not UTF-8 are refused.
    void validate() override;
    void run() override;

private:
    std::reference_wrapper<const SystemEnv> env_;
    std::string written_;
    std::string sayAs_;
};

}  // namespace auren
