// A second process for the word list store's tests.
//   WordListStoreWriter add <file> <term>   adds a term through the store
//   WordListStoreWriter rewrite <file>      replaces the file with its own bytes
// Exits 0 on success; otherwise prints the error and exits 1.

#include <cstdio>
#include <exception>
#include <string>

#include "AurenCore/Base/Date.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/UserStores/WordListStore.hpp"

int main(int argc, char** argv) {
    using namespace auren;
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "add" && argc == 4) {
            WordListStore(argv[2], SystemEnv::host()).update([&](WordList& list) { list.add(argv[3], WordListSource::user, Date{}); });
            return 0;
        }
        if (mode == "rewrite" && argc == 3) {
            const auto bytes = AtomicFile::readIfPresent(argv[2], WordListStore::maxBytes, SystemEnv::host());
            if (!bytes) throw std::runtime_error("no file");
            AtomicFile::write(*bytes, argv[2], 0600, SystemEnv::host());
            return 0;
        }
        std::fputs("usage: WordListStoreWriter add <file> <term> | rewrite <file>\n", stderr);
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
