// Prints through Console for the tests that read what reaches the streams.
//   console_probe lines   two threads print 10,000 lines each on standard output
//   console_probe json    prints one JSON document with a date and a slash
//   console_probe closed  waits for a line on standard input (the test closes
//                         its end of standard output first), prints on
//                         standard output, then "survived" on standard error
#include <iostream>
#include <string>
#include <thread>

#include "AurenCLI/Console/Console.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"

int main(int argc, char** argv) {
    using namespace auren;
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "lines") {
        auto print = [](char name) {
            const std::string padding(300, name);
            for (int index = 0; index < 10'000; ++index) Console::out(std::string(1, name) + std::to_string(index) + padding);
        };
        std::thread a(print, 'a');
        std::thread b(print, 'b');
        a.join();
        b.join();
    } else if (mode == "json") {
        Console::json(nlohmann::json{{"path", "a/b"}, {"when", dateFromUnixSeconds(1'700'000'000)}, {"b", 1}, {"a", 2}});
    } else if (mode == "closed") {
        std::string line;
        std::getline(std::cin, line);
        for (int index = 0; index < 3; ++index) Console::out("into a closed pipe");
        Console::err("survived");
    } else {
        return 2;
    }
    return 0;
}
