#include "AurenApp/About/BuildProperties.hpp"

#include <QCoreApplication>
#include <QFileInfo>

// Written by cmake/MurmelBuildIdentity.cmake at every build, and rewritten
// only when the revision or the tag changes.
#include <MurmelBuildIdentity.h>

namespace auren {

BuildProperties BuildProperties::current() {
    BuildProperties properties;
    properties.version = MURMEL_VERSION;
#ifdef MURMEL_SOURCE_REVISION
    properties.sourceRevision = MURMEL_SOURCE_REVISION;
#endif
#ifdef MURMEL_BUILT_AT
    properties.builtAt = MURMEL_BUILT_AT;
#endif
#ifdef MURMEL_SOURCE_TAG
    properties.sourceTag = MURMEL_SOURCE_TAG;
#endif
    const QString program = QCoreApplication::instance() != nullptr ? QCoreApplication::applicationFilePath() : QString();
    properties.bundleName = program.isEmpty() ? std::string("Murmel") : QFileInfo(program).fileName().toStdString();
    return properties;
}

}  // namespace auren
