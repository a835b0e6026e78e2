/*
 * Builds one sidebar row out of child widgets and fills it from a row's data. `configure` writes
 * the texts, enabled states and hidden states, then `layOutControls` places everything, since some
 * widths come from those texts. A cell can be handed another row later, so `configure` has to set
 * or clear whatever the last row left behind. The merge menu is the exception: it stays as it is
 * while its signature matches. What the buttons and the name field do is connected by the cell's
 * owner.
 */
#include "AurenApp/Review/Speakers/SpeakerCellView.hpp"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <utility>

#include "AurenAppModel/Review/Speakers/SpeakerCellTexts.hpp"
#include "AurenApp/Review/Speakers/SpeakerCutLabel.hpp"
#include "AurenApp/Review/Speakers/SpeakerNameField.hpp"
#include "AurenSpeakers/Export/TimeFormat.hpp"

namespace auren {

namespace {

// The application's font (its digits are all as wide) at this size.
QFont speakerCellFont(int pixels, QFont::Weight weight = QFont::Normal) {
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// The button takes no focus, by click or by Tab, so pressing it does not make it the window's
// focus widget.
QPushButton* speakerCellButton(const QString& title, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setFont(speakerCellFont(11));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

void speakerCellSecondary(QLabel* label) { label->setForegroundRole(QPalette::PlaceholderText); }

}  // namespace

SpeakerCellView::SpeakerCellView(QWidget* parent)
    : QWidget(parent),
      ordinalLabel_(new QLabel(this)),
      nameField_(new SpeakerNameField(this)),
      talkLabel_(new QLabel(this)),
      previewLabels_{new SpeakerCutLabel(this), new SpeakerCutLabel(this)},
      playButton_(speakerCellButton(QStringLiteral("\u25B6 Play samples"), this)),
      selfButton_(speakerCellButton(QStringLiteral("This is me"), this)),
      mergePopUp_(new QToolButton(this)),
      extraLabel_(new SpeakerCutLabel(this)),
      confirmButton_(speakerCellButton(QStringLiteral("Confirm"), this)),
      rejectButton_(speakerCellButton(QString(), this)) {
    ordinalLabel_->setFont(speakerCellFont(11, QFont::Medium));
    speakerCellSecondary(ordinalLabel_);
    ordinalLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    nameField_->setFont(speakerCellFont(13));
    nameField_->setToolTip(QStringLiteral("Type a name and press Return, or choose a person. An empty name clears it."));

    talkLabel_->setFont(speakerCellFont(11));
    speakerCellSecondary(talkLabel_);
    talkLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    talkLabel_->setToolTip(QStringLiteral("Talk time"));

    QFont italic = speakerCellFont(11);
    italic.setItalic(true);
    for (SpeakerCutLabel* preview : previewLabels_) {
        preview->setFont(italic);
        speakerCellSecondary(preview);
    }

    mergePopUp_->setFont(speakerCellFont(11));
    mergePopUp_->setText(QStringLiteral("Merge into\u2026"));
    mergePopUp_->setPopupMode(QToolButton::InstantPopup);
    mergePopUp_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    mergePopUp_->setFocusPolicy(Qt::NoFocus);
    mergePopUp_->setToolTip(QStringLiteral("Move every turn of this speaker to another speaker, who keeps their name."));

    extraLabel_->setFont(speakerCellFont(12, QFont::Medium));
    // No Qt layout manages the children, so they need their frames set here, in `configure` and in
    // `resizeEvent`.
    layOutControls();
}

void SpeakerCellView::configure(const SpeakerSidebarRow& row, const std::vector<ProjectedSpeaker>& others,
                                const std::vector<SpeakerProfile>& people, bool editable) {
    const ProjectedSpeaker& speaker = row.speaker;

    ordinalLabel_->setText(QString::fromStdString(SpeakerCellTexts::ordinalText(speaker.ordinal)));
    ordinalLabel_->setToolTip(QString::fromStdString(SpeakerCellTexts::ordinalToolTip(speaker.ordinal).value_or("")));

    std::vector<std::string> names;
    names.reserve(people.size());
    for (const SpeakerProfile& person : people) names.push_back(person.displayName);
    // A speaker counts as named when it has a typed name, a linked person or an automatic match.
    // Otherwise the field stays empty and the speaker's current name shows only as the
    // placeholder, so a generated name is not taken for one somebody entered.
    const bool named = speaker.explicitName.has_value() || speaker.profileID.has_value() || speaker.isAutomatic;
    nameField_->fill(names, named ? speaker.name : std::string(), speaker.name);
    nameField_->setEnabled(editable);

    talkLabel_->setText(QString::fromStdString(TimeFormat::duration(speaker.talkSeconds)));

    // A row may have fewer previews than labels. With one preview the second label is emptied, or
    // it would still show the previous row's words.
    for (std::size_t at = 0; at < previewLabels_.size(); ++at) {
        previewLabels_[at]->setText(at < row.previews.size()
                                        ? QString::fromStdString(SpeakerCellTexts::quotedPreview(row.previews[at]))
                                        : QString());
    }

    playButton_->setEnabled(row.canPlay);
    selfButton_->setHidden(row.isSelf);
    selfButton_->setEnabled(editable);

    std::vector<std::string> signature = SpeakerCellTexts::mergeSignature(others);
    // Before the first build there is no signature at all, which differs from an empty one, so a
    // cell without other speakers still gets its (empty) menu once.
    if (!mergeSignature_ || *mergeSignature_ != signature) rebuildMergeMenu(others, std::move(signature));
    mergePopUp_->setEnabled(!others.empty() && editable);

    // Cleared first because only a suggestion that came from the voice sets a tooltip below.
    extraLabel_->setToolTip(QString());
    QPalette colours = extraLabel_->palette();
    // A suggestion goes before an automatic match when a row has both, the order in which the
    // sidebar's `reject` picks the person too.
    if (row.suggestion) {
        const QString name = QString::fromStdString(row.suggestion->profileName);
        extraLabel_->setText(QStringLiteral("Maybe ") + name);
        colours.setColor(QPalette::WindowText, palette().color(QPalette::Link));
        if (row.suggestionFromVoice) {
            extraLabel_->setToolTip(QStringLiteral("Sounds like ") + name +
                                    QStringLiteral(", whom you named in this meeting."));
        }
        confirmButton_->setHidden(false);
        rejectButton_->setText(QStringLiteral("Not ") + name);
    } else if (row.automaticProfileID) {
        extraLabel_->setText(QString::fromStdString(speaker.label));
        // Puts the ordinary text colour back, as an earlier suggestion may have left the link
        // colour in this label's palette.
        colours.setColor(QPalette::WindowText, palette().color(QPalette::WindowText));
        confirmButton_->setHidden(true);
        rejectButton_->setText(QStringLiteral("Not ") + QString::fromStdString(speaker.name));
    }
    extraLabel_->setPalette(colours);
    // Without an extra line neither branch above need have run, so texts from an earlier row can
    // remain in these controls. Hiding all three keeps them from showing.
    const bool extra = row.hasExtraLine();
    extraLabel_->setHidden(!extra);
    rejectButton_->setHidden(!extra);
    if (!extra) confirmButton_->setHidden(true);
    confirmButton_->setEnabled(editable);
    rejectButton_->setEnabled(editable);
    // Comes last: the button frames depend on the new titles' size hints and on which controls are
    // hidden.
    layOutControls();
}

// Makes a new menu with one action for each other speaker, holding that speaker's ID as its data,
// and remembers the signature it was built for. The callback is looked up when an item is
// triggered, so it can be assigned after the menu exists.
void SpeakerCellView::rebuildMergeMenu(const std::vector<ProjectedSpeaker>& others, std::vector<std::string> signature) {
    QMenu* previous = mergeMenu_;
    mergeMenu_ = new QMenu(this);
    for (const ProjectedSpeaker& other : others) {
        QAction* item = mergeMenu_->addAction(QString::fromStdString(SpeakerCellTexts::mergeTitle(other)));
        item->setData(QString::fromStdString(other.id));
    }
    connect(mergeMenu_, &QMenu::triggered, this, [this](QAction* item) {
        if (onMergeChosen) onMergeChosen(item);
    });
    mergePopUp_->setMenu(mergeMenu_);
    // Deleted later rather than at once, because this may run inside the old menu's own
    // `triggered` signal. The new menu is already on the button by then.
    if (previous) previous->deleteLater();
    mergeSignature_ = std::move(signature);
}

void SpeakerCellView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOutControls();
}

// Sets fixed positions, with the width as the one outside measure. At width 300 the name field
// spans 20 to 240 and the talk time 244 to 296. The lower bounds (80 for the name, 40 for the cut
// labels) keep sizes positive in a very narrow cell.
void SpeakerCellView::layOutControls() {
    const int width = this->width();
    ordinalLabel_->setGeometry(2, 8, 14, 16);
    talkLabel_->setGeometry(width - 56, 8, 52, 16);
    nameField_->setGeometry(20, 4, std::max(width - 80, 80), 24);
    previewLabels_[0]->setGeometry(22, 32, std::max(width - 26, 40), 15);
    previewLabels_[1]->setGeometry(22, 47, std::max(width - 26, 40), 15);

    playButton_->setGeometry(QRect(QPoint(18, 66), playButton_->sizeHint()));
    int right = playButton_->x() + playButton_->width();
    // `isHidden` tells whether the control itself was hidden. `isVisible` would also be false
    // while the window is not yet shown, and the row would be laid out wrongly.
    if (!selfButton_->isHidden()) {
        selfButton_->setGeometry(QRect(QPoint(right + 4, 66), selfButton_->sizeHint()));
        right = selfButton_->x() + selfButton_->width();
    }
    const int mergeX = right + 4;
    // Takes the room left on the line, held between 90 and 150. At width 300 with the menu
    // starting at 170, that is 300 - 170 - 4 = 126.
    mergePopUp_->setGeometry(mergeX, 66, std::max(std::min(width - mergeX - 4, 150), 90), 22);

    const QSize reject = rejectButton_->sizeHint();
    rejectButton_->setGeometry(QRect(QPoint(width - 4 - reject.width(), 94), reject));
    // The bottom line is placed from the right edge inwards. At width 300 with Not <name> 80 wide
    // and Confirm 60 wide, they start at 216 and 152, and the label gets 152 - 30 = 122, ending 8
    // short of Confirm at 144.
    int leftmost = rejectButton_->isHidden() ? width : rejectButton_->x();
    if (!confirmButton_->isHidden()) {
        const QSize confirm = confirmButton_->sizeHint();
        confirmButton_->setGeometry(QRect(QPoint(rejectButton_->x() - 4 - confirm.width(), 94), confirm));
        leftmost = confirmButton_->x();
    }
    extraLabel_->setGeometry(22, 98, std::max(leftmost - 4 - 26, 40), 16);
}

}  // namespace auren
