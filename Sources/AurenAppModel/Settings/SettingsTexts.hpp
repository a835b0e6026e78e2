#pragma once

#include <optional>
#include <string>

#include "AurenAppModel/Settings/SetupState.hpp"

namespace auren {

// What one Settings row says for a snapshot: its mark, its detail line, the
// title of its button (none for no button) and whether the button can be
// pressed. Pure: the same snapshot always gives the same rows.
struct SettingsLine {
    enum class Mark { none, done, pending, problem };

    Mark mark = Mark::none;
    std::string detail;
    std::optional<std::string> button;
    bool enabled = true;

    bool operator==(const SettingsLine&) const = default;
};

namespace SettingsTexts {

// The hold-to-talk key's titles in the key pop-up.
inline constexpr const char* rightAltTitle = "Right Alt";
inline constexpr const char* controlAltSpaceTitle = "Control\u2013Alt\u2013Space";
// The button of a permission row that checks again what the desktop offers.
inline constexpr const char* checkAgainTitle = "Check Again";

std::string shortcutTitle(HotkeyChoice choice);
// The dictation locale's name for people to read ("English (Canada)").
std::string languageName(const std::string& locale);

SettingsLine dictation(const SetupState& state);
SettingsLine speechModel(const SetupState& state);
SettingsLine microphone(const SetupState& state);
SettingsLine accessibility(const SetupState& state);
SettingsLine inputMonitoring(const SetupState& state);
SettingsLine systemAudio(const SetupState& state);
SettingsLine speakerModels(const SetupState& state);
SettingsLine deepTranscription(const SetupState& state);
// The detail lines of the check boxes whose words depend on the snapshot.
std::string fillers(const SetupState& state);
std::string aiFix(const SetupState& state);
// The sentence of the model fix's row for why the local model cannot fix
// dictation (OnDeviceFix's lower-case reason); none when it can.
std::optional<std::string> aiFixUnavailable(const std::optional<std::string>& reason);
// The summaries row's detail: what they do, or why they cannot run (the
// local model's reason worded as the model fix's, or a whole sentence).
std::string meetingSummaries(const SetupState& state);
// "No dictations are kept.", "1 dictation is kept.", ..., or the sentence of
// an unreadable history.
std::string historyCount(const SetupState& state);
std::string historyAudio(const SetupState& state);
// Whether Clear History… has anything to clear.
bool canClearHistory(const SetupState& state);
// "85 %": the opacity as a whole percentage.
std::string opacity(double value);

}  // namespace SettingsTexts

}  // namespace auren
