#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <set>

#include "AurenAppModel/Delegate/ReadingQuitAlert.hpp"
#include "AurenAppModel/Reading/ReadingController.hpp"
#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Concurrency/Executor.hpp"

namespace auren {

struct AppHooks;
struct AppParts;
class NaturalVoicesInstalledSignal;
class ReadingPlayer;

// The app's side of the Reading list: the one ReadingController, started
// at launch, and the quit check that keeps or stops what is being made.
// Its hooks (the launch's reading step, the quit's reading answer and its
// undo) own it, and so the delegate does. Main executor only.
class AppReading : public std::enable_shared_from_this<AppReading> {
public:
    // Shows an alert modally; the index of the button chosen (the escape
    // button's when it was closed without one).
    using Ask = std::function<std::size_t(const ReadingQuitAlert&)>;

    // Points the launch's `startReadings`, the quit's `readingShouldTerminate`
    // and `readingQuitCancelled` at a side over `readings`.
    static std::shared_ptr<AppReading> install(AppHooks& hooks, std::shared_ptr<ReadingController> readings, Ask ask);

    // The app's controller: over the main executor, the list in the support
    // folder's "ReadingLibrary", the preferences in the app's defaults, the
    // user's pronunciations read from "pronunciations.json" at each
    // rendering, the Trash of `environment`, web pages read off screen
    // (https only, 30 s / 1 s / 6 s / 50 words); `installed` tells the
    // natural-voice packs installed now (none: the controller's own look).
    static std::shared_ptr<ReadingController> liveController(
        const AppParts& parts, const Environment& environment,
        std::function<std::set<NaturalVoicePack>()> installed = {});
    // A modal QMessageBox, the app activated first.
    static Ask liveQuestion();

    // Points `makeSectionPane` at the Reading section's pane over this
    // side's controller and player (the other sections stay with the pane
    // makers before it).
    // `voicesInstalled` (none: the list of natural voices is read again
    // only when the section shows) outlives the section.
    void installSection(AppHooks& hooks, const AppParts& parts, const Environment& environment,
                        NaturalVoicesInstalledSignal* voicesInstalled = nullptr);
    // The player of readings when read-aloud gives none, made on first use.
    const std::shared_ptr<ReadingPlayer>& player(const std::shared_ptr<Executor>& main);

    // Loads the list (once).
    void start() const { readings_->start(); }
    // Whether the app may quit as far as readings go. Nothing being made:
    // yes when the list cannot be written or has nothing unsaved, or once
    // it is saved now; else the unsaved alert decides. A reading being made:
    // the user keeps it for the next launch, stops it, or stays; a
    // preparation that could not be saved is undone, told and keeps the app.
    bool shouldTerminate() const;
    // Undoes the quit's preparation when the app stays after all.
    void quitCancelled() const { readings_->quitCancelled(); }

    const std::shared_ptr<ReadingController>& readings() const noexcept { return readings_; }

private:
    struct Private {};

public:
    AppReading(Private, std::shared_ptr<ReadingController> readings, Ask ask)
        : readings_(std::move(readings)), ask_(std::move(ask)) {}
    AppReading(const AppReading&) = delete;
    AppReading& operator=(const AppReading&) = delete;

private:
    bool idleShouldTerminate() const;
    // Prepares the quit keeping or stopping what is made; true when it saved.
    bool prepared(bool keep) const;

    const std::shared_ptr<ReadingController> readings_;
    const Ask ask_;
    std::shared_ptr<ReadingPlayer> player_;
};

}  // namespace auren
