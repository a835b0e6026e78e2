// A recorder stand-in for the crash tests: reopens a "recording" session as
// its writer, says "ready", then writes chunks as fast as it can, each one
// announced by its "chunkOpened" event, written in blocks, registered, with
// other events in between, until it is killed.
//   session_recovery_writer <session> <seed>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>

#include "AurenStorageTests/Session/SessionRecoveryFixture.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace {

void say(const std::string& text) {
    const std::string line = text + "\n";
    [[maybe_unused]] auto n = ::write(STDOUT_FILENO, line.data(), line.size());
}

}  // namespace

int main(int argc, char** argv) {
    using namespace auren;
    using namespace auren::testsupport::recovery;
    if (argc != 3) return 2;
    const std::filesystem::path session = argv[1];
    std::mt19937 random(static_cast<std::mt19937::result_type>(std::strtoul(argv[2], nullptr, 10)));
    try {
        const auto archive = SessionArchive::open(session, SystemEnv::host());
        if (random() % 2 == 0) archive->setJournalSync(JournalSync::interval(0.02));
        say("ready");
        double start[2] = {0, 0};
        for (int number = 1; number < 100'000; ++number) {
            for (unsigned extra = random() % 3; extra > 0; --extra) {
                archive->recordEvent(MeetingEventKind::marker, {{"note", std::string(random() % 200, 'n')}});
            }
            const int trackIndex = static_cast<int>(random() % 2);
            const std::string track = trackIndex == 0 ? "mic" : "system";
            const std::string path = chunkPath(number, track);
            const auto frames = static_cast<std::int64_t>(200 + random() % 4000);
            archive->recordEvent(MeetingEventKind::chunkOpened,
                                 chunkOpenedDetails(path, track, start[trackIndex], chunkRate, 1));
            {
                const UniqueFD fd = AtomicFile::createForWriting(session / path, true, SystemEnv::host());
                if (!writeCAF(fd.get(), chunkRate, 1, frames, static_cast<unsigned>(random()))) return 3;
            }
            const double end = start[trackIndex] + static_cast<double>(frames) / chunkRate;
            archive->registerChunk({"chunk-" + std::to_string(number), track, path, start[trackIndex], end, chunkRate,
                                    1, frames, {}});
            start[trackIndex] = end;
        }
    } catch (const std::exception& error) {
        say(error.what());
        return 1;
    }
    return 0;
}
