/*
 * Reads a vocabulary file through a callback that decodes and checks the bytes, so acceptance is
 * decided inside the read, and hands back the decoded strings.
 */
#include "AurenMeeting/Model/SessionModel/VocabularyFile.hpp"

#include <optional>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Session/MeetingVocabulary.hpp"
#include "AurenCore/Text/ShownInput.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"

namespace auren::VocabularyFile {

std::vector<std::string> consume(const std::filesystem::path& url, const SystemEnv& env) {
    std::optional<MeetingVocabulary> vocabulary;
    const auto read = AtomicFile::readAcceptAndRemove(url, maximumBytes, [&](const std::string& bytes) {
        try {
            vocabulary = AurenJSON::decode<MeetingVocabulary>(bytes);
        } catch (...) {
            vocabulary.reset();
        }
        if (!vocabulary || vocabulary->schemaVersion != 1) {
            // Throwing from inside the callback is what refuses the file while it is still in
            // place; a check after the call would come too late to keep it.
            throw AurenError::invalidInput(
                "The vocabulary file is not a Murmel vocabulary (schemaVersion 1 with strings).");
        }
    }, env);
    if (!read) {
        throw AurenError::invalidInput("The vocabulary file " + withoutControlCharacters(url.string()) +
                                       " does not exist.");
    }
    return std::move(vocabulary->strings);
}

}  // namespace auren::VocabularyFile
