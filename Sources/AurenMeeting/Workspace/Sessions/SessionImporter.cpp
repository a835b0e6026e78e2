/*
 * Imports an audio file as a new session by building it in a staging folder and publishing it into
 * the sessions folder only once it is finished. importSession checks the request, opens the audio,
 * creates the staging, then writes the setup files, copies the audio and, if asked, transcribes
 * it. The archive gets its final status before it is published, and the caller receives the
 * processing lease with the published path. An error after staging exists discards the staging;
 * before publication it is also reworded by Steps::failure, so the user learns what was left
 * behind.
 */
#include "AurenMeeting/Workspace/Sessions/SessionImporter.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/NumberText.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Dictation/DictationLanguage.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Session/ArchiveStatus.hpp"
#include "AurenCore/Session/MeetingInfo.hpp"
#include "AurenCore/Session/MeetingVocabulary.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenMeeting/Workspace/Sessions/ImportStaging.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionImporterSteps.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/JournalSync.hpp"
#include "AurenStorage/Session/ProcessingLease.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren::SessionImporter {

namespace {

namespace importfs = std::filesystem;

// Segments by start time (a start that is not a number last), then by id.
bool importerSegmentBefore(const TranscriptSegment& a, const TranscriptSegment& b) {
    // A NaN compares false with every number, so a plain "<" would make it equivalent to all
    // starts and break the strict weak ordering std::sort requires. Ranking NaN last avoids that:
    // starts 2.0, NaN, 1.0 sort as 1.0, 2.0, NaN. Equal starts, and two NaNs, fall through to the
    // id, which keeps the order repeatable.
    const bool aNaN = std::isnan(a.start);
    const bool bNaN = std::isnan(b.start);
    if (aNaN != bNaN) return bNaN;
    if (!aNaN && a.start != b.start) return a.start < b.start;
    return a.id < b.id;
}

void importerWriteSetupFiles(const SessionArchive& archive, const importfs::path& from,
                             const std::vector<std::string>& languages,
                             const std::optional<MeetingNameSource>& nameSource,
                             const std::vector<std::string>& vocabulary, const SystemEnv& env) {
    MeetingInfo info;
    info.schemaVersion = 1;
    info.sessionID = archive.id();
    info.mode = MeetingMode::inPerson;
    info.othersInRoom = false;
    info.origin = MeetingOrigin::imported;
    info.importedFileName = from.filename().string();
    info.createdAt = env.wallNow();
    // A single language is left out of meeting.json; the list is recorded only from two languages
    // up.
    if (languages.size() >= 2) info.languages = languages;
    info.nameSource = nameSource.value_or(MeetingNameSource::user);
    AtomicFile::create(AurenJSON::encode(info, true), archive.directory() / "meeting.json", 0600, env);
    // No vocabulary.json is written for an empty vocabulary, so its absence means that no words
    // were given.
    if (!vocabulary.empty()) {
        MeetingVocabulary file;
        file.schemaVersion = 1;
        file.strings = vocabulary;
        AtomicFile::create(AurenJSON::encode(file, true), archive.directory() / "vocabulary.json", 0600, env);
    }
}

// The warning of a file that ends before its audio does, naming what was
// read of it.
std::optional<std::string> importerCutWarning(const AudioFileReader& audio, const importfs::path& from,
                                              double seconds) {
    // The seconds are those actually copied, so this can be called only after the copy. A cut file
    // "talk.wav" with 12.34 s read is reported with "only its first 12.3 s".
    if (!audio.cutShort()) return std::nullopt;
    return from.filename().string() + " ends before its audio does (the file was cut off): only its first " +
           NumberText::fixed(seconds, 1) + " s could be read, and that is what was imported.";
}

}  // namespace

}  // namespace auren::SessionImporter

namespace auren::SessionImporter::Steps {

// Builds the error the caller sees from the one that was caught. A requested stop wins over
// whatever was thrown, because stopping can surface as some other error. `leftovers` is the note
// from discarding the staging: when there is one, even a cancellation becomes an "incomplete"
// error so that the note is not lost.
std::exception_ptr failure(const std::exception_ptr& error, const std::optional<std::string>& leftovers,
                           const std::string& transcriptionAdvice, const std::stop_token& token) {
    if (isCancellation(error) || token.stop_requested()) {
        if (!leftovers) return std::make_exception_ptr(CancellationError());
        return std::make_exception_ptr(AurenError::incomplete("The import was cancelled. " + *leftovers));
    }
    const std::string tail = leftovers.value_or("Nothing was imported.");
    try {
        // Rethrowing is how the type held by the exception_ptr is found. A transcription failure
        // reads as message, tail, advice, for example "<message> Nothing was imported. <advice>";
        // an AurenError keeps its kind and gains the tail; anything else becomes an io error.
        std::rethrow_exception(error);
    } catch (const TranscriptionFailure& failed) {
        const std::string advice = transcriptionAdvice.empty() ? std::string() : " " + transcriptionAdvice;
        return std::make_exception_ptr(AurenError::unavailable(failed.message + " " + tail + advice));
    } catch (const AurenError& failed) {
        return std::make_exception_ptr(AurenError::ofKind(failed.kind(), failed.message() + " " + tail));
    } catch (...) {
        return std::make_exception_ptr(AurenError::io("The import failed (" + errorDescription(error) + "). " + tail));
    }
}

}  // namespace auren::SessionImporter::Steps

namespace auren::SessionImporter {

ImportedSession importSession(SessionImportRequest request, std::stop_token token) {
    // These are references into `request`, which is taken by value and so lives for the whole
    // call. makeSpeech and progress are not const because they are moved out further down and must
    // not be used from the request after that.
    const importfs::path& from = request.from;
    const std::string& name = request.name;
    const importfs::path& root = request.root;
    const std::string& locale = request.locale;
    const SpeechBackend backend = request.backend;
    const std::vector<std::string>& vocabulary = request.vocabulary;
    const bool transcribe = request.transcribe;
    LiveSpeechFactory& makeSpeech = request.makeSpeech;
    const std::vector<std::string>& languages = request.languages;
    const std::optional<MeetingNameSource>& nameSource = request.nameSource;
    Progress& progress = request.progress;
    const SystemEnv& env = request.env;
    // The checks run before anything is created on disk, so a refused request leaves nothing to
    // clean up. A name of white space only counts as empty.
    const std::string meetingName = Unicode::trimmedWhitespace(name);
    if (meetingName.empty()) throw AurenError::invalidInput("The imported meeting needs a name.");
    if (locale.empty()) throw AurenError::invalidInput("Choose a locale for the transcription.");
    if (root.empty()) throw AurenError::invalidInput("The sessions folder must be a local folder.");
    const std::vector<std::string> meetingLanguages = DictationLanguage::meetingLanguages(languages);
    // An empty language list passes. Otherwise the first entry must equal the identifier form of
    // the locale, not its raw text.
    if (!meetingLanguages.empty() && meetingLanguages.front() != DictationLanguage::identifier(locale)) {
        throw AurenError::invalidInput("The meeting's first language must be the one it is transcribed in (" + locale +
                                       ").");
    }
    const std::unique_ptr<AudioFileReader> audio = Steps::openAudio(from, request.openAudio);
    Steps::checkStop(token);
    const std::vector<std::string> cleanedVocabulary = MeetingVocabulary::cleaned(vocabulary);
    // Errors up to and including this call reach the caller as thrown. From here on, each failure
    // path has to discard the staging.
    const std::unique_ptr<ImportStaging> staging = ImportStaging::create(root, ImportStagingCalls::from(env));

    std::shared_ptr<SessionArchive> archive;
    try {
        archive = staging->createSession(meetingName, locale, backend);
        if (request.chunkReads) archive->setChunkReadHook(request.chunkReads);
    } catch (...) {
        // There is no usable archive to mark as failed at this point, so only the staging is
        // discarded, and its note goes into the error.
        const std::exception_ptr error = std::current_exception();
        std::rethrow_exception(Steps::failure(error, staging->discard(), request.transcriptionFailureAdvice, token));
    }

    // Declared outside the try so that the handler can release it if a later step fails.
    std::shared_ptr<ProcessingLease> lease;
    try {
        // Its journal is flushed at most once a second, as a recording's is,
        // and at the latest when the session is finished, before it is
        // published: nothing reads it before then.
        archive->setJournalSync(JournalSync::interval(1.0));
        const std::string folderName = archive->directory().filename().string();
        // The session keeps its staging folder name when published, so its final path is known
        // before anything exists there. The transcript's source uses it.
        const importfs::path final = root / folderName;
        Steps::log().notice("Session %{public}s: importing %{public}lld frames at %{public}f Hz",
                     {archive->id(), std::to_string(audio->lengthFrames().value_or(0)),
                      std::to_string(audio->sampleRate())});
        importerWriteSetupFiles(*archive, from, meetingLanguages, nameSource, cleanedVocabulary, env);
        Steps::ProgressMeter meter(std::move(progress));
        // Copying takes the whole progress range when nothing is transcribed, else only the first
        // tenth. The returned length feeds the cut warning, the transcription and the closing log
        // line.
        const double seconds = Steps::copyAudio(*audio, from, archive, meter, transcribe ? 0.1 : 1.0, token);
        std::optional<std::string> warning = importerCutWarning(*audio, from, seconds);
        if (warning) {
            Steps::log().notice("Session %{public}s: the imported file ends before its audio does",
                                {archive->id()});
        }

        std::string status = ArchiveStatus::audioOnly;
        std::size_t segmentCount = 0;
        if (transcribe) {
            // The archive reads "processing" while speech runs; finish then replaces that with
            // "complete". Without transcription the status goes straight to "audioOnly".
            archive->setStatus(ArchiveStatus::processing);
            std::vector<TranscriptSegment> segments = Steps::transcribeAudio(
                {.session = archive->directory(),
                 .seconds = seconds,
                 .locale = locale,
                 .backend = backend,
                 .vocabulary = cleanedVocabulary,
                 .makeSpeech = makeSpeech ? std::move(makeSpeech) : LiveSpeechFactory(appleSpeechFactory),
                 .workers = request.workers,
                 .env = env},
                [&meter](double fraction) { meter.report(0.1 + 0.9 * fraction); }, token);
            std::sort(segments.begin(), segments.end(), importerSegmentBefore);
            Transcript transcript;
            transcript.schemaVersion = 1;
            transcript.id = newUUIDString();
            transcript.createdAt = env.wallNow();
            transcript.source = final.string();
            transcript.locale = locale;
            transcript.backend = backend;
            transcript.segments = std::move(segments);
            archive->saveTranscript(transcript, false);
            status = ArchiveStatus::complete;
            segmentCount = transcript.segments.size();
        }

        // The lease is taken before the session is finished and published, so it is already held
        // when the folder appears in the sessions folder. It passes to the caller in the result.
        lease = staging->acquireLease();
        archive->finish(status, false);
        // This is the last point at which a stop is honoured; once publish has succeeded, a stop
        // request no longer turns the import into a cancellation.
        Steps::checkStop(token);
        importfs::path published = staging->publish(folderName);
        meter.report(1.0);
        Steps::log().notice("Session %{public}s: imported %{public}f s of audio, %{public}ld segments, as %{public}s",
                     {archive->id(), std::to_string(seconds), std::to_string(segmentCount), status});
        return ImportedSession{std::move(published), std::move(lease), std::move(warning)};
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // The lease is empty if the failure came before it was acquired; if held, it is given up
        // before the staging is discarded.
        if (lease) lease->release();
        // A step after publish can still throw, such as the final progress report. The error then
        // goes on unchanged, since Steps::failure could end it with "Nothing was imported."
        // although the session was published.
        if (staging->published()) {
            staging->discard();
            throw;
        }
        // An error from finish is swallowed so that the discard still runs and the caller hears of
        // the first failure, not this one.
        try {
            archive->finish(ArchiveStatus::failed, false);
        } catch (...) {  // the import is being thrown away; its status only tells a reader what happened
        }
        const std::optional<std::string> note = staging->discard();
        if (!note) {
            Steps::log().notice("Session %{public}s: import did not finish; its staging folder was removed",
                                {archive->id()});
        }
        std::rethrow_exception(Steps::failure(error, note, request.transcriptionFailureAdvice, token));
    }
}

}  // namespace auren::SessionImporter
