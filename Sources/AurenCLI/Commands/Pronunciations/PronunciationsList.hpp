#pragma once

#include <functional>

#include "AurenCLI/Entry/Command.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// murmel pronunciations list [--json]
//
// The entries in stored order (oldest first), "<written> → <say-as>" one a
// line, or the entries alone as one JSON array; read without the lock, a
// missing list is the empty one.
class PronunciationsList final : public Command {
public:
    static constexpr const char* name = "list";
    static constexpr const char* abstract = "Print the entries, oldest first: Quorvex \u2192 kwor vex.";

    explicit PronunciationsList(const SystemEnv& env) : env_(env) {}

    void configure(CLI::App& app) override;
    void run() override;

private:
    std::reference_wrapper<const SystemEnv> env_;
    bool json_ = false;
};

}  // namespace auren
