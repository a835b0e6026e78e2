/*
 * Holds the fixed table of installable Whisper models and answers lookups in it. The table is
 * built once, on the first call of `models()`, and the other functions walk it from the front. A
 * model can be found by its command-line name or by its installed folder name, and these two keys
 * are not interchangeable. The texts shown to the user are put together from the same entries, so
 * a new entry appears in them without further changes.
 */
#include "AurenWhisper/WhisperModelCatalog.hpp"

#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"
#include "AurenWhisper/WhisperModels.hpp"

namespace auren::WhisperModelCatalog {

namespace {

// The published preprocessor file of the multilingual 80-band models.
PinnedFile catalogPreprocessor80() {
    // Shared by the tiny, base and small entries; the default entry pins a file of its own, with a
    // different size and digest.
    return {"preprocessor_config.json", 184990, "9b5cd03a36fbb8a627c64d98a5b5b126ead95a77720723944487311f0110b666",
            ""};
}

// Also shared by the three smaller models. The default model's vocabulary is larger (1036558 bytes
// against 835550), so it can't use this pin.
PinnedFile catalogVocabulary50k() {
    return {"vocab.json", 835550, "8f680bba319e01a653d2e8a5dbc17a9157179e0576e6ce74ce0c06356c6e24f9", ""};
}

}  // namespace

const std::vector<WhisperCatalogModel>& models() {
    // The ready files of whisper.cpp are pinned by the SHA-1 their publisher
    // gives (their length comes from the hub); the checkpoints by the sizes
    // and SHA-256 measured on the downloaded bytes.
    static const std::vector<WhisperCatalogModel> table{
        {"tiny", "openai_whisper-tiny", PinnedFile{"ggml-tiny.bin", -1, "", "bd577a113a864445d4c299885e0cb97d4ba92b5f"},
         std::string(WhisperModels::revision),
         {"openai/whisper-tiny", "169d4a4341b33bc18d8881c4b69c2e104e1cc0af",
          {"model.safetensors", 151061672, "7ebd0e69e78190ffe1438491fa05cc1f5c1aa3a4c4db3bc1723adbb551ea2395", ""},
          {"config.json", 1983, "ffdccec4f3211f4c63310f2b7098f309fe70f3952cedc5e4d11e43f5b2379b98", ""},
          catalogVocabulary50k(), catalogPreprocessor80()},
         "about 75 MB"},
        {"base", "openai_whisper-base", PinnedFile{"ggml-base.bin", -1, "", "465707469ff3a37a2b9b8d8f89f2f99de7299dac"},
         std::string(WhisperModels::revision),
         {"openai/whisper-base", "e37978b90ca9030d5170a5c07aadb050351a65bb",
          {"model.safetensors", 290403936, "07cadb9f25677c8d50df603e66a98fbd842cce45047139baeb16e6219a1e807b", ""},
          {"config.json", 1983, "a153c53883a6799b6f056b4a8d1a515c9926d03994682ba88a7616618d7da0c1", ""},
          catalogVocabulary50k(), catalogPreprocessor80()},
         "about 150 MB"},
        {"small", "openai_whisper-small",
         PinnedFile{"ggml-small.bin", -1, "", "55356645c2b361a969dfd0ef2c5a50d530afd8d5"},
         std::string(WhisperModels::revision),
         {"openai/whisper-small", "973afd24965f72e36ca33b3055d56a652f456b4d",
          {"model.safetensors", 966995080, "1d7734884874f1a1513ed9aa760a4f8e97aaa02fd6d93a3a85d27b2ae9ca596b", ""},
          {"config.json", 1967, "e6a2b489da1b5aed65a8eb8d1e7466fa867ad5643a8bc138ba708bd56b2875c4", ""},
          catalogVocabulary50k(), catalogPreprocessor80()},
         "about 490 MB"},
        {std::string(defaultName), std::string(DeepTranscriptionModel::name), WhisperModels::pinnedModel(),
         std::string(WhisperModels::revision),
         {"openai/whisper-large-v3-turbo", "41f01f3fe87f28c78e2fbf8b568835947dd65ed9",
          {"model.safetensors", 1617824864, "542566a422ae4f3fd23f1ba11add198fca01bbf82e66e6a2857b3f608b1eb9d1", ""},
          {"config.json", 1256, "c5b526b3e3cd64cd8940dabb45e8ba726629e22d8ed389c29b552f9140daf04a", ""},
          {"vocab.json", 1036558, "e2aa043ef015641d363d8288e7c241c85e36a5c761fb303598e0710233344387", ""},
          {"preprocessor_config.json", 340, "7ccc62c6f2765af1f3b46c00c9b5894426835a05021c8b9c01eecb6dfb542711", ""}},
         "about 1.6 GB"},
    };
    // The table is a function-local static, so the reference stays valid until the process exits
    // and its first construction is thread-safe.
    return table;
}

std::optional<WhisperCatalogModel> named(std::string_view name) {
    // The comparison is exact and case-sensitive: "tiny" matches, while "Tiny" and
    // "openai_whisper-tiny" give none. The caller gets a copy of the entry.
    for (const WhisperCatalogModel& entry : models())
        if (entry.name == name) return entry;
    return std::nullopt;
}

std::optional<WhisperCatalogModel> ofModel(std::string_view model) {
    // Compares the folder name, so "openai_whisper-tiny" matches here and "tiny" does not.
    for (const WhisperCatalogModel& entry : models())
        if (entry.model == model) return entry;
    return std::nullopt;
}

std::string namesText() {
    std::string text;
    // The separator goes in front of each name but the first, so none trails; the names keep the
    // table's order.
    for (const WhisperCatalogModel& entry : models()) text += (text.empty() ? "" : ", ") + entry.name;
    return text;
}

std::string missingModelMessage(std::string_view model) {
    const std::optional<WhisperCatalogModel> entry = ofModel(model);
    // The null check must come first, as a model outside the table has no entry to read. For
    // "openai_whisper-base" the text below names `--model base` and "about 150 MB".
    if (!entry || entry->name == defaultName) return WhisperModels::missingModelMessage();
    return "The deep transcription model (Whisper " + entry->name + ") is not installed. Run murmel setup --whisper "
           "--model " + entry->name + " to install it (" + entry->size + ").";
}

}  // namespace auren::WhisperModelCatalog
