#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QPushButton>

#include "AurenPocket/Voices/NaturalVoicePack.hpp"
#include "AurenSynthesis/Speech/VoiceDescriptor.hpp"
#include "AurenSynthesis/Voices/ReadingVoiceList.hpp"

namespace auren {

class ReadingVoiceBrowser;

// The compact button of the reading voice: it shows the chosen voice (or
// "Automatic") cut at its tail, at most 340 pixels wide, and opens a voice
// browser in a pop-up that closes when the user clicks elsewhere, presses
// Escape or chooses. `onChoose` is called after every accepted choice.
class ReadingVoicePopup final : public QPushButton {
public:
    using SystemVoices = std::function<std::vector<VoiceDescriptor>()>;

    // `systemVoices` lists the system voices at each `update`.
    explicit ReadingVoicePopup(SystemVoices systemVoices, QWidget* parent = nullptr);
    ~ReadingVoicePopup() override;

    // The hosts' one refresh: the catalogue made again from the system
    // voices and the installed packs, the selection set (a voice not listed
    // reads as Automatic), an open browser refreshed. Never calls onChoose.
    void update(const std::optional<std::string>& selectedID, const std::set<NaturalVoicePack>& installed);
    // A listed voice or Automatic (none) becomes the selection; the pop-up
    // closes and onChoose is told. A voice not listed is ignored.
    void choose(const std::optional<std::string>& id);
    // A new browser wired to this button, kept as `browser()`.
    ReadingVoiceBrowser* makeBrowser();
    // The button's action: opens the browser, or closes it when open.
    void togglePicker();

    const std::optional<std::string>& selectedID() const { return selectedID_; }
    const ReadingVoiceList& catalog() const { return catalog_; }
    ReadingVoiceBrowser* browser() const { return browser_; }
    bool isPickerShown() const;
    // The full title, before it is cut to the width.
    const QString& fullTitle() const { return title_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    std::function<void(const std::optional<std::string>& id)> onChoose{};

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setSelection(const std::optional<std::string>& id);
    void closePicker();
    void showTitle();

    SystemVoices systemVoices_;
    ReadingVoiceList catalog_;
    std::optional<std::string> selectedID_;
    QString title_;
    std::unique_ptr<QWidget> popover_;
    ReadingVoiceBrowser* browser_ = nullptr;
};

}  // namespace auren
