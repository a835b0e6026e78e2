#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenApp/Reading/ReadAloudList.hpp"
#include "AurenAppModel/Reading/ReadingPreferences.hpp"
#include "AurenContent/Reading/ReadableDocument.hpp"
#include "AurenContent/ReadingPlayer/ReadingPlayer.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenDesktop/Chord/ChordHotkey.hpp"
#include "AurenDesktop/Selection/SelectedText.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"

namespace auren {

// Reading the selected text of any application aloud: the chord
// (Ctrl+Alt+Super+R) reads the selection, adds it to the Reading list as an
// ordinary reading and plays it on the app's one reading player as soon as
// its first part is made. Presses queue up, each reading playing after the
// one before; a notice tells what happens. One per app, on the main
// executor; every task and callback it hands out holds it weakly.
class ReadAloud : public std::enable_shared_from_this<ReadAloud> {
public:
    static constexpr const char* onKey = "readSelectionAloud";
    static constexpr const char* nothingTitle = "Nothing to read aloud";
    static constexpr const char* makingTitle = "Making audio\u2026";
    static constexpr const char* makingAfterTitle = "Making audio after the one before\u2026";
    static constexpr const char* notReadTitle = "The selection could not be read aloud";
    static constexpr const char* notPlayedTitle = "The selection could not be played";
    static constexpr const char* makingFailed = "Making its audio failed.";
    static constexpr const char* fileMissing = "Its audio file is not where it was made.";

    // Grabs the chord and delivers its presses to the function on the main
    // executor; throws ChordHotkeyError, leaving nothing grabbed. Dropping
    // what it returns releases the chord.
    using RegisterChord = std::function<std::unique_ptr<ChordHotkey>(std::function<void()> onPress)>;
    // The selection and its application; throws SelectedTextError.
    using ReadSelection = std::function<SelectedText()>;
    using Notify = std::function<void(const std::string& title, const std::string& text)>;

    struct Request {
        std::shared_ptr<Executor> main;
        std::shared_ptr<ReadAloudList> readings;
        std::shared_ptr<ReadingPlayer> player;
        // Where `readSelectionAloud` lives.
        UserDefaults defaults;
        // The reading voice and speed of each reading.
        ReadingPreferences preferences;
        RegisterChord registerChord;
        ReadSelection readSelection;
        Notify notify;
    };

    // Takes the player's end, unload and failure reports.
    static std::shared_ptr<ReadAloud> make(Request request);
    ReadAloud(const ReadAloud&) = delete;
    ReadAloud& operator=(const ReadAloud&) = delete;
    ~ReadAloud();

    // After every change that can alter `isActive` or `problem`.
    std::function<void()> onChange;

    // `readSelectionAloud`; anything but a Boolean counts as on.
    bool isOn() const;
    // Stores the setting; on registers the chord, off releases it (what
    // waits or plays goes on).
    void setOn(bool on);
    // Registers the chord while on and not registered yet.
    void start();
    // Something waits, or the player holds the read-aloud reading.
    bool isActive() const;
    // Empties the queue and stops the player only when it holds the
    // read-aloud reading; the readings stay in the list.
    void stop();

    // The controller's reports: a reading's making ended / made a part.
    void readingEnded(const UUID& id);
    void readingProgressed(const UUID& id);

    // Why the chord is not registered; none when it is or the feature is off.
    const std::optional<std::string>& problem() const noexcept { return problem_; }
    const std::shared_ptr<ReadingPlayer>& player() const noexcept { return request_.player; }
    const std::optional<UUID>& playing() const noexcept { return playing_; }
    const std::vector<UUID>& waiting() const noexcept { return waiting_; }
    bool hasChord() const noexcept { return hotkey_ != nullptr; }

    // The chord's press (public for the tests that press without a chord).
    void pressed();

private:
    struct Private {};

public:
    ReadAloud(Private, Request request) : request_(std::move(request)) {}

private:
    static Task<void> adding(std::weak_ptr<ReadAloud> weak, ReadableDocument document, std::optional<std::string> app);
    static Task<void> playing(std::weak_ptr<ReadAloud> weak, UUID id);
    void advance();
    void ended(const UUID& id);
    void unloaded(const UUID& id);
    void playbackFailed(const UUID& id, const std::string& message);
    void notify(const std::string& title, const std::string& text) const;
    void changed() const;
    void clearPlaying(const UUID& id);

    Request request_;
    std::unique_ptr<ChordHotkey> hotkey_;
    std::vector<UUID> waiting_;
    std::optional<UUID> playing_;
    bool starting_ = false;
    std::optional<std::string> problem_;
};

}  // namespace auren
