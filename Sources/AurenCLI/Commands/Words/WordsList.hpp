#pragma once

#include <functional>

#include "AurenCLI/Entry/Command.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// murmel words list [--json]
//
// The terms of the word list in stored order (oldest first), one a line, or
// its entries as one JSON array; read without the lock, a missing list is
// the empty one.
class WordsList final : public Command {
public:
    static constexpr const char* name = "list";
    static constexpr const char* abstract = "Print the terms, oldest first, one per line.";

    explicit WordsList(const SystemEnv& env) : env_(env) {}

    void configure(CLI::App& app) override;
    void run() override;

private:
    std::reference_wrapper<const SystemEnv> env_;
    bool json_ = false;
};

}  // namespace auren
