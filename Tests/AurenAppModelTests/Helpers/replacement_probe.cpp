// Remembers its own program as the app does at start, prints "ready", then
// answers each line read on standard input with "replaced" or "same"; exits
// at the end of its input.
//
//     replacement_probe
#include <cstdio>
#include <iostream>
#include <string>

#include "AurenAppModel/Dictation/Control/ExecutableReplacement.hpp"

int main() {
    const auren::ExecutableReplacement program = auren::ExecutableReplacement::self();
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) std::cout << (program.replaced() ? "replaced" : "same") << std::endl;
    return 0;
}
