#pragma once

#include "AurenContent/RichText/RichTextReader.hpp"
#include "AurenContent/RichText/StyledText.hpp"

namespace auren::DocConversion {

// A Word 97-2003 (.doc) file as styled text: LibreOffice's soffice, found on
// the request's PATH, converts it headless to DOCX in a private folder of the
// per-user temporary folder (its own user installation, its own output
// folder), ended at the request's conversion limit; the DOCX is then read by
// the DOCX importer. The private folder is removed however the conversion
// ends. Throws AurenError: unavailable "The program soffice, from
// LibreOffice, is not installed." without it; a sentence for a conversion
// that fails, produces nothing or passes the limit.
StyledText styledText(const RichTextReader::ImportRequest& request, const SystemEnv& env);

}  // namespace auren::DocConversion
