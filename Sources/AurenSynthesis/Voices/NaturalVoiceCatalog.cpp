/*
 * Lookups and lists here read two tables, each built once on first use: the full catalogue and the
 * part of it that `offered` keeps by licence. An identifier goes through `parse`, which checks
 * only its form, and then through `voice`, which searches the offered voices. Typed text goes
 * through `match`, which tries that path first and compares labels after it. A language tag
 * becomes a pack in `packForLanguage` before a default voice is picked. The tables do not change
 * once built.
 */
#include "AurenSynthesis/Voices/NaturalVoiceCatalog.hpp"

#include <algorithm>

#include "AurenCore/Text/Unicode.hpp"
#include "AurenSynthesis/Voices/VoiceLocale.hpp"
#include "AurenSynthesis/Voices/VoiceSelection.hpp"

namespace auren::NaturalVoiceCatalog {

namespace {

NaturalVoice catalogueVoice(NaturalVoicePack pack, const char* name, const char* displayName, const char* source,
                            NaturalVoiceLicense license) {
    return NaturalVoice{pack, name, displayName, source, license};
}

// Upper-case letters, hyphens and non-ASCII bytes fail, so `match` has to lower-case an identifier
// before `parse` sees it. The ranges are spelled out, so the answer does not depend on the C
// locale.
bool isCatalogueNameCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

}  // namespace

// The order of the rows carries meaning: `offered` keeps it, `match` returns the first row that
// fits, and the fallback of `defaultVoice` is the first offered row. The list is a function-local
// static, so the reference stays valid between calls.
const std::vector<NaturalVoice>& all() {
    using enum NaturalVoiceLicense;
    constexpr NaturalVoicePack en = NaturalVoicePack::english;
    static const std::vector<NaturalVoice> voices{
        catalogueVoice(en, "alba", "Alba", "velmora/casual.wav", ccBy4),
        catalogueVoice(en, "anna", "Anna", "vctk/p228_023_enhanced.wav", ccBy4),
        catalogueVoice(en, "azelma", "Azelma", "vctk/p303_023_enhanced.wav", ccBy4),
        catalogueVoice(en, "corvin_lask", "Corvin Lask", "voice-zero/corvin_lask.wav", cc0),
        catalogueVoice(en, "mirel_tosk", "Mirel Tosk", "voice-zero/mirel_tosk.wav", cc0),
        catalogueVoice(en, "charles", "Charles", "vctk/p254_023_enhanced.wav", ccBy4),
        catalogueVoice(en, "cosette", "Cosette", "expresso/ex04-ex02_confused_001_channel1_499s.wav", ccByNC4),
        catalogueVoice(en, "eponine", "Eponine", "vctk/p262_023_enhanced.wav", ccBy4),
        catalogueVoice(en, "eve", "Eve", "vctk/p361_023_enhanced.wav", ccBy4),
        catalogueVoice(en, "fantine", "Fantine", "vctk/p244_023_enhanced.wav", ccBy4),
        catalogueVoice(en, "george", "George", "vctk/p315_023_enhanced.wav", ccBy4),
        catalogueVoice(en, "jane", "Jane", "vctk/p339_023_enhanced.wav", ccBy4),
        catalogueVoice(en, "javert", "Javert", "voice-donations/Butter.wav", cc0),
        catalogueVoice(en, "jean", "Jean", "ears/p010/freeform_speech_01_enhanced.wav", ccByNC4),
        catalogueVoice(en, "marius", "Marius", "voice-donations/Selfie.wav", cc0),
        catalogueVoice(en, "mary", "Mary", "vctk/p333_023_enhanced.wav", ccBy4),
        catalogueVoice(en, "michael", "Michael", "vctk/p360_023_enhanced.wav", ccBy4),
        catalogueVoice(en, "paul", "Paul", "vctk/p259_023_enhanced.wav", ccBy4),
        catalogueVoice(en, "aldo_venmark", "Aldo Venmark", "voice-zero/aldo_venmark.wav", cc0),
        catalogueVoice(en, "ruan_halvik", "Ruan Halvik", "voice-zero/ruan_halvik.wav", cc0),
        catalogueVoice(en, "vera", "Vera", "vctk/p229_023_enhanced.wav", ccBy4),
        catalogueVoice(NaturalVoicePack::french, "estelle", "Estelle", "unmute-prod-website/developpeuse-3.wav", cc0),
    };
    return voices;
}

const std::vector<NaturalVoice>& offered() {
    static const std::vector<NaturalVoice> voices = [] {
        std::vector<NaturalVoice> kept;
        for (const NaturalVoice& voice : all()) {
            // The two ccByNC4 rows, cosette and jean, drop out here, which turns 22 voices into
            // 20. `parse` still accepts their identifiers, but `voice` finds nothing for them.
            if (naturalVoiceLicenseAllowsCommercialUse(voice.license)) kept.push_back(voice);
        }
        return kept;
    }();
    return voices;
}

std::optional<std::pair<NaturalVoicePack, std::string>> parse(std::string_view identifier) {
    std::vector<std::string_view> pieces;
    // Splits at each colon and keeps empty pieces: "pocket:en:alba" gives three, "pocket:en" two,
    // and "pocket:en:" three with an empty last one. The last piece is pushed before the loop
    // stops, so text without a colon gives one piece.
    for (std::size_t start = 0;;) {
        const std::size_t colon = identifier.find(':', start);
        pieces.push_back(identifier.substr(start, colon == std::string_view::npos ? std::string_view::npos
                                                                                  : colon - start));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    if (pieces.size() != 3 || pieces[0] != NaturalVoice::engine) return std::nullopt;
    std::optional<NaturalVoicePack> pack;
    for (const NaturalVoicePack candidate : naturalVoicePacks) {
        if (naturalVoicePackLanguageCode(candidate) == pieces[1]) pack = candidate;
    }
    // The empty name needs its own test, because `all_of` is true for an empty range.
    if (!pack || pieces[2].empty() || !std::all_of(pieces[2].begin(), pieces[2].end(), isCatalogueNameCharacter)) {
        return std::nullopt;
    }
    // The pieces are views into the caller's text, so the name is copied into a string that can
    // outlive it.
    return std::make_pair(*pack, std::string(pieces[2]));
}

std::optional<NaturalVoice> voice(std::string_view identifier) {
    const auto parsed = parse(identifier);
    if (!parsed) return std::nullopt;
    for (const NaturalVoice& candidate : offered()) {
        if (candidate.pack == parsed->first && candidate.name == parsed->second) return candidate;
    }
    return std::nullopt;
}

bool isNatural(std::string_view identifier) { return identifier.starts_with("pocket:"); }

NaturalVoice defaultVoice(NaturalVoicePack pack) {
    const std::string_view name = naturalVoicePackDefaultVoiceName(pack);
    for (const NaturalVoice& candidate : offered()) {
        if (candidate.pack == pack && candidate.name == name) return candidate;
    }
    // The catalogue keeps both default voices among the offered ones.
    return offered().front();
}

// No language, a tag without a language code and a language that has no pack all give nothing; the
// caller cannot tell them apart.
std::optional<NaturalVoicePack> packForLanguage(const std::optional<std::string>& language) {
    if (!language) return std::nullopt;
    const auto code = VoiceSelection::languageCode(*language);
    if (!code) return std::nullopt;
    for (const NaturalVoicePack pack : naturalVoicePacks) {
        if (naturalVoicePackLanguageCode(pack) == *code) return pack;
    }
    return std::nullopt;
}

std::optional<NaturalVoice> defaultVoice(const std::optional<std::string>& language,
                                         const std::set<NaturalVoicePack>& installed) {
    const auto pack = packForLanguage(language);
    // A language whose pack is not installed gets nothing, not the voice of another pack that is.
    if (!pack || !installed.contains(*pack)) return std::nullopt;
    return defaultVoice(*pack);
}

std::vector<NaturalVoice> voices(const std::set<NaturalVoicePack>& installed) {
    std::vector<NaturalVoice> listed;
    // Walking `naturalVoicePacks` and not the set fixes the order of the packs, whatever order the
    // set holds them in.
    for (const NaturalVoicePack pack : naturalVoicePacks) {
        if (!installed.contains(pack)) continue;
        const std::string_view defaultName = naturalVoicePackDefaultVoiceName(pack);
        std::vector<NaturalVoice> ofPack;
        for (const NaturalVoice& candidate : offered()) {
            if (candidate.pack == pack) ofPack.push_back(candidate);
        }
        std::stable_sort(ofPack.begin(), ofPack.end(), [&](const NaturalVoice& a, const NaturalVoice& b) {
            const bool defaultA = a.name == defaultName;
            const bool defaultB = b.name == defaultName;
            // Decides only when exactly one of the two is the default voice. Two equal voices fall
            // through and compare false, as a sort's ordering must.
            if (defaultA != defaultB) return defaultA;
            return VoiceLocale::standardCompare(a.displayName, b.displayName) < 0;
        });
        listed.insert(listed.end(), ofPack.begin(), ofPack.end());
    }
    return listed;
}

std::optional<NaturalVoice> match(std::string_view text) {
    const std::string trimmed = Unicode::trimmedWhitespace(text);
    const std::string key = VoiceSelection::normalized(trimmed);
    if (key.empty()) return std::nullopt;
    // "Pocket:EN:Alba" is lowered to "pocket:en:alba" and found here. An ordinary name fails in
    // `parse` for want of three pieces and goes on to the labels.
    if (auto found = voice(Unicode::lowercased(trimmed))) return found;
    for (const NaturalVoice& candidate : offered()) {
        for (const std::string& label :
             {candidate.title(), candidate.displayName, descriptor(candidate).name, candidate.name}) {
            // Both sides are folded by the same function and must then be equal as a whole: "Alba"
            // and "Alba (Natural)" both find alba, "Alb" finds nothing.
            if (VoiceSelection::normalized(label) == key) return candidate;
        }
    }
    return std::nullopt;
}

// The " (Natural)" suffix is also known to `ReadingVoiceList`, which strips it and shows the
// quality in its place. A change to the suffix has to be made in both, and it changes what `match`
// accepts.
VoiceDescriptor descriptor(const NaturalVoice& voice) {
    return VoiceDescriptor{voice.id(), voice.displayName + " (Natural)",
                           std::string(naturalVoicePackLanguageCode(voice.pack)), "natural", false, false};
}

}  // namespace auren::NaturalVoiceCatalog
