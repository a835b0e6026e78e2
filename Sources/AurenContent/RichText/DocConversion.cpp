/*
 * Turns a .doc file into styled text by having soffice write a DOCX copy and handing that copy to
 * DOCXImporter. styledText checks the request's file, finds the program, and runs it with a
 * profile and an output folder inside a ConversionFolder. Timeout, output size and exit status are
 * checked in that order before the converted file is looked for. The ConversionFolder lives until
 * the importer has returned its StyledText; its destructor then removes the copy and the profile.
 */
#include "AurenContent/RichText/DocConversion.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "AurenContent/RichText/ConverterPrograms.hpp"
#include "AurenContent/RichText/DOCXImporter.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/FileURL.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenStorage/Files/PrivateTemporaryFolder.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Files/TreeRemoval.hpp"
#include "AurenStorage/Process/ChildRun.hpp"

namespace auren::DocConversion {

namespace {

// The prefix of a conversion's private folder in the temporary folder.
constexpr const char* conversionFolderPrefix = "auren-doc-";

// A folder made for one conversion, removed with everything in it at the end.
class ConversionFolder {
public:
    // Keeps a reference to `env`, which must outlive the object because the destructor uses it
    // again. If the folder cannot be made, the constructor throws and no destructor runs, as there
    // is nothing to remove.
    ConversionFolder(const std::filesystem::path& parent, const SystemEnv& env)
        : parent_(parent), name_(std::string(conversionFolderPrefix) + newUUIDString()), env_(env) {
        make(path());
        made_ = true;
    }
    ~ConversionFolder() {
        if (made_) AtomicFile::removeTree({name_}, parent_, env_);
    }
    // A copy would carry the same name, and the first of the two to end would remove the folder
    // under the other.
    ConversionFolder(const ConversionFolder&) = delete;
    ConversionFolder& operator=(const ConversionFolder&) = delete;

    std::filesystem::path path() const { return parent_ / name_; }

    // A private folder inside it.
    std::filesystem::path folder(const std::string& name) const {
        const std::filesystem::path url = path() / name;
        make(url);
        return url;
    }

private:
    void make(const std::filesystem::path& url) const {
        if (env_.files.makeFolder(AT_FDCWD, url.c_str(), 0700) != 0) {
            throw AurenError::io("The conversion folder could not be made: " + systemReason(errno) + ".");
        }
    }

    std::filesystem::path parent_;
    std::string name_;
    const SystemEnv& env_;
    bool made_ = false;
};

}  // namespace

StyledText styledText(const RichTextReader::ImportRequest& request, const SystemEnv& env) {
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file is accepted, while a folder or a
    // pipe is refused before any program is started.
    if (::stat(request.url.c_str(), &info) != 0) throw AurenError::invalidInput(systemReason(errno) + ".");
    if (!S_ISREG(info.st_mode)) throw AurenError::invalidInput("It is not a regular file.");
    const std::filesystem::path soffice = ConverterPrograms::find(
        "soffice", request.environment, "The program soffice, from LibreOffice, is not installed.");

    // Must stay in scope until the return at the end, since the importer reads the DOCX from this
    // folder. A throw on the way there removes it too.
    const ConversionFolder conversion(PrivateTemporaryFolder::ensure(request.environment, env), env);
    const std::filesystem::path profile = conversion.folder("profile");
    const std::filesystem::path output = conversion.folder("out");
    // An absolute path cannot begin with a dash, so a file named "-x.doc" is not taken for an
    // option of soffice.
    const std::filesystem::path input = std::filesystem::absolute(request.url);
    const ChildRun::Result result = ChildRun::run({.executable = soffice,
                                                   .arguments = {"-env:UserInstallation=" + fileURLString(profile, true),
                                                                 "--headless", "--norestore", "--nolockcheck",
                                                                 "--convert-to", "docx", "--outdir", output.string(),
                                                                 input.string()},
                                                   .timeLimit = request.conversionLimit,
                                                   .outputLimit = 1 << 20},
                                                  env);
    if (result.timedOut) {
        throw AurenError::invalidInput("soffice did not finish converting it within " +
                                       ConverterPrograms::limitText(request.conversionLimit) + ".");
    }
    if (result.outputTooLarge) throw AurenError::invalidInput("soffice wrote more output than a conversion gives.");
    if (result.status != 0) {
        throw AurenError::invalidInput(
            result.firstErrorLine().value_or("soffice failed with exit status " + std::to_string(result.status) + "."));
    }
    // The result is expected under the input's own name with the last extension replaced:
    // "report.v2.doc" gives out/report.v2.docx.
    std::filesystem::path converted = output / input.filename();
    converted.replace_extension(".docx");
    struct stat convertedInfo {};
    // Exit status 0 does not prove that a file was written, so the file itself is checked. lstat
    // does not follow links, so a symbolic link under that name is refused.
    if (::lstat(converted.c_str(), &convertedInfo) != 0 || !S_ISREG(convertedInfo.st_mode)) {
        throw AurenError::invalidInput(result.firstErrorLine().value_or("soffice did not convert it to DOCX."));
    }
    return DOCXImporter::styledText(converted, request.limits());
}

}  // namespace auren::DocConversion
