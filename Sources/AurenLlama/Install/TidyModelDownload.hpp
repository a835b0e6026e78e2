#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>

#include "AurenLlama/Install/TidyModelFetch.hpp"
#include "AurenStorage/Models/PinnedDownload.hpp"

namespace auren {

// Fills the Tidy Up model's download file to the pinned size, resuming what
// an earlier run left: a file of the pinned size needs no request, a longer
// one is deleted and downloaded again from 0, a shorter one is resumed from
// its size (and started again when the server cannot resume). The file is
// the download kit's DownloadFile (reached without following a link, created
// with mode 0600, written and flushed with its folder through the storage
// layer's steps); what was written stays for the next run whatever happens.
namespace TidyModelDownload {

using Notice = std::function<void(const std::string& text)>;
using Progress = std::function<void(double fraction)>;

// Progress (the phase's) is bytes in the file ÷ `size`, after each block;
// the phase's token is looked at between blocks and its environment makes
// the file steps. Failures:
// "Cannot create <file name>." (AurenError::io); the stopped-early sentence
// (AurenError::incomplete) when the body ends short of `size`;
// "The Tidy Up model download could not start." (AurenError::unavailable)
// when a start from 0 cannot be made; the file system's errors unchanged.
// A failed fetch says whether the download file keeps bytes for the next
// run (DownloadLeftovers::failedSentence, or refusedSentence for a
// HubRefusal, naming murmel setup --tidy-model --from FILE as the other way).
void download(const std::filesystem::path& file, std::int64_t size, const TidyModelFetch::Fetch& fetch,
              const Notice& notice, const PinnedDownload::Phase& phase);

}  // namespace TidyModelDownload

}  // namespace auren
