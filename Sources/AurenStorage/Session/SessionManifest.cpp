/*
 * Lists the manifest's JSON fields once and builds the conversion functions declared in the header
 * from that list.
 */
#include "AurenStorage/Session/SessionManifest.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto sessionManifestFields =
    AUREN_JSON_FIELDS(SessionManifest, schemaVersion, id, name, createdAt, source, locale, backend, status, chunks);

AUREN_JSON_FIELD_FUNCTIONS_WRITING(SessionManifest, sessionManifestFields)

}  // namespace auren
