// Appends live corrections to a session, for tests of writers in several
// processes: LiveHintAppender <session folder> <count> <tag>. The hints get
// the ids "<tag>-0", "<tag>-1", ... Exits 0 when every append succeeded.

#include <cstdio>
#include <string>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Live/LiveHints/LiveHintStore.hpp"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <session folder> <count> <tag>\n", argv[0]);
        return 2;
    }
    const int count = std::stoi(argv[2]);
    try {
        for (int i = 0; i < count; ++i) {
            auren::LiveHint hint;
            hint.id = std::string(argv[3]) + "-" + std::to_string(i);
            hint.at = auren::dateFromUnixSeconds(1'700'000'000 + i);
            hint.segmentID = "seg-" + std::to_string(i);
            hint.track = "mic";
            hint.firstWord = 0;
            hint.endWord = 1;
            hint.start = i;
            hint.end = i + 0.5;
            hint.heard = "heard";
            hint.action = auren::LiveHint::Action::replaceText("meant " + std::to_string(i));
            auren::LiveHintStore::append(hint, argv[1], auren::SystemEnv::host());
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
