// The languages stage over a one-hour call in English and French whose two
// passes were saved by an earlier run: the stage reads the journal, finds the
// passes again, asks no model, finds the echoed microphone words of each
// pass, merges with the CLD2 scorer and publishes the merged transcript. Each
// run starts from a fresh copy of the same session folder (copied outside the
// timing). The bound is LanguageMerge::merge alone, on one thread, on the
// very candidates the stage merges (the passes' segments and their echo
// spans), with a new CLD2 scorer: what the stage adds is its reading and its
// publication; the stage scores the windows side by side.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenCore/Session/AudioSource.hpp"
#include "AurenCore/Session/MeetingInfo.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageMerge.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageSavedPasses.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageRecords.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageRequests.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/NaturalLanguageScorer.hpp"
#include "AurenSpeakers/Echo/EchoFilter.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "MeetingBenchSupport.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace {

namespace fs = std::filesystem;

constexpr double stageCallSeconds = 3600;
constexpr double stageChunkSeconds = 600;
constexpr double stageSegmentEvery = 10;

const std::array<std::string, 2> stageLanguages = {"en-US", "fr-FR"};

// The system track says the same words as the microphone a little later every
// tenth segment, so that the microphone's echo is found.
Transcript stagePass(std::size_t language, const fs::path& folder) {
    Transcript pass;
    pass.id = newUUIDString();
    pass.source = folder.string();
    pass.locale = stageLanguages[language];
    int serial = 0;
    for (double start = 0; start < stageCallSeconds; start += stageSegmentEvery, ++serial) {
        pass.segments.push_back(bench::languageCall::segment(language, stageLanguages.size(), "mic", start, serial));
        const double systemStart = serial % 10 == 0 ? start + 0.2 : start + stageSegmentEvery / 2;
        pass.segments.push_back(
            bench::languageCall::segment(language, stageLanguages.size(), "system", systemStart, serial));
    }
    return pass;
}

// A finished call with both passes saved, kept as the original every run
// copies; the request of a run over `working`.
struct StageCall {
    testsupport::TemporaryFolder root;
    fs::path original;
    fs::path working;
    Transcript recorded;

    StageCall() {
        const auto archive = SessionArchive::create(root.path(), {.name = "Planning",
                                                                  .source = AudioSource::microphoneAndSystem,
                                                                  .locale = "en-US",
                                                                  .backend = SpeechBackend::speech,
                                                                  .env = SystemEnv::host()});
        original = archive->directory();
        working = root.path() / "working" / original.filename();
        MeetingInfo info = MeetingInfo::inferred(archive->id(), AudioSource::microphoneAndSystem, Date{});
        info.mode = MeetingMode::call;
        info.languages = std::vector<std::string>{stageLanguages.begin(), stageLanguages.end()};
        testsupport::writeFile(original / "meeting.json", AurenJSON::encode(info, true));
        // The chunks are listed as recorded; no pass is run, so their audio is never read.
        for (const std::string track : {"mic", "system"}) {
            for (int i = 0; i * stageChunkSeconds < stageCallSeconds; ++i) {
                const std::string id = track + "-" + std::to_string(i);
                const std::string relative = "audio/" + track + "/" + id + ".caf";
                fs::create_directories((original / relative).parent_path());
                testsupport::writeFile(original / relative, "audio");
                const auto frames = static_cast<std::int64_t>(stageChunkSeconds * 16000);
                archive->registerChunk(AudioChunkRecord{id, track, relative, i * stageChunkSeconds,
                                                        (i + 1) * stageChunkSeconds, 16000, 1, frames});
            }
        }
        recorded = stagePass(0, original);
        recorded.id = "RECORDED";
        archive->saveTranscript(recorded, false);
        archive->finish(ArchiveStatus::complete, false);
        const LanguageStage::Request saving{
            .session = original,
            .manifest = SessionArchive::readManifest(original, SystemEnv::host()),
            .lease = SessionArchive::acquireProcessingLease(original, std::chrono::seconds(5), SystemEnv::host()),
            .env = SystemEnv::host()};
        for (std::size_t language = 0; language < stageLanguages.size(); ++language)
            LanguageStage::savePass(stagePass(language, original), {"mic", "system"}, saving);
    }

    // A fresh copy of the original, with a lease on it, on the disk.
    LanguageStage::Request fresh() const {
        fs::remove_all(working.parent_path());
        fs::create_directories(working.parent_path());
        fs::copy(original, working, fs::copy_options::recursive);
        LanguageStage::Request request{.env = SystemEnv::host()};
        request.session = working;
        request.manifest = SessionArchive::readManifest(working, SystemEnv::host());
        request.transcript = recorded;
        request.lease = SessionArchive::acquireProcessingLease(working, std::chrono::seconds(5), SystemEnv::host());
        // The copy's own writes reach the disk here, so that the run's first
        // flush does not carry them.
        const int folder = ::open(working.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::syncfs(folder);
            ::close(folder);
        }
        return request;
    }
};

const StageCall& stageCall() {
    static const StageCall instance;
    return instance;
}

void LanguageStageRunOneHourCall(benchmark::State& state) {
    const auto& call = stageCall();
    auto dependencies = LanguageDetectionDependencies::live();
    for (auto _ : state) {
        state.PauseTiming();
        auto request = call.fresh();
        auto journal = std::make_shared<ProcessingJournal>(
            request.session, PostProcessingRecord{}, nullptr,
            ProcessingJournal::Effects{[](const PostProcessingRecord&, const fs::path&, std::uint16_t) {},
                                       BootClock::now, [] { return Date{}; }});
        StageRecorder recorder(journal);
        state.ResumeTiming();
        auto outcome = LanguageStage::run(request, dependencies, recorder);
        benchmark::DoNotOptimize(outcome);
        state.PauseTiming();
        if (!outcome.transcript || !outcome.transcript->languages) state.SkipWithError("the stage published nothing");
        request.lease.reset();
        state.ResumeTiming();
    }
}

void LanguageStageRunOneHourCallBoundMerge(benchmark::State& state) {
    const auto& call = stageCall();
    const auto request = call.fresh();
    const auto echo = LanguageStage::echoParameters(request);
    const auto events = SessionArchive::readEvents(request.session, request.env).events;
    std::vector<LanguageMerge::Candidate> candidates;
    for (const auto& language : stageLanguages) {
        const auto pass = LanguageStage::savedPass(language, events, request.session, request.manifest, true, request.env);
        if (!pass || !echo) {
            state.SkipWithError("no saved pass or no echo parameters");
            return;
        }
        candidates.push_back(LanguageMerge::Candidate{language, pass->segments, EchoFilter::echoSpans(*pass, *echo)});
    }
    for (auto _ : state) {
        auto result =
            LanguageMerge::merge(candidates, LanguageMerge::Parameters::v1(), NaturalLanguageScorer().scorer());
        benchmark::DoNotOptimize(result);
    }
}

BENCHMARK(LanguageStageRunOneHourCall)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LanguageStageRunOneHourCallBoundMerge)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace auren
