#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QTest>

#include "AurenApp/MeetingStart/MeetingStartPanel.hpp"
#include "Support/WaitUntil.hpp"
#include "TestApplication.hpp"

namespace auren::apptests {

// A start panel over a fake environment the test changes at will; what the
// panel hands back (checks, installs, starts, closes) is kept. The default
// environment is ready to record: a default microphone, room for days, the
// speaker models verified, the computer's audio allowed, English and French
// offered with their models installed.
struct MeetingStartPanelHarness {
    MeetingStartEnvironment environment = ready();
    std::vector<std::string> checks;
    std::vector<std::string> installs;
    int speakerInstalls = 0;
    int closes = 0;
    std::vector<std::pair<MeetingStartSettings, bool>> starts;
    // What the owner answers a start with.
    std::optional<std::string> refusal;
    std::unique_ptr<MeetingStartPanel> panel;

    MeetingStartPanelHarness() {
        testApplication();
        panel = std::make_unique<MeetingStartPanel>(MeetingStartPanel::Callbacks{
            .environment = [this] { return environment; },
            .onStart =
                [this](const MeetingStartSettings& settings, bool hide) {
                    starts.emplace_back(settings, hide);
                    return refusal;
                },
            .onInstallSpeakerModels = [this] { ++speakerInstalls; },
            .onCheckSpeechModel = [this](const std::string& locale) { checks.push_back(locale); },
            .onInstallSpeechModel = [this](const std::string& locale) { installs.push_back(locale); },
            .onClose = [this] { ++closes; },
        });
    }
    ~MeetingStartPanelHarness() {
        if (panel->window()->isVisible()) panel->cancel();
        QCoreApplication::processEvents();
    }

    static MeetingStartEnvironment ready() {
        MeetingStartEnvironment made;
        made.devices.systemDefault = InputDevice{7, "alsa_input.usb-desk", "Desk Microphone"};
        made.freeBytes = 500'000'000'000;
        made.speakerModels = "verified";
        made.recordSystemAudio = true;
        made.systemAudioAllowed = true;
        made.languages = {{"en-CA", "en-US"}, {"fr-CA"}};
        made.speechModels = {{"en-CA", "installed"}, {"en-US", "installed"}, {"fr-CA", "installed"}};
        return made;
    }

    void show(const std::vector<std::string>& locales = {"en-CA"}, bool consentDismissed = false,
              const std::string& name = "Meeting 2026-12-30 18:00") {
        panel->show(name, std::nullopt, locales, consentDismissed);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel->window()));
    }

    template <class Widget>
    Widget* find(const char* name) const {
        Widget* found = panel->window()->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    std::string text(const char* label) const { return find<QLabel>(label)->text().toStdString(); }
    std::string tone(const char* label) const {
        return find<QLabel>(label)->property("tone").toString().toStdString();
    }
    bool startEnabled() const { return find<QAbstractButton>("startButton")->isEnabled(); }
    // Shown within the window (its own flag: the window may be hidden).
    bool shown(const char* name) const { return !find<QWidget>(name)->isHidden(); }
};

}  // namespace auren::apptests
