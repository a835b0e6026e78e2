/*
 * Translates the download's `phase` into the content of a settings row and chooses the final phase
 * when the tool exits. The two methods meet only in `phase`: `ended` replaces it, and the next
 * `row` call builds its texts from the new value.
 */
#include "AurenAppModel/Reading/NaturalVoices/NaturalVoiceDownload.hpp"

#include "AurenAppModel/Reading/NaturalVoices/NaturalVoiceToolLines.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceCatalog.hpp"

namespace auren {

NaturalVoiceDownload::Row NaturalVoiceDownload::row() const {
    const std::string size = naturalVoicePackDownloadSize(pack);
    const std::string voice = NaturalVoiceCatalog::defaultVoice(pack).displayName;
    const std::string language(naturalVoicePackLanguageName(pack));
    const std::string download = "Download (" + size + ")…";
    // The values in each result are matched to `Row` by position. The last branch takes every
    // remaining alternative, so a phase added later without its own branch would be shown as an
    // installation by another process.
    return std::visit(
        [&](const auto& phase) -> Row {
            using Kind = std::decay_t<decltype(phase)>;
            if constexpr (std::is_same_v<Kind, NotInstalled>) {
                return {false, false,
                        "Not installed — natural voices that run on this computer (" + voice +
                            " and others), about " + size + ". System voices read until then.",
                        download, true};
            } else if constexpr (std::is_same_v<Kind, Downloading>) {
                return {false, false, phase.line, std::string("Cancel"), true};
            } else if constexpr (std::is_same_v<Kind, Failed>) {
                return {false, true, "Download failed: " + phase.reason, "Try Again (" + size + ")…", true};
            } else if constexpr (std::is_same_v<Kind, Cancelling>) {
                return {false, false, "Cancelling…", std::string("Cancel"), false};
            } else if constexpr (std::is_same_v<Kind, Installed>) {
                return {true, false,
                        "Installed — new " + language + " readings use " + voice + " unless you choose another voice",
                        std::nullopt, true};
            } else {
                return {false, false, "Being installed by another process…", download, false};
            }
        },
        phase);
}

// The order of the tests decides the outcome. Installed voices win even over a cancellation or a
// nonzero code. Cancelling comes before the code, so a download the user stopped does not show as
// failed. Code 0 without installed voices is still a failure. With code 2 and no last line, the
// reason reads "The download failed (code 2)."
void NaturalVoiceDownload::ended(std::int32_t code, const std::optional<std::string>& lastLine, bool installed) {
    if (installed) {
        phase = Installed{};
    } else if (std::holds_alternative<Cancelling>(phase)) {
        phase = NotInstalled{};
    } else if (code == 0) {
        phase = Failed{"The voices were not installed."};
    } else if (lastLine) {
        phase = Failed{NaturalVoiceToolLines::withoutErrorPrefix(*lastLine)};
    } else {
        phase = Failed{"The download failed (code " + std::to_string(code) + ")."};
    }
}

}  // namespace auren
