// A second process for the tests of records kept in the user's defaults.
//   DefaultsKeyCounter <folder> <key> <count>
// Prints "ready", waits for a line on its standard input, then adds one to
// the integer under <key> (0 when unset) <count> times, each a change of its
// own, and prints "done". Exits 0 on success; otherwise prints the error and
// exits 1.

#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "AurenStorage/UserStores/UserDefaults.hpp"

int main(int argc, char** argv) {
    using namespace auren;
    if (argc != 4) {
        std::fputs("usage: DefaultsKeyCounter <folder> <key> <count>\n", stderr);
        return 2;
    }
    try {
        const UserDefaults defaults(argv[1], SystemEnv::host());
        const std::string key = argv[2];
        const int count = std::stoi(argv[3]);
        std::cout << "ready" << std::endl;
        std::string go;
        std::getline(std::cin, go);
        for (int i = 0; i < count; ++i) {
            defaults.update(key, [](std::optional<nlohmann::json> current) -> std::optional<nlohmann::json> {
                return nlohmann::json(current && current->is_number_integer() ? current->get<int>() + 1 : 1);
            });
        }
        std::cout << "done" << std::endl;
        return 0;
    } catch (const std::exception& error) {
        std::cout << error.what() << std::endl;
        return 1;
    }
}
