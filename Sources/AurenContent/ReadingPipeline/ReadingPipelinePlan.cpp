/*
 * Turns a script and its settings into two repeatable values: the list of pending part records,
 * and the digest that serves as the reading's key. For the digest, `identity` gathers the inputs
 * with `of`, `encoded` writes them as one JSON text and `key` hashes it, so a change in the
 * fields, their spelling or the JSON form gives the same reading a different key. No audio or
 * cache file is touched here; `samePlan` compares two lists of part records that are already in
 * memory.
 */
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "AurenContent/ReadingFiles/ReadingFileIO.hpp"
#include "AurenContent/ReadingPipeline/ReadingPipeline.hpp"
#include "AurenCore/Base/NumberText.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceCatalog.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceModels.hpp"

namespace auren {

namespace {


nlohmann::json identityOptional(const std::optional<std::string>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

std::vector<ReadingPart> ReadingPipeline::plan(const std::vector<ReadingScript::Part>& parts) {
    std::vector<ReadingPart> plan;
    plan.reserve(parts.size());
    for (const ReadingScript::Part& part : parts) {
        char path[48];
        // The index counts from 0 and the file names from 1: index 0 gives parts/part0001.caf.
        // Four digits are a minimum, so index 9999 gives parts/part10000.caf, and the longest
        // 64-bit number still fits the 48 bytes.
        std::snprintf(path, sizeof path, "parts/part%04lld.caf", static_cast<long long>(part.index + 1));
        ReadingPart record;
        record.index = part.index;
        record.sourceUTF16Offset = part.offset;
        record.sourceUTF16Length = part.length;
        record.textSHA256 = ReadingFileIO::sha256(part.text);
        record.relativeAudioPath = path;
        record.chapter = part.chapter;
        record.startsSection = part.startsSegment;
        record.status = std::string(ReadingPart::pending);
        plan.push_back(std::move(record));
    }
    return plan;
}

bool ReadingPipeline::samePlan(const std::vector<ReadingPart>& saved, const std::vector<ReadingPart>& plan) {
    // Equal sizes make plan[i] below valid for each i.
    if (saved.size() != plan.size()) return false;
    for (std::size_t i = 0; i < saved.size(); ++i) {
        const ReadingPart& a = saved[i];
        const ReadingPart& b = plan[i];
        if (a.index != b.index || a.sourceUTF16Offset != b.sourceUTF16Offset ||
            a.sourceUTF16Length != b.sourceUTF16Length || a.textSHA256 != b.textSHA256 ||
            a.relativeAudioPath != b.relativeAudioPath || a.chapter != b.chapter || a.startsSection != b.startsSection)
            return false;
    }
    return true;
}

std::optional<std::string> ReadingPipeline::modelRevision(std::string_view voiceIdentifier) {
    if (!NaturalVoiceCatalog::isNatural(voiceIdentifier)) return std::nullopt;
    return std::string(NaturalVoiceModels::revision);
}

std::string ReadingPipeline::identity(const ReadingScript& script, const std::string& voiceIdentifier,
                                      std::optional<float> rate, const AudioBookMetadata& metadata) {
    return Identity::of(script, voiceIdentifier, rate, metadata).key();
}

ReadingPipeline::Identity ReadingPipeline::Identity::of(const ReadingScript& script, const std::string& voiceIdentifier,
                                                        std::optional<float> rate, const AudioBookMetadata& metadata) {
    Identity identity;
    identity.voiceIdentifier = voiceIdentifier;
    if (rate) identity.rate = rateText(*rate);
    identity.title = metadata.title;
    identity.author = metadata.author;
    identity.language = metadata.language;
    identity.comment = metadata.comment;
    identity.segments.reserve(script.segments.size());
    for (const ReadingScript::Segment& segment : script.segments)
        identity.segments.push_back(Segment{segment.chapter, segment.text});
    identity.modelRevision = ReadingPipeline::modelRevision(voiceIdentifier);
    return identity;
}

std::string ReadingPipeline::Identity::rateText(float rate) {
    // The float's shortest digits, then written as a double of those digits.
    char digits[32];
    // Widening the float straight to a double would show its rounding error: 0.45f would become
    // about 0.449999988. Its shortest digits, 0.45, read back as a double keep the text short. One
    // byte is held back for the terminator, which to_chars does not write.
    const auto end = std::to_chars(digits, digits + sizeof digits - 1, rate).ptr;
    *end = '\0';
    return NumberText::describe(std::strtod(digits, nullptr));
}

std::string ReadingPipeline::Identity::encoded() const {
    nlohmann::json tree = nlohmann::json::object();
    // The JSON object keeps its keys sorted, so the order of these assignments has no effect on
    // the text.
    tree["kind"] = kind;
    tree["schemaVersion"] = schemaVersion;
    tree["voiceIdentifier"] = voiceIdentifier;
    // An absent value is written as null here, while an absent chapter or model revision below
    // leaves out its key. The two forms hash differently, so one cannot be swapped for the other
    // without changing keys.
    tree["rate"] = identityOptional(rate);
    tree["title"] = identityOptional(title);
    tree["author"] = identityOptional(author);
    tree["language"] = identityOptional(language);
    tree["comment"] = comment;
    tree["format"] = format;
    nlohmann::json list = nlohmann::json::array();
    for (const Segment& segment : segments) {
        nlohmann::json member = nlohmann::json::object();
        if (segment.chapter) member["chapter"] = *segment.chapter;
        member["text"] = segment.text;
        list.push_back(std::move(member));
    }
    tree["segments"] = std::move(list);
    if (modelRevision) tree["modelRevision"] = *modelRevision;
    // Runs once the tree is complete, so that numbers inside the format are covered as well.
    AurenJSON::wholeNumbersAsIntegers(tree);
    // Text that is not UTF-8 is written repaired rather than refused: a key
    // can always be made.
    return tree.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string ReadingPipeline::Identity::key() const { return ReadingFileIO::sha256(encoded()); }

}  // namespace auren
