#include "AurenCLI/Entry/CommandPath.hpp"

#include "AurenCore/Base/AurenPaths.hpp"

namespace auren {

std::filesystem::path commandPath(const std::string& text) {
    std::filesystem::path path = AurenPaths::resolveOverride(text, processEnvironment()).lexically_normal();
    std::string spelled = path.string();
    while (spelled.size() > 1 && spelled.back() == '/') spelled.pop_back();
    return spelled;
}

}  // namespace auren
