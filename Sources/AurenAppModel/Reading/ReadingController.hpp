#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "AurenAppModel/Reading/ReadingActivity.hpp"
#include "AurenAppModel/Reading/ReadingDeletions.hpp"
#include "AurenAppModel/Reading/ReadingFileChecks.hpp"
#include "AurenAppModel/Reading/ReadingFinishedFiles.hpp"
#include "AurenAppModel/Reading/ReadingListState.hpp"
#include "AurenAppModel/Reading/ReadingListWrites.hpp"
#include "AurenAppModel/Reading/ReadingPartFeeds.hpp"
#include "AurenAppModel/Reading/ReadingPreferences.hpp"
#include "AurenContent/Reading/ReadableDocument.hpp"
#include "AurenContent/ReadingCache/ReadingRenderProgress.hpp"
#include "AurenContent/ReadingLibrary/ReadingEntry.hpp"
#include "AurenContent/ReadingLibrary/ReadingLibraryStore.hpp"
#include "AurenContent/ReadingLibrary/ReadingSource.hpp"
#include "AurenContent/ReadingPipeline/ReadingAudioRenderer.hpp"
#include "AurenContent/ReadingPlayer/ReadingPlayer.hpp"
#include "AurenContent/ReadingQueue/ReadingWorkQueue.hpp"
#include "AurenContent/Web/WebLoadTiming.hpp"
#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Vocabulary/PronunciationList.hpp"
#include "AurenPocket/Voices/NaturalVoicePack.hpp"

namespace auren {

// The one owner of the app's Reading list: it loads the list at launch
// (resuming what was kept, stopping what was not, finishing deletions a
// crash left), adds readings and makes them one at a time through the work
// queue, saves every change in order and keeps or stops unfinished
// readings at quit. The Reading pane, read-aloud and the quit check call
// it. Everything runs on the main executor; file work goes to the worker
// pool and the list's write queue.
class ReadingController : public std::enable_shared_from_this<ReadingController> {
public:
    using Activity = ReadingActivity;

    static constexpr std::string_view stillReading = "The Reading list is still being read; try again in a moment.";
    static constexpr std::string_view readOnlyAnswer =
        "This reading belongs to a list a newer Murmel saved; it is shown here but not changed.";
    static constexpr std::string_view unreadable = "The Reading list could not be read.";
    // How a reading's web page is read.
    static inline const WebLoadTiming::Options webPageTiming{std::chrono::seconds(30), std::chrono::seconds(1),
                                                              std::chrono::seconds(6), 50};

    struct Request {
        std::shared_ptr<Executor> main;
        // The support folder (AurenPaths::supportRoot): the list lives in
        // its "ReadingLibrary".
        std::string support;
        ReadingPreferences preferences;
        // Thread-safe; the user's pronunciations for each rendering.
        std::function<PronunciationList()> pronunciations{};
        // Copied: it need only last the call.
        std::reference_wrapper<const SystemEnv> env;
        // Whose AUREN_SUPPORT_DIR, data folder (the Trash) and temporary
        // folder the controller follows.
        Environment environment = processEnvironment();
        // Default: the freedesktop Trash.
        ReadingLibrary::TrashStep trash{};
        // Replaces the making of one reading (tests); none: the controller
        // makes it with `renderer`.
        ReadingWorkQueue::Work work{};
        // Speaks every part of every reading (ReadingRenderers::make: system
        // voices in the app, natural voices by the tool's helper); without
        // it or `work`, no reading can be made.
        std::shared_ptr<ReadingAudioRenderer> renderer{};
        // The natural-voice packs installed now; none: those found under the
        // models root.
        std::function<std::set<NaturalVoicePack>()> installedNaturalVoices{};
        // The user's languages, most wanted first (the app's: the desktop's
        // interface languages); none: no language is preferred, and a reading
        // whose language is not known is read in "en-US".
        std::function<std::vector<std::string>()> interfaceLanguages{};
        // "Murmel Share" in the per-user temporary folder, swept at start;
        // none leaves it alone.
        std::function<std::optional<std::string>()> sharingRoot{};
        // Replace the list's write step and the quit-time wait (tests).
        ReadingListWrites::SaveList saveList{};
        ReadingListWrites::AwaitSave awaitSave{};
        // Replace the file checks' status read and hashing (tests).
        ReadingFileChecks::StatusStep fileStatus{};
        ReadingFileChecks::RevalidateStep revalidate{};
        // The article of a web page as a document, on the main executor:
        // OffscreenArticles::extract with 30 s to load, 1 s to settle, 6 s
        // of attempts and 50 words at least (webPageTiming). The app's
        // maker gives it; without it a web reading fails.
        std::function<Task<ReadableDocument>(std::string url)> webPage{};
    };

    static std::shared_ptr<ReadingController> make(Request request);
    ReadingController(const ReadingController&) = delete;
    ReadingController& operator=(const ReadingController&) = delete;

    // Raised on the main executor after the list, an entry or the notice
    // changed / a reading's progress changed / a reading's making ended.
    std::function<void()> onChange;
    std::function<void(const UUID& id)> onProgress;
    std::function<void(const UUID& id)> onEnded;

    // Loads the list once; later calls do nothing.
    void start();

    // The entries not pending deletion, newest first.
    std::vector<ReadingEntry> entries() const;
    // Any entry with the id, pending deletion or not.
    std::optional<ReadingEntry> entry(const UUID& id) const;
    // The title of the reading being made; none when none is.
    std::optional<std::string> runningTitle() const;

    // Adds a reading at the top, saves the list and queues it; its id.
    // Throws AurenError unavailable (the list is not read yet or cannot be
    // saved) or io (its text or the list could not be saved; nothing added).
    Task<UUID> add(ReadingSource source, std::optional<std::string> voice, double speed,
                   std::optional<ReadableDocument> document);
    // Makes a failed or stopped reading again; the refusal, if any.
    std::optional<std::string> retry(const UUID& id);

    using FileProblem = ReadingFileChecks::FileProblem;
    using FinishedFile = ReadingFileChecks::FinishedFile;
    // Reloads a list whose folder was unavailable, then checks the files.
    void recheck();
    // Asks for a check of the finished files; returns at once.
    void refreshFiles() { files_->refreshFiles(); }
    // None when nothing is known to be wrong (also before the first check).
    std::optional<FileProblem> fileProblem(const ReadingEntry& entry) const { return files_->fileProblem(entry); }
    // Only when the last check found the recorded file in place.
    std::optional<FinishedFile> finishedFile(const ReadingEntry& entry) const { return files_->finishedFile(entry); }
    const ReadingFileChecks& fileChecks() const noexcept { return *files_; }

    using DeleteOutcome = ReadingDeletions::DeleteOutcome;
    // Deletes a reading: its audio file to the Trash, what its making left
    // removed, then its entry (once its making has stopped).
    Task<DeleteOutcome> remove(UUID id) { return deletions_->remove(id); }

    // The parts made so far of each reading being made.
    ReadingPartFeeds& feeds() noexcept { return *feeds_; }
    // A done reading's file opened, shared and cut only while it is the one
    // it made.
    const ReadingFinishedFiles& finishedFiles() const noexcept { return *finished_; }
    // Whether the reading plays now: a done one whose file check found no
    // problem, a rendering one with its first part made.
    bool canPlay(const UUID& id) const;
    // Plays a rendering reading from its first part while parts are made
    // (the position is not used), any other from its finished file at
    // `from`; false without the entry or when the file cannot be opened.
    // Throws the player's error.
    Task<bool> play(UUID id, std::optional<double> from, std::shared_ptr<ReadingPlayer> player);
    // The finished file of the reading with `id`, verified; invalid when
    // there is none.
    Task<UniqueFD> openFinishedFile(UUID id) const;

    // The one-at-a-time work queue, made on first use.
    ReadingWorkQueue& queue();

    void save() { writes_->save(); }
    Task<bool> saved(bool growing, bool holding) { return writes_->saved(growing, holding); }
    bool saveNow() { return writes_->saveNow(); }
    // Keeps (`keep`) or stops the unfinished readings, saves at once and
    // shuts the queue down; true when quitting loses nothing.
    bool prepareForQuit(bool keep);
    // Undoes prepareForQuit when the app does not quit after all.
    void quitCancelled();

    // The text of a reading: its saved text when there is one, else read
    // from its page or file and saved before it is used. Throws AurenError
    // (invalidInput, io) or the reader's own error; CancellationError when
    // the reading is stopped meanwhile.
    Task<ReadableDocument> loadDocument(ReadingEntry entry);

    // A reading's text beside the list. saveText throws AurenError io;
    // removeText only logs its failure.
    Task<void> saveText(ReadableDocument document, ReadingEntry entry);
    Task<std::optional<ReadableDocument>> savedText(UUID id);
    Task<void> removeText(UUID id);

    const std::optional<std::string>& notice() const noexcept { return state_->notice; }
    const std::unordered_map<UUID, Activity>& activity() const noexcept { return activity_; }
    const std::unordered_set<UUID>& readOnly() const noexcept { return state_->readOnly; }
    bool listLoaded() const noexcept { return state_->listLoaded; }
    bool writable() const noexcept { return state_->writable; }
    bool indexUnavailable() const noexcept { return state_->indexUnavailable; }
    const ReadingListWrites& writes() const noexcept { return *writes_; }
    ReadingLibraryStore& store() noexcept { return *store_; }
    const ReadingPreferences& preferences() const noexcept { return preferences_; }

private:
    explicit ReadingController(Request request);

    void adopt(ReadingLibraryStore::Loaded loaded);
    void changed() const;
    // The queue's start and end of one reading.
    void started(const UUID& id);
    void ended(const UUID& id, const ReadingWorkQueue::Outcome& outcome);
    void abandonedEnded(const UUID& id);
    void finishDeleteLater(const UUID& id);
    void reloadIfUnavailable();

    static Task<void> load(std::weak_ptr<ReadingController> weak, std::shared_ptr<ReadingLibraryStore> store,
                           std::function<std::optional<std::string>()> sharingRoot, SystemEnv env);
    struct Seams {
        ReadingListWrites::SaveList saveList;
        ReadingListWrites::AwaitSave awaitSave;
        ReadingLibrary::TrashStep trash;
        ReadingFileChecks::StatusStep fileStatus;
        ReadingFileChecks::RevalidateStep revalidate;
    };
    static void wire(const std::shared_ptr<ReadingController>& controller, Seams seams);
    static Task<void> reload(std::weak_ptr<ReadingController> weak, std::shared_ptr<ReadingLibraryStore> store);
    // The list read on a worker, `first` (when given) run before it and the
    // temporary files of a writable list swept after it; nothing when the
    // work failed. The launch's load and the reload share it.
    static Task<std::optional<ReadingLibraryStore::Loaded>> readList(std::shared_ptr<ReadingLibraryStore> store,
                                                                     std::function<void()> first);
    // The making of one reading: its text, script, voice, place, then the
    // pipeline; the entry updated when it is done.
    static Task<void> makeReading(std::weak_ptr<ReadingController> weak, UUID id);
    void progressed(const UUID& id, const ReadingRenderProgress& progress);
    // The verified file of an entry; invalid without the files or the entry.
    static Task<UniqueFD> finishedFileOf(std::shared_ptr<const ReadingFinishedFiles> files,
                                         std::optional<ReadingEntry> entry);
    static Task<UUID> addIn(std::shared_ptr<ReadingController> self, ReadingSource source,
                            std::optional<std::string> voice, double speed, std::optional<ReadableDocument> document);

    const std::shared_ptr<Executor> main_;
    const SystemEnv env_;
    const Environment environment_;
    const std::string support_;
    const ReadingPreferences preferences_;
    const std::function<PronunciationList()> pronunciations_;
    const ReadingWorkQueue::Work work_;
    const std::shared_ptr<ReadingAudioRenderer> renderer_;
    const std::function<std::set<NaturalVoicePack>()> installedNaturalVoices_;
    const std::function<std::vector<std::string>()> interfaceLanguages_;
    const std::function<std::optional<std::string>()> sharingRoot_;
    const std::function<Task<ReadableDocument>(std::string url)> webPage_;
    const std::shared_ptr<ReadingLibraryStore> store_;
    const std::shared_ptr<ReadingListState> state_ = std::make_shared<ReadingListState>();
    std::unordered_map<UUID, Activity> activity_;
    bool started_ = false;
    bool preparedForQuit_ = false;
    std::shared_ptr<ReadingWorkQueue> queue_;
    std::optional<LaunchedTask<void>> loading_;
    const Log log_{"reading"};
    std::shared_ptr<ReadingListWrites> writes_;
    std::shared_ptr<ReadingDeletions> deletions_;
    std::shared_ptr<ReadingFileChecks> files_;
    const std::shared_ptr<ReadingPartFeeds> feeds_ = std::make_shared<ReadingPartFeeds>();
    std::shared_ptr<const ReadingFinishedFiles> finished_;
    bool reloading_ = false;
};

}  // namespace auren
