/*
 * Lists the members of an engine's description for its JSON functions, including the nested model
 * descriptors and the map of settings.
 */
#include "AurenCore/Speakers/DiarizationEngineInfo.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

constexpr auto diarizationEngineInfoFields =
    AUREN_JSON_FIELDS(DiarizationEngineInfo, engine, engineVersion, models, embeddingModel, embeddingDimension,
        configuration);

AUREN_JSON_TREE_FUNCTIONS(DiarizationEngineInfo, diarizationEngineInfoFields)

}  // namespace auren
