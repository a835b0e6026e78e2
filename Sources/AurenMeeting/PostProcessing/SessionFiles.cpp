/*
 * Loads one transcript revision from a session folder through a chain of checks, each of which
 * throws on failure, so a revision that is returned has passed them all.
 */
#include "AurenMeeting/PostProcessing/SessionFiles.hpp"

#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Files/SchemaVersion.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren::SessionFiles {

Transcript transcript(const std::string& id, const std::filesystem::path& session) {
    // The id becomes part of a file name, so it is checked before any path is built from it.
    if (!SessionArchive::validToken(id)) throw AurenError::invalidInput("Invalid transcript ID.");
    const std::string name = "transcripts/" + id + ".json";
    const auto data = AtomicFile::readIfPresent(SessionPaths::transcript(id, session), transcriptByteLimit);
    if (!data) throw AurenError::incomplete(name + " is missing.");
    Transcript revision = SchemaVersion::decode<Transcript>(*data, 1, name, SchemaVersion::DamageMessage::plain);
    // Decoding does not tie the content to its file name; a revision copied under another name is
    // caught here.
    if (revision.id != id) throw AurenError::invalidInput(name + " does not describe transcript " + id + ".");
    return revision;
}

}  // namespace auren::SessionFiles
