// The page reader murmel starts for `murmel read https://…`: the one program
// of the tool that links the web engine.
#include <string>
#include <vector>

#include "AurenContent/WebPages/WebArticleReader.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int index = 1; index < argc; ++index) arguments.emplace_back(argv[index]);
    return auren::WebArticleReader::main(arguments, auren::SystemEnv::host());
}
