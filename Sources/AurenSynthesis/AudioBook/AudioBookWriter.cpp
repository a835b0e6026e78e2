/*
 * Builds the audio book in three stages: it checks and measures the parts, encodes them into a
 * temporary file, then publishes that file at the output path. Lengths, pauses and chapter titles,
 * kept in lists that share the parts' index, become one timeline in sample frames, and both the
 * chapter marks and the audio positions come from it. Checks and layout finish before the
 * temporary file is created, so refused input creates none. From then on a guard object removes
 * the file unless publication succeeded.
 */
#include "AurenSynthesis/AudioBook/AudioBookWriter.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"
#include "AurenSynthesis/AudioBook/AudioBookAudioStream.hpp"
#include "AurenSynthesis/AudioBook/AudioBookChapterPlan.hpp"
#include "AurenSynthesis/AudioBook/AudioBookFileText.hpp"
#include "AurenSynthesis/AudioBook/AudioBookLayout.hpp"
#include "AurenSynthesis/AudioBook/AudioBookTemporaryName.hpp"
#include "AurenSynthesis/Publishing/ExclusivePublisher.hpp"

namespace auren::AudioBookWriter {

// Gives -1 for a character that is no hex digit; the caller tests for it before it combines two
// digits into a byte.
static int audioBookHexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The file an output names: a path as it is, or a local "file://" URL (host
// empty or "localhost", percent escapes undone); none for any other URL.
static std::optional<std::filesystem::path> audioBookOutputPath(const std::filesystem::path& output) {
    const std::string& text = output.native();
    const std::size_t colon = text.find("://");
    const bool scheme = colon != std::string::npos && colon > 0 &&
                        text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+.-") == colon &&
                        std::isalpha(static_cast<unsigned char>(text[0]));
    if (!scheme) return output;
    if (text.compare(0, colon, "file") != 0) return std::nullopt;
    const std::string_view rest = std::string_view(text).substr(colon + 3);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    std::string path;
    for (std::size_t i = slash; i < rest.size(); ++i) {
        // A bare "?" or "#" would start a query or fragment, which a file has no use for; in a
        // name they must come as "%3F" and "%23".
        if (rest[i] == '?' || rest[i] == '#') return std::nullopt;
        if (rest[i] != '%') {
            path.push_back(rest[i]);
            continue;
        }
        // The length is tested first, so a cut-off escape such as a final "%4" is refused without
        // reading past the end.
        if (i + 2 >= rest.size() || audioBookHexValue(rest[i + 1]) < 0 || audioBookHexValue(rest[i + 2]) < 0) {
            return std::nullopt;
        }
        // "%20" gives 2 * 16 + 0 = 32, a space.
        const int byte = audioBookHexValue(rest[i + 1]) * 16 + audioBookHexValue(rest[i + 2]);
        // A zero byte would end the path early wherever it is passed on as a C string.
        if (byte == 0) return std::nullopt;
        path.push_back(static_cast<char>(byte));
        // Skips the two digits; the loop's own step passes the percent sign.
        i += 2;
    }
    return std::filesystem::path(path);
}

std::vector<AudioBookMetadataItem> metadataItems(const AudioBookMetadata& metadata) {
    std::vector<AudioBookMetadataItem> items;
    const auto add = [&](const char* key, const std::optional<std::string>& value) {
        if (auto text = fileText(value, fileTextBudget)) items.push_back({key, std::move(*text)});
    };
    add("title", metadata.title);
    add("artist", metadata.author);
    add("encoding_tool", std::string("Murmel"));
    add("comment", metadata.comment);
    return items;
}

void appendChapters(const std::vector<ChapterMark>& marks, AudioBookEncoder& encoder,
                    const std::function<void(std::int64_t index)>& fault, const std::stop_token& stop) {
    for (std::size_t index = 0; index < marks.size(); ++index) {
        if (stop.stop_requested()) throw CancellationError();
        if (fault) fault(static_cast<std::int64_t>(index));
        // Called for its check alone, the result being dropped: a title that makes no sample
        // throws here, before the encoder is given the chapter.
        chapterSample(marks[index].title);
        encoder.addChapter(marks[index]);
    }
}

// The temporary file, removed again unless it was published.
class AudioBookTemporaryFile {
public:
    // Keeps only a reference to `env`, which must outlive this object because the destructor still
    // uses it.
    AudioBookTemporaryFile(std::filesystem::path path, const SystemEnv& env) : path_(std::move(path)), env_(env) {}
    ~AudioBookTemporaryFile() {
        // Runs on errors too, so the result of the removal is ignored and the error under way
        // stays the one reported.
        if (created_) env_.files.remove(AT_FDCWD, path_.c_str(), 0);
    }
    AudioBookTemporaryFile(const AudioBookTemporaryFile&) = delete;
    AudioBookTemporaryFile& operator=(const AudioBookTemporaryFile&) = delete;

    // Creates it, private and exclusively.
    UniqueFD create() {
        // O_EXCL makes the call fail when the name is taken, even by a link, so no existing file
        // is opened or cut short.
        UniqueFD file(env_.files.open(AT_FDCWD, path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!file) throw AurenError::io("Could not save " + path_.string() + ": " + systemReason(errno));
        // Set only once the open succeeded; after a failed open the destructor must not remove a
        // file that someone else has under this name.
        created_ = true;
        return file;
    }
    void published() { created_ = false; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    const SystemEnv& env_;
    bool created_ = false;
};

AudioBookSummary write(const std::vector<AudioBookPart>& parts, const AudioBookMetadata& metadata,
                       const std::filesystem::path& output, const Faults& faults, const SystemEnv& env,
                       std::stop_token stop) {
    if (parts.empty()) throw AurenError::invalidInput("A reading needs at least one audio part.");
    const auto path = audioBookOutputPath(output);
    if (!path) throw AurenError::invalidInput("Reading output must be a file URL.");
    struct stat existing {};
    // lstat does not follow links, so a link to a missing target counts as existing too. Testing
    // here spares the encoding work; publication still refuses a file that appears later.
    if (::lstat(path->c_str(), &existing) == 0) {
        throw AurenError::invalidInput("Reading output already exists: " + path->string());
    }

    std::vector<MeasuredPart> measured;
    measured.reserve(parts.size());
    for (const auto& part : parts) {
        const double pause = part.silenceBefore;
        // NaN needs the isfinite test, since both comparisons are false for it.
        if (!std::isfinite(pause) || pause < 0 || pause > 3600) {
            throw AurenError::invalidInput("Silence before a part must be between 0 and 3600 seconds.");
        }
        measured.push_back(measurePart(part.url, stop));
        // Comparing each part with the first is enough to make all formats equal, so the range
        // check below looks at one format only.
        if (measured.size() > 1 && measured.back().format != measured.front().format) {
            throw AurenError::io("Reading parts do not share one audio format.");
        }
    }
    const PartFormat format = measured.front().format;
    if (!std::isfinite(format.sampleRate) || format.sampleRate < 1 || format.sampleRate > 768000 ||
        format.channels < 1 || format.channels > 64) {
        throw AurenError::io("Reading parts have no usable audio format.");
    }
    const double rate = format.sampleRate;

    std::vector<std::int64_t> lengths;
    std::vector<double> pauses;
    std::vector<std::optional<std::string>> chapters;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        lengths.push_back(measured[index].frames);
        pauses.push_back(parts[index].silenceBefore);
        chapters.push_back(parts[index].chapter);
    }
    const AudioBookLayout layout = AudioBookLayout::make(lengths, pauses, rate);
    const auto marks = AudioBookChapterPlan::marks(layout.chapterEntries(chapters), metadata.title);

    AudioBookTemporaryFile temporary(temporaryURL(*path), env);
    {
        // The encoder takes over the descriptor, and the block ends its life before publication
        // starts. The temporary file is declared outside the block, so on an error the encoder
        // goes first and the file is removed after it.
        AudioBookEncoder encoder(temporary.create(),
                                 AudioBookEncoderSettings{rate, format.channels, metadataItems(metadata),
                                                          AudioBookMetadata::languageTag(metadata.language)},
                                 env);
        // The order is fixed: chapters before start(), audio between start() and finish().
        appendChapters(chapterMarks(marks, layout.total), encoder, faults.chapter, stop);
        encoder.start();
        appendAudio(AudioStream{parts, layout.starts, measured, format},
                    [&](const AudioSampleBuffer& buffer) { encoder.append(buffer); }, faults.audio, stop);
        encoder.finish();
    }

    ExclusivePublisher::PublishRequest publication;
    publication.source = temporary.path();
    publication.destination = *path;
    publication.existing = "Reading output already exists";
    // The token's prefix takes 14 bytes, so an output name longer than 241 bytes gives none.
    publication.cleanupToken = cleanupToken(path->filename().string());
    publication.isCancelled = [stop] { return stop.stop_requested(); };
    ExclusivePublisher::publish(publication, env);
    // Reached only when publish returned; if it throws, the guard still owns the temporary file
    // and removes it.
    temporary.published();

    // Frames become seconds at the parts' own rate: 441000 frames at 22050 Hz are 20 seconds.
    // Chapter starts are converted the same way.
    AudioBookSummary summary{*path, static_cast<double>(layout.total) / rate, {}};
    for (const auto& mark : marks) summary.chapters.push_back({mark.title, static_cast<double>(mark.position) / rate});
    return summary;
}

AudioBookSummary write(const std::vector<AudioBookPart>& parts, const AudioBookMetadata& metadata,
                       const std::filesystem::path& output, const SystemEnv& env, std::stop_token stop) {
    return write(parts, metadata, output, Faults{}, env, std::move(stop));
}

}  // namespace auren::AudioBookWriter
