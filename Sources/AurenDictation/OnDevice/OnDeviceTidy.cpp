/*
 * Joins the language detector to OnDeviceFix, so that a tidy-up keeps to the same tried languages
 * and the same model holder as the dictation fixes.
 */
#include "AurenDictation/OnDevice/OnDeviceTidy.hpp"

#include <utility>

#include "AurenDictation/OnDevice/DominantLanguage.hpp"
#include "AurenDictation/OnDevice/OnDeviceFix.hpp"

namespace auren::OnDeviceTidy {

std::optional<std::string> unavailableReason(std::string_view text, const OnDeviceModel& model,
                                             const Environment& environment) {
    if (auto reason = OnDeviceFix::unavailableReason(model)) return reason;
    const auto language = DominantLanguage::of(text);
    // An unsure detection does not block the tidy-up: digits alone pass, while a text surely in
    // German is refused as not yet tried.
    if (!language) return std::nullopt;
    return OnDeviceFix::unavailableReason(*language, model, environment);
}

TextTidier tidier(std::shared_ptr<OnDeviceModel> model) {
    return TextTidier(partWords, partTimeout, OnDeviceFix::answerer(std::move(model)));
}

}  // namespace auren::OnDeviceTidy
