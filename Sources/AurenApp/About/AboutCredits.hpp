#pragma once

#include <optional>
#include <string>

#include "AurenApp/About/BuildProperties.hpp"

class QColor;
class QString;

namespace auren {

// The credits of the About dialog: the build, the program's own licence,
// and the engines, models and libraries Murmel ships and uses, each with
// its licence. Computed on every call.
namespace AboutCredits {

// "Source: <revision>\nBuilt: <built at>" when the build knows both; none
// otherwise.
std::optional<std::string> buildIdentity(const BuildProperties& build);
// The program's licence notice for this copy (its program file's name and
// its release tag, when it has one).
std::string license(const BuildProperties& build);
// The paragraphs joined by a blank line: the build identity when there is
// one, the licence notice, then the credits.
std::string text(const BuildProperties& build);
// `text` as rich text: every paragraph kept, its line breaks too, in the
// small system font and the given label colour.
QString attributed(const BuildProperties& build, const QColor& labelColor);

}  // namespace AboutCredits

}  // namespace auren
