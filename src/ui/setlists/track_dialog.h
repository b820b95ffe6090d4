#pragma once

// The modal dialog that creates or edits one track of the track database.

#include "database/models.h"
#include "ui/widgets/choice_box.h"
#include "ui/widgets/number_field.h"

#include <QDialog>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace ui::setlists {

/// The entries of the key drop-down: the empty entry (no key), the major keys (a black key by
/// both its names), then the minor keys (by the sharp name). The entry's text is what is stored.
const QStringList& kKeys();

class TrackDialog : public QDialog {
    Q_OBJECT
public:
    explicit TrackDialog(const std::optional<models::Track>& track = std::nullopt, QWidget* parent = nullptr);

    /// The field map after Save: every key present, an emptied field as a null value (so an
    /// update clears it). Empty before Save.
    QVariantMap get_result() const { return _result; }

    QLineEdit* title_field() const { return _title; }
    QLineEdit* artist_field() const { return _artist; }
    QLineEdit* genre_field() const { return _genre; }
    NumberField* bpm_box() const { return _bpm; }
    ChoiceBox* key_box() const { return _key; }
    WholeNumberField* year_box() const { return _year; }
    WholeNumberField* minutes_box() const { return _minutes; }
    WholeNumberField* seconds_box() const { return _seconds; }
    QPlainTextEdit* notes_box() const { return _notes; }
    QPushButton* save_button() const { return _save; }
    QPushButton* cancel_button() const { return _cancel; }

private:
    void _fill(const models::Track& track);
    void _on_save();

    QLineEdit* _title;
    QLineEdit* _artist;
    QLineEdit* _genre;
    NumberField* _bpm;
    ChoiceBox* _key;
    WholeNumberField* _year;
    WholeNumberField* _minutes;
    WholeNumberField* _seconds;
    QPlainTextEdit* _notes;
    QPushButton* _save;
    QPushButton* _cancel;
    QVariantMap _result;
};

} // namespace ui::setlists
