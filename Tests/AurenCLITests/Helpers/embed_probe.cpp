// Runs `murmel speakers embed` with a scripted voice sample extractor in
// place of the speaker models:
//   embed_probe speakers embed <arguments...>
// The extractor writes a file "render" into the command's work folder, then
// gives each turn, in the order asked, the embedding [start, end] with the
// turn's length as its speech. Two turn IDs script it: "hold" writes
// "extracting" on standard error and waits until the process is ended;
// "gate" writes "extracting" and waits until a file "go" appears in the
// folder that holds the work folder.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AurenCLI/Commands/Speakers/SpeakersEmbed.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "CommandProbe.hpp"

namespace auren {
namespace EmbedProbe {

class ScriptedExtractor final : public VoiceSampleExtractor {
public:
    explicit ScriptedExtractor(std::filesystem::path workFolder) : workFolder_(std::move(workFolder)) {}

    std::vector<TurnEmbedding> turnEmbeddings(const std::filesystem::path&, const std::string&,
                                              const std::vector<TurnRef>& turns, std::stop_token) override {
        std::ofstream(workFolder_ / "render") << "audio";
        std::vector<TurnEmbedding> embeddings;
        for (const TurnRef& turn : turns) {
            if (turn.id == "hold" || turn.id == "gate") {
                Console::err("extracting");
                const std::filesystem::path go = workFolder_.parent_path() / "go";
                while (turn.id == "hold" || !std::filesystem::exists(go)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            }
            embeddings.push_back({turn.id, turn.end - turn.start,
                                  FloatVector{{static_cast<float>(turn.start), static_cast<float>(turn.end)}}});
        }
        return embeddings;
    }

private:
    std::filesystem::path workFolder_;
};

}  // namespace EmbedProbe
}  // namespace auren

int main(int argc, char** argv) {
    using namespace auren;
    testsupport::CommandProbe probe(argc, argv);
    SpeakersEmbed::Dependencies dependencies = SpeakersEmbed::Dependencies::live();
    dependencies.makeExtractor = [](const std::filesystem::path&, const std::filesystem::path& workFolder) {
        return std::make_shared<EmbedProbe::ScriptedExtractor>(workFolder);
    };
    return probe.run(probe.arguments(), "The probe.", std::make_unique<SpeakersEmbed>(std::move(dependencies)),
                     "speakers", "The speakers commands.");
}
