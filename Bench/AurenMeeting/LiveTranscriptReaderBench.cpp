// Following a meeting whose journal already holds more than 32 MiB: a new
// reader takes the journal's last 32 MiB in one read, drops its first line,
// finds the finalized phrases by a byte search and keeps the newest 1000.
// Our figure is LiveTranscriptReader::read on that journal (with its reads of
// the session's other files); the bound is a plain loop that reads the same
// 32 MiB with pread and counts its lines with memchr, measured in the same run.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenMeeting/Live/LiveTranscript/LiveTranscriptReader.hpp"
#include "AurenMeetingTests/LiveSessionTestSupport.hpp"

namespace {

using namespace auren;

// A finished session whose journal holds about 40 MiB: finalized phrases of
// twelve timed words on both tracks, with other events between them.
struct LongJournal {
    testsupport::LiveSessionFixture fixture;
    std::uint64_t size = 0;

    LongJournal() {
        fixture.close();
        std::string lines;
        const std::string text = "so the plan for this week is to ship the new build on friday";
        std::int64_t sequence = 1;
        for (int n = 0; lines.size() < 40u * 1024 * 1024; ++n) {
            const std::string track = n % 2 == 0 ? "mic" : "system";
            lines += testsupport::finalizedLine(
                sequence++, testsupport::livePhrase("seg-" + std::to_string(n), track, n * 4.0, text));
            if (n % 10 == 0) {
                lines += testsupport::eventLine(sequence++, MeetingEventKind::trackStalled, {{"track", track}});
            }
        }
        testsupport::appendBytes(fixture.file("events.jsonl"), lines);
        size = lines.size();
    }
};

const LongJournal& journal() {
    static const LongJournal instance;
    return instance;
}

void LiveTranscriptReaderJournalTail(benchmark::State& state) {
    const auto& fixture = journal();
    for (auto _ : state) {
        LiveTranscriptReader reader(fixture.fixture.session(), SystemEnv::host());
        reader.read(false, false);
        if (reader.finals().size() != LiveTranscriptReader::maxSegments) state.SkipWithError("wrong result");
        benchmark::DoNotOptimize(reader);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(LiveTranscriptReader::maxJournalBytes));
}

void PlainTailLineCount(benchmark::State& state) {
    const auto& fixture = journal();
    const std::uint64_t count = LiveTranscriptReader::maxJournalBytes;
    for (auto _ : state) {
        const int fd = ::open(fixture.fixture.file("events.jsonl").c_str(), O_RDONLY | O_CLOEXEC);
        std::string bytes(count, '\0');
        std::uint64_t done = 0;
        while (done < count) {
            const ssize_t got =
                ::pread(fd, bytes.data() + done, count - done, static_cast<off_t>(fixture.size - count + done));
            if (got <= 0) break;
            done += static_cast<std::uint64_t>(got);
        }
        ::close(fd);
        std::size_t lines = 0;
        for (const char* at = bytes.data(); (at = static_cast<const char*>(std::memchr(
                                                 at, '\n', static_cast<std::size_t>(bytes.data() + done - at))));
             ++at) {
            ++lines;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(count));
}

BENCHMARK(LiveTranscriptReaderJournalTail)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainTailLineCount)->Unit(benchmark::kMillisecond);

}  // namespace
