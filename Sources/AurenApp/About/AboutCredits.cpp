/*
 * Builds the text of the about box from build properties, the licence notice and fixed credit
 * paragraphs, once as plain text and once as rich text. text() joins the paragraphs with an empty
 * line between them, and attributed() splits that same string at the empty lines to wrap each
 * piece in HTML. The separator is therefore a contract between the two functions, and a single
 * newline means a line break inside a paragraph.
 */
#include "AurenApp/About/AboutCredits.hpp"

#include <string_view>
#include <vector>

#include <QColor>
#include <QString>
#include <QStringList>

#include "AurenAppModel/Shell/LicenseNotice.hpp"

namespace auren::AboutCredits {

namespace {

// The credits are plain text without markup, as attributed() escapes them. Adjacent literals join
// with nothing between them, so the space that ends a line belongs to the sentence. An empty line
// inside a credit would make attributed() show it as two paragraphs.
constexpr std::string_view creditsSpeech =
    "Speech recognition: live dictation and meeting transcripts are made on this computer with PocketSphinx and "
    "its US English model (BSD-style licences), from the system's packages, and with whisper.cpp (MIT License) "
    "when a Whisper model is installed. Final transcripts after meetings use whisper.cpp with OpenAI's Whisper "
    "model (MIT License), downloaded by murmel setup --whisper and not included with Murmel. See "
    "THIRD_PARTY_NOTICES.md.";
constexpr std::string_view creditsVoiceActivity =
    "Voice activity: speech is found with the Silero VAD v5 model (MIT License), converted to whisper.cpp's "
    "format and installed with the tool.";
// The setup command is quoted as part of the text here, as in other credits, so renaming its
// option means editing these literals too.
constexpr std::string_view creditsLanguageModel =
    "Language model: Tidy Up, meeting summaries and fixes of misheard words run Qwen3.5 by Alibaba Cloud (Apache "
    "License 2.0), quantized by Unsloth, with llama.cpp and its ggml library (MIT License). The model is "
    "downloaded by murmel setup --tidy-model and is not included with Murmel. See THIRD_PARTY_NOTICES.md.";
// The quotation marks around the titles and the ampersand in the journal's name have a meaning in
// HTML. They reach the reader as characters because attributed() turns them into entities, the
// ampersand into `&amp;`.
constexpr std::string_view creditsSpeakers =
    "Speaker labels: made with Murmel's own speaker engine. Its speaker models come from the pyannote Community-1 "
    "speaker diarization pipeline, which uses WeSpeaker speaker embeddings and PLDA parameters; they are "
    "downloaded by murmel setup --speakers from a model-hub repository pinned to a revision, are not included "
    "with Murmel, and are licensed under the Creative Commons Attribution 4.0 International License (CC BY 4.0). "
    "Citations: A. Plaquet and H. Bredin, \"Powerset multi-class cross entropy loss for neural speaker "
    "diarization\", Interspeech 2023; H. Wang et al., \"WeSpeaker: A research and production oriented speaker "
    "embedding learning toolkit\", ICASSP 2023; F. Landini et al., \"Bayesian HMM clustering of x-vector "
    "sequences (VBx) in speaker diarization: theory, implementation and analysis on standard tasks\", Computer "
    "Speech & Language, 2022.";
constexpr std::string_view creditsSystemVoices =
    "System voices: eSpeak NG (GNU GPL 3.0 or later) and Flite with its CMU voices (BSD-style licence), from the "
    "system's packages.";
constexpr std::string_view creditsTextRecognition =
    "Text recognition: text on screen during meetings is read with Tesseract OCR and its English and French "
    "models (Apache License 2.0) and Leptonica (BSD-style licence).";
constexpr std::string_view creditsMedia =
    "Audio and media: FFmpeg (GNU GPL 2.0 or later, as the system builds it), libsndfile, libsoxr, SoundTouch and "
    "the PulseAudio client library (GNU LGPL 2.1 or later), FFTW (GNU GPL 2.0 or later) and libjpeg-turbo "
    "(IJG and BSD-style licences).";
constexpr std::string_view creditsDocuments =
    "Documents: Poppler (GNU GPL 2.0 or later), libxml2 and MD4C (MIT License) and libzip (BSD 3-Clause "
    "License); RTF files through pandoc (GNU GPL 2.0 or later) and DOC files through LibreOffice (Mozilla Public "
    "License 2.0) when they are installed.";
// The version is typed into the sentence and does not follow the library, so it has to be updated
// by hand along with it.
constexpr std::string_view creditsWeb =
    "Web articles: the tool reads web articles with Mozilla Readability 0.6.0, licensed under the Apache License "
    "2.0, in Qt WebEngine (GNU LGPL 3.0). See THIRD_PARTY_NOTICES.md.";
constexpr std::string_view creditsToolkit =
    "Toolkit and libraries: Qt 6 (GNU LGPL 3.0), ICU (Unicode License), Hunspell (MPL 1.1, GNU GPL 2.0 or GNU "
    "LGPL 2.1) with its dictionaries, CLD2 and OpenSSL (Apache License 2.0), libcurl (curl License), nlohmann/json "
    "(MIT License), CLI11 (BSD 3-Clause License), libsystemd (GNU LGPL 2.1 or later) and the X11 libraries (MIT "
    "License).";

// Declared last but shown right after the speaker labels: the list in text() sets the order, not
// the place of the declaration.
constexpr std::string_view creditsNaturalVoices =
    "Natural reading voices: made by the tool with Pocket TTS by Kyutai (CC BY 4.0), its upstream weights "
    "converted by Murmel for its own ggml engine (CC BY 4.0), downloaded by murmel setup --natural-voices and not "
    "included with Murmel. Voices: Alba, a donated voice (CC BY 4.0); Anna, Azelma, Charles, Eponine, Eve, Fantine, "
    "George, Jane, Mary, Michael, Paul and Vera, from the VCTK corpus (CC BY 4.0); Corvin Lask, Mirel Tosk, Javert, "
    "Marius, Aldo Venmark, Ruan Halvik and Estelle (CC0). See THIRD_PARTY_NOTICES.md.";

}  // namespace

// All or nothing: with only a revision or only a build time there is no identity, and text() then
// starts with the licence. The single newline keeps both lines in one paragraph.
std::optional<std::string> buildIdentity(const BuildProperties& build) {
    if (!build.sourceRevision || !build.builtAt) return std::nullopt;
    return "Source: " + *build.sourceRevision + "\nBuilt: " + *build.builtAt;
}

std::string license(const BuildProperties& build) { return LicenseNotice::text(build.bundleName, build.sourceTag); }

std::string text(const BuildProperties& build) {
    std::vector<std::string> paragraphs;
    if (std::optional<std::string> identity = buildIdentity(build)) paragraphs.push_back(std::move(*identity));
    paragraphs.push_back(license(build));
    // A new credit appears only once it is added to this list, and its place here is its place on
    // screen.
    for (const std::string_view credit :
         {creditsSpeech, creditsVoiceActivity, creditsLanguageModel, creditsSpeakers, creditsNaturalVoices,
          creditsSystemVoices, creditsTextRecognition, creditsMedia, creditsDocuments, creditsWeb, creditsToolkit}) {
        // Constructs the string in place, since a std::string_view does not convert to std::string
        // implicitly and push_back would not compile.
        paragraphs.emplace_back(credit);
    }
    std::string joined;
    for (const std::string& paragraph : paragraphs) {
        // Puts the separator before each paragraph but the first, so A, B and C become
        // "A\n\nB\n\nC" with no empty line at either end.
        if (!joined.empty()) joined += "\n\n";
        joined += paragraph;
    }
    return joined;
}

QString attributed(const BuildProperties& build, const QColor& labelColor) {
    // Has to be the same separator that text() joins with. A licence notice that contains empty
    // lines of its own simply becomes several paragraphs.
    const QStringList paragraphs = QString::fromStdString(text(build)).split(QStringLiteral("\n\n"));
    // QColor::name() gives the #RRGGBB form, so any transparency of the label colour is not
    // carried over.
    QString rich = QStringLiteral("<div style=\"font-size: small; color: %1;\">").arg(labelColor.name());
    for (const QString& paragraph : paragraphs) {
        // Escaping comes before the newlines are replaced. The other way round, the inserted
        // `<br>` would be escaped as well and show up as text.
        rich += QStringLiteral("<p>") + paragraph.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) +
                QStringLiteral("</p>");
    }
    return rich + QStringLiteral("</div>");
}

}  // namespace auren::AboutCredits
