// The summary schedule's scan of a sessions folder of 500 finished, labelled
// and summarised meetings with a warm key cache, so that no meeting's key is
// built again. The bound reads each meeting's manifest and summary.json
// alone, measured in the same run. Target: ours within 3x.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingSummaryKey.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingSummaryStore.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingSummarySchedule.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "Support/LabelledSession.hpp"

namespace {

namespace fs = std::filesystem;

// Builds a temporary sessions folder on disk once, then times a full scan of it and, as the bound,
// a loop of plain reads over the same folders. Both benchmarks reach the folder through one static
// object before their timed loop, so whichever runs first pays for the set-up untimed, and the
// files stay until the program exits. Each also makes one untimed pass first, so neither measures
// cold files. The names and self name used in the set-up must equal those in the scan request,
// because each stored summary carries a digest computed with them.
constexpr int meetingCount = 500;
const std::map<std::string, std::string> people{{"p1", "Bob"}};

class SummarisedSessions {
public:
    SummarisedSessions() {
        // mkdtemp replaces the six X's in this buffer with a unique suffix, so the string must be
        // writable and root_ is taken from it only afterwards.
        std::string pattern = (fs::temp_directory_path() / "auren-summary-scan-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        using namespace auren;
        for (int index = 0; index < meetingCount; ++index) {
            const std::shared_ptr<SessionArchive> archive =
                SessionArchive::create(root_, {.name = "Standup",
                                               .source = AudioSource::microphoneAndSystem,
                                               .locale = "en-US",
                                               .backend = SpeechBackend::speech,
                                               .env = SystemEnv::host()});
            archive->saveTranscript(testsupport::threeSegmentTranscript(testsupport::labelledSessionMade), false);
            testsupport::writeHeadRun(
                testsupport::threeTurnRun(archive->id(), testsupport::labelledSessionMade, {"S1", "S2", "S1"}),
                archive->directory(), testsupport::labelledSessionMade);
            const fs::path folder = archive->directory();
            const std::string id = archive->id();
            archive->finish("complete", false);
            MeetingSummaryRecord record = MeetingSummaryRecord::made({.sessionID = id,
                                                                      .transcriptID = "TR1",
                                                                      .title = "Standup",
                                                                      .summary = "We met.",
                                                                      .model = "llama",
                                                                      .createdAt = testsupport::labelledSessionMade});
            // The digest is loaded from the meeting's folder, so this comes after the transcript
            // and the speaker run are written and the archive is finished. It must be in the
            // record before the write below, as the scan sees only what is on disk. Changing the
            // people or "Ann" here means changing the request in the scan benchmark too.
            record.namesDigest = MeetingSummaryKey::loadChecked(folder, people, true, "Ann", SystemEnv::host()).namesDigest;
            AtomicFile::writeJSON(record, SessionPaths::summary(folder), 0600, auren::SystemEnv::host());
            folders_.push_back(folder);
        }
    }
    ~SummarisedSessions() {
        // The overload with an error code reports a failed removal instead of throwing; an
        // exception leaving a destructor would end the program.
        std::error_code error;
        fs::remove_all(root_, error);
    }
    // A copy would share root_, and the first of the two destroyed would delete the folders the
    // other still names.
    SummarisedSessions(const SummarisedSessions&) = delete;
    SummarisedSessions& operator=(const SummarisedSessions&) = delete;

    const fs::path& root() const { return root_; }
    const std::vector<fs::path>& folders() const { return folders_; }

private:
    fs::path root_;
    std::vector<fs::path> folders_;
};

const SummarisedSessions& sessions() {
    static const SummarisedSessions made;
    return made;
}

void BM_SummaryScheduleScanWarmOurs(benchmark::State& state) {
    auren::MeetingSummarySchedule::ScanRequest request{.env = auren::SystemEnv::host()};
    request.root = sessions().root();
    request.profileNames = people;
    request.selfName = "Ann";
    const auto warm = auren::MeetingSummarySchedule::scan(request);
    // This first scan fills the key cache and proves the set-up. The size is compared first, so
    // front() is not reached on an empty list: with 499 candidates the benchmark stops here with
    // an error, before any timing. Only the first candidate's summary is checked for being
    // current.
    if (warm.size() != meetingCount || !warm.front().summaryCurrent) {
        state.SkipWithError("the meetings did not scan as summarised");
        return;
    }
    for (auto _ : state) {
        const auto candidates = auren::MeetingSummarySchedule::scan(request);
        benchmark::DoNotOptimize(candidates.data());
    }
    state.SetItemsProcessed(state.iterations() * meetingCount);
}

void BM_SummaryScheduleScanWarmBoundManifestAndSummary(benchmark::State& state) {
    // The meetings are made before the timing, as for ours.
    const std::vector<fs::path>& folders = sessions().folders();
    // One pass over the folders, shared by the warm-up and the timed loop so that both do the same
    // work. The captured reference stays valid because the vector belongs to the static object.
    const auto readAll = [&folders] {
        // The scan reads the wall clock once.
        const auren::Date now = auren::SystemEnv::host().wallNow();
        for (const fs::path& folder : folders) {
            const auren::SessionManifest manifest = auren::SessionArchive::readManifest(folder,
                                                                                        auren::SystemEnv::host());
            // Needs the id from the manifest, so the two reads of a meeting cannot be swapped.
            const auto stored = auren::MeetingSummaryStore::readForSchedule(folder, manifest.id, now,
                                                                               auren::SystemEnv::host());
            benchmark::DoNotOptimize(stored.record);
        }
    };
    // Warm, as ours is by its first scan.
    readAll();
    for (auto _ : state) readAll();
    // Counts meetings, not passes: 20 iterations report 10,000 items, the same unit as for the
    // scan.
    state.SetItemsProcessed(state.iterations() * meetingCount);
}

}  // namespace

BENCHMARK(BM_SummaryScheduleScanWarmOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SummaryScheduleScanWarmBoundManifestAndSummary)->Unit(benchmark::kMillisecond);
