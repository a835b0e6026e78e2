#include "AurenCLI/Commands/Speakers/SpeakersEmbed.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <cerrno>
#include <csignal>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "AurenCLI/Commands/PostProcessing/ToolPostProcessing.hpp"
#include "AurenCLI/Commands/Speakers/SpeakerArguments.hpp"
#include "AurenCLI/Commands/Speakers/SpeakerCommand.hpp"
#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Entry/CommandErrors.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Concurrency/SignalWatcher.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Text/Scalars.hpp"
#include "AurenCore/Text/UTF8.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenMeeting/Workspace/Speakers/SpeakerEditCommand.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/DiarizerVoiceSampleExtractor.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/SubprocessVoiceSampleExtractor.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/TurnEmbeddingsOutput.hpp"
#include "AurenStorage/Files/FolderChain.hpp"
#include "AurenStorage/Files/PrivateTemporaryFolder.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren {

namespace {

// The command's work folder, shared with the signal watcher's callback: it
// is made, removed and, on a signal, removed before the process ends, each
// under one lock, so that a signal never races its creation.
class EmbedWorkFolder {
public:
    explicit EmbedWorkFolder(std::filesystem::path url) : url_(std::move(url)) {}

    const std::filesystem::path& url() const noexcept { return url_; }

    // Makes the folder (0700, its parent must exist). Throws AurenError::io.
    void create() {
        MutexLock lock(mutex_);
        if (::mkdir(url_.c_str(), 0700) != 0) {
            throw AurenError::io("Cannot create folder " + AtomicFile::displayName(url_) + ": " +
                                 systemReason(errno) + ".");
        }
        made_ = true;
    }

    // Removes the folder and what is in it, ignoring every error.
    void remove() noexcept {
        MutexLock lock(mutex_);
        removeLocked();
    }

    // Removes the folder and ends the process at once with 128 + the signal,
    // holding the lock so that nothing is made after the removal.
    [[noreturn]] void endBy(int signalNumber) noexcept {
        mutex_.lock();
        removeLocked();
        ::_exit(128 + signalNumber);
    }

private:
    void removeLocked() noexcept AUREN_REQUIRES(mutex_) {
        if (!made_) return;
        // A render still writing into the folder may add a file after the
        // first pass: try again while it is there.
        for (int attempt = 0; attempt < 3; ++attempt) {
            std::error_code error;
            std::filesystem::remove_all(url_, error);
            if (!std::filesystem::exists(std::filesystem::symlink_status(url_, error))) break;
        }
        made_ = false;
    }

    Mutex mutex_;
    std::filesystem::path url_;
    bool made_ AUREN_GUARDED_BY(mutex_) = false;
};

// Whether standard output is a pipe or a socket.
bool outputIsPipe() {
    struct stat status {};
    if (::fstat(STDOUT_FILENO, &status) != 0) return false;
    return S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
}

}  // namespace

SpeakersEmbed::Dependencies SpeakersEmbed::Dependencies::live() {
    return {
        .makeExtractor =
            [](const std::filesystem::path& session, const std::filesystem::path& workFolder) {
                return makeVoiceSampleExtractor(session, workFolder, SystemEnv::host());
            },
        .temporaryFolder = [] { return PrivateTemporaryFolder::ensure(processEnvironment(), SystemEnv::host()); },
    };
}

SpeakersEmbed::SpeakersEmbed(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

void SpeakersEmbed::configure(CLI::App& app) {
    SpeakerArguments::session(app, session_);
    app.add_option("--track", track_, "The track (mic or system).")->required()->type_name("<track>");
    app.add_option("--turns", turns_,
                   "Turn IDs, separated by commas; ID@start-end (session seconds) embeds exactly that span. \"-\" "
                   "reads them from stdin, one per line (how the Murmel app passes them, so the arguments stay "
                   "short).")
        ->required()
        ->type_name("<turns>");
    app.add_flag("--json", json_, "Print JSON (the only format).");
}

void SpeakersEmbed::validate() {
    if (!json_) throw ValidationError("murmel speakers embed prints JSON only; add --json.");
    if (track_ != "mic" && track_ != "system") throw ValidationError("--track must be mic or system.");
}

void SpeakersEmbed::run() {
    if (!outputIsPipe()) throw AurenError::invalidInput("murmel speakers embed writes voice data only to a pipe.");
    const LoadedSpeakers loaded = SpeakerCommand::load(session_);
    const std::string text = turns_ == "-" ? readStandardInput() : turns_;

    std::map<std::string, const ProjectedTurn*> byID;
    for (const ProjectedTurn& turn : loaded.view.turns) byID.emplace(turn.id, &turn);
    std::set<std::string> taken;
    std::vector<TurnRef> turns;
    for (const std::string& entry : entries(text)) {
        if (std::optional<TurnRef> span = SubprocessVoiceSampleExtractor::parseSpan(entry)) {
            if (taken.insert(span->id).second) turns.push_back(std::move(*span));
            continue;
        }
        if (entry.find('@') != std::string::npos) {
            throw AurenError::invalidInput(entry + " is not a turn ID or ID@start-end.");
        }
        if (!taken.insert(entry).second) continue;
        const auto found = byID.find(entry);
        if (found == byID.end() || found->second->track != track_) {
            throw AurenError::invalidInput("There is no turn " + entry + " on the " + track_ + " track.");
        }
        turns.emplace_back(*found->second);
    }

    const auto folder = std::make_shared<EmbedWorkFolder>(
        dependencies_.temporaryFolder() / (std::string(DiarizerVoiceSampleExtractor::renderPrefix) + newUUIDString()));
    // From here to the end of the process a signal removes the folder and
    // ends the process; after the command the signals get their default
    // action back.
    struct DefaultSignalsAfter {
        ~DefaultSignalsAfter() { SignalWatcher::setDispositions(SIG_DFL); }
    } defaultsAfter;
    SignalWatcher watcher([folder](int signalNumber) { folder->endBy(signalNumber); });
    struct Removal {
        EmbedWorkFolder& folder;
        ~Removal() { folder.remove(); }
    } removal{*folder};
    folder->create();

    const std::shared_ptr<VoiceSampleExtractor> extractor = dependencies_.makeExtractor(loaded.session, folder->url());
    if (!extractor) throw AurenError::unavailable(std::string(SpeakerEditCommand::modelsMissing));
    TurnEmbeddingsOutput output;
    output.turnEmbeddings = extractor->turnEmbeddings(loaded.session, track_, turns, std::stop_token());
    // One write of the whole line; a reader that has gone (EPIPE) or any
    // other failure ends the command with 1 once the folder is removed.
    Console::write(AurenJSON::line(output), Console::Stream::output);
}

std::string SpeakersEmbed::readStandardInput(int fd) {
    std::string bytes;
    std::string buffer(65'536, '\0');
    for (;;) {
        const ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw AurenError::io("Cannot read the turns from stdin.");
        if (count == 0) break;
        bytes.append(buffer.data(), static_cast<std::size_t>(count));
        if (bytes.size() > inputLimit) throw AurenError::invalidInput("Too many turns on stdin.");
    }
    if (!UTF8::isValid(bytes)) throw AurenError::invalidInput("The turns on stdin are not UTF-8 text.");
    return bytes;
}

std::vector<std::string> SpeakersEmbed::entries(std::string_view text) {
    std::vector<std::string> pieces;
    const auto take = [&pieces](std::string_view piece) {
        if (piece.empty()) return;
        std::string trimmed = Unicode::trimmed(piece, [](char32_t c) { return Unicode::isWhitespace(c); });
        if (!trimmed.empty()) pieces.push_back(std::move(trimmed));
    };
    std::size_t start = 0;
    for (std::size_t offset = 0; offset < text.size();) {
        const Scalars::Scalar scalar = Scalars::at(text, offset);
        if (scalar.length == 0) break;
        if (scalar.value == U',' || Unicode::isNewline(scalar.value)) {
            take(text.substr(start, offset - start));
            start = offset + scalar.length;
        }
        offset += scalar.length;
    }
    take(text.substr(start));
    return pieces;
}

}  // namespace auren
