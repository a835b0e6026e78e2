/*
 * Builds the plan as one string in a single pass: printed works out the output path and the voice
 * label, text appends the header lines and the spoken text, and chapters supplies the titles.
 * Titles, names and script lines go through the sanitizer piece by piece, after the splitting, so
 * the line structure comes from the code here and not from the metadata.
 */
#include "AurenContent/ReadingPipeline/ReadingPreview.hpp"

#include <string_view>

#include "AurenContent/ReadingCache/ReadingManifest.hpp"
#include "AurenContent/ReadingOutput/ReadingLocation.hpp"
#include "AurenContent/ReadingPipeline/ReadingPipeline.hpp"
#include "AurenContent/Web/WebArticle.hpp"
#include "AurenSynthesis/AudioBook/AudioBookChapterPlan.hpp"

namespace auren::ReadingPreview {

std::string printed(const PrintRequest& request) {
    ReadingOutput::LocationRequest location;
    location.output = request.output;
    location.name = request.fileName;
    location.identity = request.identity;
    location.readingsRoot = request.readingsRoot;
    location.isReading = ReadingManifest::isReading;
    const std::string path = ReadingOutput::previewPath(location);
    return text(request.script, request.metadata, request.voiceName + " (" + request.voiceID + ")", path);
}

std::string text(const ReadingScript& script, const AudioBookMetadata& metadata, const std::string& voice,
                 const std::string& fileName) {
    const auto S = [](std::string_view line) { return WebArticle::sanitized(line); };
    std::string plan = "Title: " + (metadata.title ? S(*metadata.title) : std::string("-"));
    if (metadata.author) plan += "\nAuthor: " + S(*metadata.author);
    plan += "\nLanguage: " + (metadata.language ? S(*metadata.language) : std::string("unknown"));
    plan += "\nVoice: " + S(voice);
    plan += "\nFile: " + S(fileName);
    // Cut at the default part size, which is also what ReadingRenderCall::render falls back to for
    // a size below 1.
    const std::vector<std::string> titles = chapters(script, metadata, ReadingPipeline::defaultMaxPartUTF16Units);
    plan += "\nChapters: ";
    if (titles.empty()) plan += "none";
    for (std::size_t i = 0; i < titles.size(); ++i) {
        if (i > 0) plan += " | ";
        plan += S(titles[i]);
    }
    plan += "\n";
    // Held in a local because the loop takes string views into it.
    const std::string spoken = script.text();
    std::size_t start = 0;
    // Empty pieces are kept: "a\n\nb" adds three lines, the middle one empty, and an empty script
    // still adds one empty line.
    while (true) {
        const std::size_t end = spoken.find('\n', start);
        plan += "\n";
        plan += S(std::string_view(spoken).substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return plan;
}

std::vector<std::string> chapters(const ReadingScript& script, const AudioBookMetadata& metadata,
                                  std::int64_t maxPartUTF16Units) {
    std::vector<std::optional<std::string>> names;
    // Parts without a chapter go in as empty optionals, so the names keep one entry per part in
    // reading order.
    for (const ReadingScript::Part& part : script.parts(maxPartUTF16Units)) names.push_back(part.chapter);
    return AudioBookChapterPlan::titles(names, metadata.title);
}

}  // namespace auren::ReadingPreview
