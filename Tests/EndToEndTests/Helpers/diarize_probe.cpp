// Runs `murmel session diarize` with a scripted diarizer in place of the
// speaker models:
//   diarize_probe session diarize <path> <options...>
// The diarizer hears one voice, "A", over the first ten minutes of every
// track it is given.
#include <map>
#include <memory>
#include <string>

#include "AurenCLI/Commands/Session/Session.hpp"
#include "AurenCLI/Commands/Session/SessionDiarize.hpp"
#include "AurenCLITests/CommandProbe.hpp"
#include "AurenSpeakers/Run/FakeDiarizer.hpp"

int main(int argc, char** argv) {
    using namespace auren;
    testsupport::CommandProbe probe(argc, argv);
    const auto scripted = [](const std::map<std::string, std::string>&) -> std::shared_ptr<SpeakerDiarizer> {
        const DiarizerOutput oneVoice = FakeDiarizer::alternating({"A"}, 600, 600, 8);
        return std::make_shared<FakeDiarizer>(std::map<std::string, DiarizerOutput>{{"mic", oneVoice},
                                                                                    {"system", oneVoice}},
                                              FakeDiarizer::fakeInfo(), std::nullopt);
    };
    return probe.run(probe.arguments(), "The diarize probe.", std::make_unique<SessionDiarize>(scripted),
                     Session::name, Session::abstract);
}
