#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenCLI/Commands/Read/ReadSource.hpp"
#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenSynthesis/Speech/VoiceDescriptor.hpp"

namespace auren {

class NaturalVoicesCLI;
class VoiceResolution;

// The body of `murmel read` once its source is loaded: the title, language,
// voice and place of the reading decided, then its plan printed, or the
// audio book rendered and published (resumed when asked), its warnings
// printed, and its chapter files made when asked.
namespace ReadWork {

// The options the work is made from, as typed.
struct ReadRequest {
    std::optional<std::string> output{};
    std::optional<std::string> voice{};
    std::optional<float> rate{};
    std::optional<std::string> title{};
    bool resume = false;
    bool printText = false;
    bool chapterFiles = false;
};

// Shared by the run and its work; touched by the work while it runs and by
// the run once it has ended.
struct ReadProgress {
    // "To continue, run the same command with --resume --output "<target>"."
    // once the reading's place is known.
    std::optional<std::string> resumeHint{};
    // A warning turns the exit status into 3.
    bool warned = false;
};

// What the work runs on; everything outlives the work.
struct Services {
    const SystemEnv* env = nullptr;
    // Read for the support folder and AUREN_SUPPORT_DIR.
    Environment environment;
    const VoiceResolution* voices = nullptr;
    NaturalVoicesCLI* natural = nullptr;
};

// The parts a reading is cut into.
inline constexpr std::int64_t maxPartUTF16Units = 3000;
// The longest file name of a reading's output.
inline constexpr std::int64_t fileNameLimit = 255;
// The comment every audio book carries.
inline constexpr std::string_view comment = "Read aloud with Murmel";

// The title of the audio: the first usable (cleaned) one of --title, the
// document's title and the fallback name; none when none is.
std::optional<std::string> title(const std::optional<std::string>& typed, const std::optional<std::string>& document,
                                 const std::optional<std::string>& fallback);

// The name the printed plan gives the voice: a catalogue natural voice's
// title, else the installed system voice's display name
// (VoiceSelection::displayNames), else the voice's own name.
std::string voiceName(const VoiceDescriptor& voice, const std::vector<VoiceDescriptor>& installed);

// The sentence that tells how an interrupted or failed reading goes on.
std::string resumeHint(const std::string& target);

// The reading: the published audio book's path, or none when only the plan
// was printed. Errors pass on unchanged; `progress` carries the hint and the
// warning flag.
Task<std::optional<std::string>> read(ReadSource::LoadedDocument loaded, ReadRequest request,
                                      std::shared_ptr<ReadProgress> progress, Services services);

}  // namespace ReadWork

}  // namespace auren
