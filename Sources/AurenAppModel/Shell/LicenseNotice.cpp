/*
 * Builds the licence notice as one paragraph: fixed terms ending in the bundle name, a clause that
 * depends on the release tag, and a closing sentence.
 */
#include "AurenAppModel/Shell/LicenseNotice.hpp"

namespace auren::LicenseNotice {

std::string text(std::string_view bundleName, const std::optional<std::string>& sourceTag) {
    std::string notice =
        "Murmel is free software: you can redistribute it and modify it under the terms of the GNU General Public "
        "License as published by the Free Software Foundation, either version 3 of the License or (at your option) "
        "any later version. It comes with no warranty. This copy, " +
        std::string(bundleName);
    // Both clauses start with a comma because the text so far stops at the bundle name; an empty
    // tag must not reach the first, which would quote a blank.
    if (sourceTag && !sourceTag->empty()) {
        notice += ", was built from the release tagged " + *sourceTag +
                  "; its complete source code is in the project's source repository under that tag.";
    } else {
        notice += ", was built from a revision without a release tag; its complete source code is in the project's "
                  "source repository.";
    }
    return notice + " The licence text is in the file LICENSE of the source.";
}

}  // namespace auren::LicenseNotice
