/*
 * Builds the modal form for one track, fills it from an existing track or leaves it blank, and on
 * Save turns the fields into a QVariantMap that the caller passes on. Each field has its own empty
 * form: an empty line, a BPM of 0, the year 1900, a duration of 0:00, and the empty key entry.
 * _fill writes a stored track into these forms, and _on_save maps them back to null values.
 * get_result holds a map only after Save accepted the dialog.
 */
#include "ui/setlists/track_dialog.h"

#include "i18n.h"
#include "ui/prompter.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/input_field.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using i18n::_;

namespace ui::setlists {
namespace {

// The lowest year the box allows doubles as "no year": the box shows a dash there and Save stores
// null, so 1900 itself can't be stored as a year.
constexpr int kNoYear = 1900;

/// The trimmed text, or a null value when it is empty.
QVariant text_or_null(const QString& text)
{
    // Text made only of spaces counts as empty: "  " becomes null, and " Rock " is stored as
    // "Rock".
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QVariant() : QVariant(trimmed);
}

} // namespace

const QStringList& kKeys()
{
    // Built once, on the first call. Entry 0 is the empty string, so index 0 stands for no key and
    // saves as null through text_or_null.
    static const QStringList keys{
        QString(),           QStringLiteral("C"),   QStringLiteral("C#/Db"), QStringLiteral("D"),
        QStringLiteral("D#/Eb"), QStringLiteral("E"), QStringLiteral("F"),     QStringLiteral("F#/Gb"),
        QStringLiteral("G"), QStringLiteral("G#/Ab"), QStringLiteral("A"),     QStringLiteral("A#/Bb"),
        QStringLiteral("B"), QStringLiteral("Cm"),  QStringLiteral("C#m"),   QStringLiteral("Dm"),
        QStringLiteral("D#m"), QStringLiteral("Em"), QStringLiteral("Fm"),    QStringLiteral("F#m"),
        QStringLiteral("Gm"), QStringLiteral("G#m"), QStringLiteral("Am"),    QStringLiteral("A#m"),
        QStringLiteral("Bm")};
    return keys;
}

TrackDialog::TrackDialog(const std::optional<models::Track>& track, QWidget* parent) : QDialog(parent)
{
    keep_on_screen(this);
    setWindowTitle(track ? _("trkdlg_title_edit") : _("trkdlg_title_new"));
    setModal(true);
    setFixedWidth(440);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->setSpacing(9);

    _title = new QLineEdit(this);
    _title->setPlaceholderText(_("trkdlg_ph_required"));
    _artist = new QLineEdit(this);
    _genre = new QLineEdit(this);
    _genre->setPlaceholderText(_("trkdlg_ph_genre"));

    _bpm = new NumberField(0, 300, 1, this);
    // The dash appears at the minimum, 0, the value that Save stores as no BPM.
    _bpm->setSpecialValueText(_("common_dash"));
    // A decimal point whatever the language, as every BPM is shown.
    _bpm->setLocale(QLocale::c());

    _key = new ChoiceBox(this);
    _key->addItems(kKeys());

    // The year box starts at its minimum, so a new track shows the dash until a year is chosen.
    _year = new WholeNumberField(kNoYear, 2099, this);
    _year->setValue(kNoYear);
    _year->setSpecialValueText(_("common_dash"));

    _minutes = new WholeNumberField(0, 99, this);
    _minutes->setSuffix(_("trkdlg_suffix_min"));
    // With minutes capped at 99 and seconds at 59, the longest duration that can be entered is
    // 99:59, that is 5999 s.
    _seconds = new WholeNumberField(0, 59, this);
    _seconds->setSuffix(_("trkdlg_suffix_sec"));
    auto* duration = new QHBoxLayout;
    duration->addWidget(_minutes);
    duration->addWidget(new QLabel(QStringLiteral(":"), this));
    duration->addWidget(_seconds);
    duration->addStretch();

    _notes = new PlainTextField(this);
    _notes->setMaximumHeight(60);
    _notes->setTabChangesFocus(true);
    _notes->setPlaceholderText(_("trkdlg_ph_notes"));

    form->addRow(_("trkdlg_lbl_title"), _title);
    form->addRow(_("trkdlg_lbl_artist"), _artist);
    form->addRow(_("trkdlg_lbl_genre"), _genre);
    form->addRow(_("trkdlg_lbl_bpm"), _bpm);
    form->addRow(_("trkdlg_lbl_key"), _key);
    form->addRow(_("trkdlg_lbl_year"), _year);
    form->addRow(_("trkdlg_lbl_duration"), duration);
    form->addRow(_("trkdlg_lbl_notes"), _notes);
    layout->addLayout(form);
    layout->addSpacing(8); // the buttons do not touch the notes box

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    _cancel = new QPushButton(_("common_cancel"), this);
    _save = new QPushButton(QStringLiteral("💾  ") + _("common_save"), this);
    _save->setDefault(true);
    buttons->addWidget(_cancel);
    buttons->addWidget(_save);
    layout->addLayout(buttons);

    // Filled only after every widget exists, and before the Save connection is made.
    if (track)
        _fill(*track);

    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_save, &QPushButton::clicked, this, [this] { guarded(this, [this] { _on_save(); }); });
    // The title is the one required field, so it gets the focus first.
    _title->setFocus(Qt::OtherFocusReason);
}

void TrackDialog::_fill(const models::Track& track)
{
    _title->setText(track.title);
    _artist->setText(track.artist.value_or(QString()));
    _genre->setText(track.genre.value_or(QString()));
    // A stored 0 or a missing tempo leaves the box at 0, showing the dash.
    if (track.bpm && *track.bpm != 0.0)
        _bpm->setValue(*track.bpm);
    // A stored key outside the list (a Camelot "11A", say) is offered as an entry of its own, so
    // an edit of another field never drops it.
    if (track.key && !track.key->isEmpty()) {
        // A listed key such as "Am" is selected in place. A key not in the list is appended after
        // the 25 list entries, at index 25, and selected there.
        int index = kKeys().indexOf(*track.key);
        if (index < 0) {
            _key->addItem(*track.key);
            index = _key->count() - 1;
        }
        _key->setCurrentIndex(index);
    }
    if (track.year)
        _year->setValue(int(*track.year));
    if (track.duration_sec && *track.duration_sec != 0) {
        // For example, 245 s gives 4 min and 5 s. A duration of 0 leaves both boxes at 0.
        _minutes->setValue(int(*track.duration_sec / 60));
        _seconds->setValue(int(*track.duration_sec % 60));
    }
    // A missing note clears the box, as for artist and genre.
    _notes->setPlainText(track.notes.value_or(QString()));
}

void TrackDialog::_on_save()
{
    // A BPM, year or duration typed but not readable (or beyond the range) is never stored as
    // another one.
    if (!take_typed_values(this))
        return;
    const QString title = _title->text().trimmed();
    // An empty title blocks Save without a message; only the focus moves to the field.
    if (title.isEmpty()) {
        _title->setFocus();
        return;
    }
    QVariantMap map;
    map[QStringLiteral("title")] = title;
    map[QStringLiteral("artist")] = text_or_null(_artist->text());
    map[QStringLiteral("genre")] = text_or_null(_genre->text());
    // The box already holds one decimal; 0 is "no BPM".
    const double bpm = _bpm->value();
    // A tempo of 0.0 stores null; any other value is stored as shown, for example 128.5.
    map[QStringLiteral("bpm")] = bpm == 0.0 ? QVariant() : QVariant(bpm);
    map[QStringLiteral("key")] = text_or_null(_key->currentText());
    // The year is widened to qint64 in the map, like the duration.
    map[QStringLiteral("year")] = _year->value() == kNoYear ? QVariant() : QVariant(qint64(_year->value()));
    // For example, 3 min 30 s gives 210. A duration of 0:00 is stored as null.
    const qint64 seconds = qint64(_minutes->value()) * 60 + _seconds->value();
    map[QStringLiteral("duration_sec")] = seconds == 0 ? QVariant() : QVariant(seconds);
    map[QStringLiteral("notes")] = text_or_null(_notes->toPlainText());
    // Set only here, so a cancelled dialog leaves get_result empty.
    _result = map;
    accept();
}

} // namespace ui::setlists
