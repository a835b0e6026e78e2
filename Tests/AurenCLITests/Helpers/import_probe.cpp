// Runs `murmel session import` with a scripted recognizer and labelling, for
// the tests that interrupt the labelling with a real signal:
//   import_probe session import <audio file> <import options...>
// The recognizer hears "hello there" from 0.2 s to 1.4 s of any audio. The
// labelling writes "(labelling)" on standard error, then waits until its
// stop token is stopped and ends as a cancelled pipeline does; with
// IMPORT_PROBE_LABELLING=real in the environment the real pipeline labels.
// With IMPORT_PROBE_SPEECH=fails the recognizer fails when finished.
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCLI/Commands/Session/Session.hpp"
#include "AurenCLI/Commands/Session/SessionImport.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "CommandProbe.hpp"

namespace auren {
namespace import_probe {

// A session that takes any audio and says one segment when finished, or
// fails then when told to.
class HelloSession final : public LiveSpeechSession {
public:
    explicit HelloSession(bool fails) : fails_(fails) {}
    void append(const PCMFrame&, std::stop_token) override {}
    std::vector<TranscriptSegment> finish(std::stop_token) override {
        if (fails_) throw std::runtime_error("The recognizer stopped.");
        TranscriptSegment said;
        said.id = "s1";
        said.start = 0.2;
        said.end = 1.4;
        said.text = "hello there";
        said.track = "mic";
        return {said};
    }
    void cancel() noexcept override {}

private:
    bool fails_;
};

PostProcessingRecord waitForStop(std::stop_token stop) {
    Console::err("(labelling)");
    std::mutex mutex;
    std::condition_variable_any stopped;
    std::unique_lock lock(mutex);
    stopped.wait(lock, stop, [] { return false; });
    throw CancellationError();
}

}  // namespace import_probe
}  // namespace auren

int main(int argc, char** argv) {
    using namespace auren;
    testsupport::CommandProbe probe(argc, argv);

    SessionImport::Services services = SessionImport::Services::live();
    const char* speech = std::getenv("IMPORT_PROBE_SPEECH");
    const bool fails = speech != nullptr && std::string(speech) == "fails";
    services.makeSpeech = [fails](const std::string&, SpeechBackend, const std::vector<std::string>&,
                                  TranscriptUpdateHandler, std::stop_token) {
        return std::make_shared<import_probe::HelloSession>(fails);
    };
    const char* labelling = std::getenv("IMPORT_PROBE_LABELLING");
    if (labelling == nullptr || std::string(labelling) != "real") {
        services.pipeline.run = [](const MeetingPostProcessor&, const std::filesystem::path&,
                                   std::shared_ptr<ProcessingLease>, MeetingPostProcessor::Progress,
                                   std::stop_token stop) { return import_probe::waitForStop(stop); };
    }
    return probe.run(probe.arguments(), "The import probe.", std::make_unique<SessionImport>(services), Session::name,
                     Session::abstract);
}
