/*
 * Finds a converter program on the given environment's PATH, or throws with the caller's message,
 * and words time limits for messages.
 */
#include "AurenContent/RichText/ConverterPrograms.hpp"

#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Process/ChildRun.hpp"

namespace auren::ConverterPrograms {

std::filesystem::path find(const std::string& name, const Environment& environment, const std::string& missing) {
    const auto path = environment.find("PATH");
    // An environment without PATH is searched as an empty path.
    const std::string searchPath = path == environment.end() ? std::string() : path->second;
    const std::optional<std::filesystem::path> program = ChildRun::findProgram(name, searchPath);
    if (!program) throw AurenError::unavailable(missing);
    return *program;
}

std::string limitText(std::chrono::milliseconds limit) {
    const auto count = limit.count();
    if (count == 1000) return "1 second";
    std::string text = std::to_string(count / 1000);
    if (const auto rest = count % 1000; rest != 0) {
        // Leading zeros are restored and trailing ones cut: 1050 ms leaves 50, which becomes
        // "050", then "05", and gives "1.05 seconds".
        std::string fraction = std::to_string(rest);
        fraction.insert(0, 3 - fraction.size(), '0');
        while (fraction.back() == '0') fraction.pop_back();
        text += "." + fraction;
    }
    return text + " seconds";
}

}  // namespace auren::ConverterPrograms
