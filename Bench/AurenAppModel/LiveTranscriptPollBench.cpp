// The live meeting view's poll of a three-hour meeting that has not changed
// since the last poll (2,160 finalized phrases in the journal, one every
// five seconds, the reader already caught up), beside the live transcript
// reader's own incremental read of the same folder (target: the poll within
// 1.1x of the read). The poll reads through the same reader and compares
// what it found before it would build any paragraph.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenAppModel/MainWindow/MeetingContent/LiveTranscriptPoll.hpp"
#include "AurenCore/Base/NumberText.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int phrases = 3 * 3600 / 5;

class LiveBenchFolder {
public:
    LiveBenchFolder() {
        std::string pattern = (fs::temp_directory_path() / "auren-live-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~LiveBenchFolder() {
        std::error_code error;
        fs::remove_all(path, error);
    }
    LiveBenchFolder(const LiveBenchFolder&) = delete;
    LiveBenchFolder& operator=(const LiveBenchFolder&) = delete;
    fs::path path;
};

// A recording session whose journal holds three hours of phrases.
std::shared_ptr<auren::SessionArchive> threeHourMeeting(const fs::path& root) {
    using namespace auren;
    auto archive = SessionArchive::create(root, {.name = "Planning",
                                                 .source = AudioSource::microphoneAndSystem,
                                                 .locale = "en-US",
                                                 .backend = SpeechBackend::speech,
                                                 .env = SystemEnv::host()});
    for (int n = 0; n < phrases; ++n) {
        const double start = n * 5.0;
        std::vector<TimedWord> words;
        const std::string text = "we went over the plan for phrase " + std::to_string(n);
        std::size_t offset = 0;
        double at = start;
        while (offset < text.size()) {
            const std::size_t space = std::min(text.find(' ', offset), text.size());
            words.push_back(TimedWord{text.substr(offset, space - offset), at, at + 0.4,
                                      static_cast<std::int64_t>(offset), static_cast<std::int64_t>(space - offset),
                                      0.9});
            at += 0.4;
            offset = space + 1;
        }
        archive->recordEvent(MeetingEventKind::transcriptFinalized,
                             {{"track", n % 2 == 0 ? "mic" : "system"},
                              {"text", text},
                              {"start", NumberText::describe(start)},
                              {"end", NumberText::describe(at)},
                              {"segmentID", "seg-" + std::to_string(n)},
                              {"words", AurenJSON::encode(nlohmann::json(words), false)}});
    }
    return archive;
}

void BM_LiveTranscriptUnchangedPollOurs(benchmark::State& state) {
    using namespace auren;
    LiveBenchFolder folder;
    const auto archive = threeHourMeeting(folder.path);
    LiveTranscriptReader reader(archive->directory(), SystemEnv::system());
    if (!LiveTranscriptPoll::read(reader, LiveMeetingPhase::recording)) throw std::runtime_error("nothing read");
    for (auto _ : state) {
        const auto built = LiveTranscriptPoll::read(reader, LiveMeetingPhase::recording);
        if (built) throw std::runtime_error("an unchanged poll built paragraphs");
        benchmark::DoNotOptimize(reader.revision());
    }
}
BENCHMARK(BM_LiveTranscriptUnchangedPollOurs)->Unit(benchmark::kMicrosecond);

void BM_LiveTranscriptUnchangedPollBound(benchmark::State& state) {
    using namespace auren;
    LiveBenchFolder folder;
    const auto archive = threeHourMeeting(folder.path);
    LiveTranscriptReader reader(archive->directory(), SystemEnv::system());
    reader.read(true, false);
    for (auto _ : state) {
        reader.read(true, false);
        benchmark::DoNotOptimize(reader.revision());
    }
}
BENCHMARK(BM_LiveTranscriptUnchangedPollBound)->Unit(benchmark::kMicrosecond);

}  // namespace
