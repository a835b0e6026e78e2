// Appends dictations to a history folder, for tests of writers in several
// processes: DictationHistoryStoreAppender <history folder> <count> <text>.
// Exits 0 when every append succeeded.

#include <cstdio>
#include <string>

#include "AurenCore/Dictation/DictationRecord.hpp"
#include "AurenStorage/UserStores/DictationHistoryStore.hpp"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <history folder> <count> <text>\n", argv[0]);
        return 2;
    }
    const auren::DictationHistoryStore store(argv[1], auren::SystemEnv::host());
    const int count = std::stoi(argv[2]);
    try {
        for (int i = 0; i < count; ++i) {
            auren::DictationRecord record;
            record.id = auren::UUID::random();
            record.date = auren::dateFromUnixSeconds(1'700'000'000 + i);
            record.language = "en-US";
            record.text = std::string(argv[3]) + " " + std::to_string(i);
            record.heard = record.text;
            record.words = 2;
            store.append(record);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
