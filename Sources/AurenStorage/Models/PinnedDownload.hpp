#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <utility>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Models/ModelFetch.hpp"
#include "AurenStorage/Models/PinnedFile.hpp"

namespace auren {

// Bringing one pinned file into a staging folder and checking it there: a
// ranged download that resumes a partial file, a copy of a file the user
// has, and the size and digest check that must pass before anything is
// published. Files are reached below the staging folder as BeneathFolder
// opens them (no link and no ".." is ever followed); every write, flush,
// rename and removal goes through the storage layer's injectable steps.
namespace PinnedDownload {

// The progress of one phase, a fraction from 0 to 1.
using Progress = std::function<void(double)>;

// How one phase runs: whom it tells its progress (none: nobody), the token
// looked at before each block, and the environment whose file steps it
// makes.
struct Phase {
    Progress progress{};
    std::stop_token token{};
    std::reference_wrapper<const SystemEnv> env;
};

// The bytes of a transfer or copy go to disk in blocks of this size.
inline constexpr std::size_t blockSize = 1 << 20;

// Refuses a pin that cannot stand for a file (PinnedFiles::problem):
// AurenError::unavailable "This build of Murmel has no usable pin for <file>
// (<problem>); it cannot install it.". Called before any request or copy.
void requireUsablePin(const PinnedFile& pin);

// Brings `folder`/`pin.relativePath` to its whole length from `url`:
// missing folders and the file (0600) are made; a partial file is resumed
// with a ranged request from its length, one longer than the pin is started
// again, one of the pinned length is left alone without any request. The
// answer must be the file asked for (HubResponseVerdict); a hub that ignores
// the range starts the file again. The body is written in `blockSize`
// blocks, the token looked at before each, and flushed; what arrived before
// a failure stays for the next run. Failures: the pin as above; an
// unacceptable answer AurenError::unavailable "The model hub did not send
// <file> (HTTP <status>, <announced length> bytes).", a HubRefusal when the
// status refuses the file; a body that ends
// short AurenError::incomplete "The download of <file> stopped early.";
// transport failures and cancellation as the fetch reports them.
void transfer(const std::filesystem::path& folder, const PinnedFile& pin, const std::string& url,
              const ModelFetch& fetch, const Phase& phase);

// Copies the user's `source` (links in its path are followed; it must be a
// regular file, and of the pinned length when the pin gives one, else
// AurenError::invalidInput `sizeMessage`) to `folder`/`pin.relativePath`
// followed by ".copy", replacing an earlier copy. Progress by bytes copied.
void copy(const std::filesystem::path& source, const std::filesystem::path& folder, const PinnedFile& pin,
          const std::string& sizeMessage, const Phase& phase);

// The pin of the copy `copy` makes.
PinnedFile copyPin(const PinnedFile& pin);

// Moves the checked copy over `folder`/`pin.relativePath`, through the file
// steps of `env`.
void promoteCopy(const std::filesystem::path& folder, const PinnedFile& pin, const SystemEnv& env);

// Checks `folder`/`pin.relativePath` against the pin (a regular file of the
// pinned length, then the digest). When it differs, or is missing, the file
// is deleted and AurenError::incomplete `damagedMessage` thrown. Progress
// by bytes hashed.
void verify(const std::filesystem::path& folder, const PinnedFile& pin, const std::string& damagedMessage,
            const Phase& phase);

}  // namespace PinnedDownload

}  // namespace auren
