#pragma once

#include "AurenContent/RichText/RichTextReader.hpp"
#include "AurenContent/RichText/StyledText.hpp"

namespace auren::PandocImporter {

// An RTF file as styled text through `pandoc --sandbox -f rtf -t json` run
// on its absolute path (found on the request's PATH, ended at the request's
// conversion limit): headers with their levels, list items with the markers
// of their numbers and delimiters, the meta title and author; no font sizes
// (RTF's sizes do not survive pandoc). Throws AurenError with pandoc's first
// line of standard error when it fails, and a sentence naming the missing
// program or the limit passed.
StyledText rtf(const RichTextReader::ImportRequest& request, const SystemEnv& env);

// An .rtfd folder: its TXT.rtf as above. Throws when the folder is not one.
StyledText rtfd(const RichTextReader::ImportRequest& request, const SystemEnv& env);

// Pandoc's JSON document as styled text (exposed for the tests of odd trees).
StyledText fromJSON(const std::string& json);

}  // namespace auren::PandocImporter
