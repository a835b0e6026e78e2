// The command-line tool `murmel`.
#include <string>
#include <vector>

#include "AurenCLI/Commands/RootCommand.hpp"

// Turns the raw arguments into strings, starting at 1 because argv[0] is the program's own name.
int main(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int index = 1; index < argc; ++index) arguments.emplace_back(argv[index]);
    return auren::RootCommand::main(arguments);
}
