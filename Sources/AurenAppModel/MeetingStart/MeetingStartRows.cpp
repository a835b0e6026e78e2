/*
 * Turns one environment snapshot and the chosen locales into row texts, tones and button flags,
 * and turns menu picks into a new choice. Everything here relies on the order of the chosen list:
 * the first entry is the meeting language, the rest are the extras to detect, and an empty list
 * means no language is known yet. The functions keep no state and leave the caller's list alone. A
 * changed choice comes back as a new list that has passed through
 * DictationLanguage::meetingLanguages, or as none when there is nothing to apply.
 */
#include "AurenAppModel/MeetingStart/MeetingStartRows.hpp"

#include <algorithm>

#include "AurenCore/Dictation/DictationLanguage.hpp"
#include "AurenMeeting/Live/Recorder/DiskPolicy.hpp"

namespace auren::MeetingStartRows {

namespace {

bool startRowsContains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

std::vector<std::string> startRowsExtras(const std::vector<std::string>& chosen) {
    // Stepping past the first entry is only valid when there is one. {"de","en","fr"} gives
    // {"en","fr"}, and a single locale gives no extras.
    if (chosen.empty()) return {};
    return {chosen.begin() + 1, chosen.end()};
}

}  // namespace

Microphone microphone(const InputDevices& devices, AudioSource source) {
    // The source matters only when there is no default input; a default input never blocks the
    // start.
    if (devices.systemDefault) return {{devices.systemDefault->name + " (system default)"}, false};
    if (source == AudioSource::microphoneAndSystem) {
        return {{"No microphone: only the computer's audio is recorded.", MeetingStartTone::orange}, false};
    }
    return {{"No microphone is connected.", MeetingStartTone::red}, true};
}

Disk disk(const std::optional<std::int64_t>& freeBytes, AudioSource source) {
    // Space that could not be read is shown as unknown and does not block; only a refusal from the
    // start check does.
    if (!freeBytes) return {{"Free space unknown", MeetingStartTone::secondary}, false};
    const std::string estimate = DiskPolicy::estimateText(source, 3, *freeBytes);
    const DiskVerdict verdict = DiskPolicy::startCheck(*freeBytes, source);
    switch (verdict.kind) {
        case DiskVerdict::Kind::warn:
            return {{estimate + "\n" + verdict.message, MeetingStartTone::orange}, false};
        case DiskVerdict::Kind::refuse:
            return {{estimate + "\n" + verdict.message, MeetingStartTone::red}, true};
        case DiskVerdict::Kind::stop:
        case DiskVerdict::Kind::ok:
            break;
    }
    return {{estimate}, false};
}

Speakers speakers(const MeetingStartEnvironment& environment) {
    // Before the first check there is no state, so none of the comparisons below match and the
    // last return words the row.
    const std::string state = environment.speakerModels.value_or("");
    // A running install wins over every state, and its button stays visible but disabled so that a
    // second install cannot be started from it.
    if (environment.installProgress) return {{*environment.installProgress}, true, false};
    if (state == "verified") return {{"Speaker labels ready"}, false, true};
    if (state == "notInstalled" || state == "damaged") {
        // The last install error is added only while the models are still missing or damaged; once
        // they are verified, the return above hides it.
        const std::string text = environment.installError
                                     ? "Speaker models not installed: " + *environment.installError
                                     : std::string("Speaker models not installed");
        return {{text, MeetingStartTone::orange}, true, true};
    }
    if (state == "unavailable") return {{"The murmel tool is missing beside Murmel", MeetingStartTone::red}, false, true};
    // An unknown state during a check is not a failure yet, so it falls through to the "Checking"
    // line and shows no button.
    if (state == "unknown" && !environment.checking) {
        const std::string text = environment.installError
                                     ? "Speaker models: the install failed: " + *environment.installError
                                     : std::string("Could not check the speaker models");
        return {{text, MeetingStartTone::orange}, true, true};
    }
    return {{environment.checking ? "Checking speaker models\u2026" : "Speaker models: unknown",
             MeetingStartTone::secondary},
            false,
            true};
}

Model model(const MeetingStartEnvironment& environment, const std::vector<std::string>& chosen,
            const NameOf& nameOf) {
    Model made;
    if (chosen.empty()) {
        made.line = {"Finding the meeting language\u2026", MeetingStartTone::secondary};
        return made;
    }
    made.languageChosen = true;
    // An install of any locale disables the button, even one that is not chosen; the line itself
    // speaks of the install only when its locale is among the chosen.
    made.installEnabled = !environment.speechInstalling.has_value();
    if (environment.speechInstalling && startRowsContains(chosen, *environment.speechInstalling)) {
        made.line = {"Installing the speech model for " + nameOf(*environment.speechInstalling) + "\u2026",
                     MeetingStartTone::secondary};
        made.installShown = true;
        return made;
    }
    // The first locale that is not installed decides the whole row, so the meeting language is
    // reported before any extra. With {"de","en","fr"}, "de" installed and the others "supported",
    // the row and installTarget are about "en"; "fr" follows once "en" is installed.
    for (std::size_t index = 0; index < chosen.size(); ++index) {
        const std::string& locale = chosen[index];
        const auto status = environment.speechModels.find(locale);
        if (status != environment.speechModels.end() && status->second == "installed") continue;
        const bool meetingLanguage = index == 0;
        const std::string name = nameOf(locale);
        made.installTarget = locale;
        made.line.tone = MeetingStartTone::orange;
        // No entry means this locale has not been checked yet. The button stays hidden, although
        // installTarget is already set.
        if (status == environment.speechModels.end()) {
            made.line = {chosen.size() == 1 ? "Checking the speech model\u2026" : "Checking the speech models\u2026",
                         MeetingStartTone::secondary};
            return made;
        }
        // A missing meeting language costs the transcript, while a missing extra only costs the
        // detection of that language.
        const std::string consequence =
            meetingLanguage ? std::string("the audio is saved, but not transcribed.") : name + " will not be detected.";
        // A recorded error is tested before the status, so a locale that is "supported" or even
        // "downloading" shows its last failure and offers the install again. An installed locale
        // was skipped above, so an old error cannot hide that it is ready.
        if (const auto error = environment.speechInstallErrors.find(locale);
            error != environment.speechInstallErrors.end()) {
            made.line.text = "Speech model for " + name + " not installed: " + error->second;
            made.installShown = true;
        } else if (status->second == "supported") {
            made.line.text = "Speech model for " + name + " not installed: " + consequence;
            made.installShown = true;
        } else if (status->second == "downloading") {
            made.line = {"The speech model for " + name + " is downloading.", MeetingStartTone::secondary};
        } else if (status->second == "unsupported") {
            made.line = {name + (meetingLanguage ? " cannot be transcribed on this computer."
                                                 : " cannot be detected on this computer."),
                         MeetingStartTone::red};
        } else {
            // Any other status, "unknown" included, ends here and is shown in the brackets, with
            // the button available.
            made.line.text = "Could not check the speech model for " + name + " (" + status->second + ").";
            made.installShown = true;
        }
        return made;
    }
    // Reached only when every chosen locale is installed, so installTarget is still empty and the
    // button hidden. Assigning the whole line also sets the normal tone.
    made.line = {chosen.size() == 1 ? "Speech model ready" : "Speech models ready"};
    return made;
}

std::vector<std::vector<std::string>> offeredGroups(const std::vector<std::vector<std::string>>& languages,
                                                    const std::vector<std::string>& chosen) {
    std::vector<std::vector<std::string>> groups;
    for (const std::string& locale : chosen) {
        // Locales are compared as exact strings. With groups {{"en-US","en-GB"}} and
        // {"en-GB","sv-SE"} chosen, the result is {{"sv-SE"},{"en-US","en-GB"}}, so a chosen
        // locale can always be found in the menu.
        const bool listed = std::any_of(languages.begin(), languages.end(), [&](const std::vector<std::string>& group) {
            return startRowsContains(group, locale);
        });
        if (!listed) groups.push_back({locale});
    }
    groups.insert(groups.end(), languages.begin(), languages.end());
    return groups;
}

std::string alsoDetectTitle(const std::vector<std::string>& chosen, const NameOf& nameOf) {
    const std::vector<std::string> extras = startRowsExtras(chosen);
    if (extras.empty()) return "None";
    std::string title;
    for (const std::string& extra : extras) title += (title.empty() ? "" : ", ") + nameOf(extra);
    return title;
}

AlsoDetectItem alsoDetectItem(const std::string& locale, const std::vector<std::string>& chosen) {
    const std::vector<std::string> extras = startRowsExtras(chosen);
    if (locale.empty()) return {extras.empty(), true};
    // This must come before the language test: an extra is itself in the chosen list, would match
    // its own language there, and could then no longer be switched off. It also keeps extras
    // removable when the maximum is reached.
    if (startRowsContains(extras, locale)) return {true, true};
    // The whole chosen list is searched, not just the extras, so another locale of the meeting
    // language is disabled too.
    const bool sameAsChosen = std::any_of(chosen.begin(), chosen.end(), [&](const std::string& taken) {
        return DictationLanguage::sameLanguage(taken, locale);
    });
    return {false, !chosen.empty() && chosen.size() < DictationLanguage::maximumMeetingLanguages && !sameAsChosen};
}

std::optional<std::vector<std::string>> pickedLanguage(const std::string& picked,
                                                       const std::vector<std::string>& chosen) {
    if (!chosen.empty() && chosen.front() == picked) return std::nullopt;
    std::vector<std::string> languages{picked};
    // Only the first entry is replaced: picking "fr" with {"de","en"} passes on {"fr","en"}.
    // Picking a locale that is already an extra puts it in the list twice, and the cleaning at the
    // end is given {"en","en"}.
    const std::vector<std::string> extras = startRowsExtras(chosen);
    languages.insert(languages.end(), extras.begin(), extras.end());
    return DictationLanguage::meetingLanguages(languages);
}

std::optional<std::vector<std::string>> toggledAlsoDetect(const std::string& value,
                                                          const std::vector<std::string>& chosen) {
    // Without a meeting language there is no first entry to keep, and front() below would be
    // invalid.
    if (chosen.empty()) return std::nullopt;
    std::vector<std::string> extras = startRowsExtras(chosen);
    if (value.empty()) {
        extras.clear();
    } else if (const auto found = std::find(extras.begin(), extras.end(), value); found != extras.end()) {
        extras.erase(found);
    } else {
        extras.push_back(value);
    }
    // The meeting language goes back in front of the changed extras. From {"de","en"}, the value
    // "en" leads to {"de"}, "fr" to {"de","en","fr"}, and the empty value to {"de"}, each before
    // cleaning.
    std::vector<std::string> languages{chosen.front()};
    languages.insert(languages.end(), extras.begin(), extras.end());
    return DictationLanguage::meetingLanguages(languages);
}

}  // namespace auren::MeetingStartRows
