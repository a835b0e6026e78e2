#include "AurenApp/Dictation/Overlay/PreviewOpacity.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include <nlohmann/json.hpp>

#include "AurenApp/Dictation/Overlay/DictationOverlay.hpp"

namespace auren {

PreviewOpacity::PreviewOpacity(Request request)
    : overlay_(request.overlay),
      defaults_(std::move(request.defaults)),
      hideTimer_(std::move(request.hideTimer)),
      isBusy_(std::move(request.isBusy)) {}

double PreviewOpacity::clamped(double value) {
    return std::clamp(value, lowest, highest);
}

double PreviewOpacity::value() const {
    const std::optional<nlohmann::json> stored = defaults_.value(key);
    return clamped(stored && stored->is_number() ? stored->get<double>() : defaultValue);
}

QString PreviewOpacity::sampleTitle(double opacity) {
    return QStringLiteral("Preview opacity %1 %").arg(std::lround(opacity * 100));
}

bool PreviewOpacity::showPreview() const { return defaults_.boolean(showPreviewKey).value_or(true); }

void PreviewOpacity::change(double newValue) {
    // 1. Stored and applied. A settings file that refuses the change (it is
    // damaged) is left as it is, logged, and the opacity read back applies.
    try {
        defaults_.set(key, clamped(newValue));
    } catch (const std::exception& error) {
        log_.error("The preview opacity could not be saved: %{public}s", {error.what()});
    }
    const double opacity = value();
    overlay_.setOpacity(opacity);
    // 2-4. The sample only where nothing else is shown or under way.
    const bool showingSample = overlay_.isShown() && sampleToken_ == overlay_.contentToken;
    if ((isBusy_ && isBusy_()) || !showPreview()) return;
    if (overlay_.isShown() && !showingSample) return;
    // 5-6. The sample, updated in place while the slider moves.
    overlay_.dismissed = false;
    ++overlay_.contentToken;
    overlay_.showingAttention = false;
    overlay_.show(overlay_.fill(DictationOverlay::Content{
        .title = sampleTitle(opacity),
        .hint = std::nullopt,
        .text = QString::fromUtf8(sampleText),
        .attention = false,
        .listening = false,
    }));
    // 7. Hidden 2 seconds after the last change, unless new content came.
    sampleToken_ = overlay_.contentToken;
    hideTimer_.schedule(overlay_.contentToken, sampleDuration, [this](int token) {
        if (sampleToken_ == token) sampleToken_.reset();
    });
}

}  // namespace auren
