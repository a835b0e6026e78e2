#pragma once

#include <unistd.h>

#include <functional>
#include <string>

#include "AurenCLI/Entry/Command.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// murmel words import <file>
//
// Adds the terms of a UTF-8 text file, one a line (blank lines skipped,
// listed terms left as they are), with the source "user"; "-" reads at most
// 1 MB of standard input, asking for one byte more so that a larger input is
// refused ("Standard input is larger than 1 MB.", the usage status) without
// being read whole.
class WordsImport final : public Command {
public:
    static constexpr const char* name = "import";
    static constexpr const char* abstract = "Add the terms of a text file, one per line.";

    explicit WordsImport(const SystemEnv& env, int input = STDIN_FILENO) : env_(env), input_(input) {}

    void configure(CLI::App& app) override;
    void run() override;

private:
    std::reference_wrapper<const SystemEnv> env_;
    int input_;
    std::string file_;
};

}  // namespace auren
