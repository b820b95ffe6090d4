#pragma once

// The form in which a gig is created or edited, and the gig category vocabulary the gig list
// and the exports tab share. The dialog writes nothing: its caller reads get_data() after an
// accepted run and hands the map to the gig rules.

#include "database/models.h"
#include "ui/widgets/choice_box.h"
#include "ui/widgets/date_field.h"
#include "ui/widgets/editable_choice_box.h"
#include "ui/widgets/number_field.h"
#include "ui/widgets/time_field.h"

#include <QDate>
#include <QDialog>
#include <QString>
#include <QTime>
#include <QVariantMap>

#include <optional>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace ui::gigs {

/// The empty entry followed by the ten canonical categories (German words, stored whatever the
/// interface language).
const std::vector<QString>& GIG_CATEGORIES();

/// The translated label of a canonical category; any other text unchanged; empty for empty.
QString category_label(const QString& cat);

/// The canonical value whose label or value equals `label` exactly; any other text unchanged.
QString canonical_category(const QString& label);

/// A time field (HH:mm) behind an on/off box; the editor is disabled while the box is unticked.
class OptionalTimeField : public QWidget {
    Q_OBJECT
public:
    explicit OptionalTimeField(std::optional<QTime> preset = std::nullopt, QWidget* parent = nullptr);
    /// A time ticks the box and shows it; no time unticks the box and keeps the editor's time.
    void set_time(std::optional<QTime> time);
    /// Hour and minute when ticked, else no value.
    std::optional<QTime> get_time() const;

    QCheckBox* box() const { return _box; }
    TimeField* editor() const { return _edit; }

private:
    QCheckBox* _box;
    TimeField* _edit;
};

class GigDialog : public QDialog {
    Q_OBJECT
public:
    GigDialog(qint64 profile_id, const std::optional<models::Gig>& gig = std::nullopt,
              std::optional<QDate> preselect_date = std::nullopt,
              std::optional<models::GigStatus> preselect_status = std::nullopt, QWidget* parent = nullptr);

    /// The 21 gig fields and "_recurrence" (a map of interval_type, interval_value, end_date, or
    /// no value when the recurring box is unticked). Empty fields are passed as no value.
    QVariantMap get_data() const;

    // The form, for tests and the caller.
    QLineEdit* title_field() const { return _title; }
    EditableChoiceBox* organizer_box() const { return _organizer; }
    ChoiceBox* status_box() const { return _status; }
    EditableChoiceBox* category_box() const { return _category; }
    DateField* date_field() const { return _date; }
    OptionalTimeField* start_field() const { return _start; }
    OptionalTimeField* end_field() const { return _end; }
    OptionalTimeField* soundcheck_field() const { return _soundcheck; }
    QLineEdit* venue_field() const { return _loc_name; }
    QLineEdit* address_field() const { return _loc_address; }
    QLineEdit* city_field() const { return _loc_city; }
    ChoiceBox* currency_box() const { return _currency; }
    NumberField* fee_field() const { return _fee; }
    ChoiceBox* tax_box() const { return _tax; }
    NumberField* gross_field() const { return _gross; }
    NumberField* km_field() const { return _km; }
    NumberField* rate_field() const { return _rate; }
    QLabel* travel_total() const { return _travel_total; }
    QPushButton* coords_toggle() const { return _coords_toggle; }
    QWidget* coords_row() const { return _coords_row; }
    QLineEdit* lat_field() const { return _lat; }
    QLineEdit* lon_field() const { return _lon; }
    QCheckBox* recurring_box() const { return _recurring; }
    QWidget* recurrence_block() const { return _rec_block; }
    ChoiceBox* rhythm_box() const { return _rhythm; }
    WholeNumberField* interval_field() const { return _interval; }
    DateField* end_on_field() const { return _rec_end; }
    QPlainTextEdit* notes_field() const { return _notes; }
    QPushButton* save_button() const { return _save; }

private:
    void _build();
    void _fill(const models::Gig& gig);
    void _update_gross();
    void _update_travel();
    void _set_coords_open(bool open);
    void _on_save();
    double _tax_rate() const;

    qint64 _profile_id;
    bool _editing = false;
    QLineEdit* _title;
    EditableChoiceBox* _organizer;
    ChoiceBox* _status;
    EditableChoiceBox* _category;
    DateField* _date;
    OptionalTimeField* _start;
    OptionalTimeField* _end;
    OptionalTimeField* _soundcheck;
    QLineEdit* _loc_name;
    QLineEdit* _loc_address;
    QLineEdit* _loc_city;
    ChoiceBox* _currency;
    NumberField* _fee;
    ChoiceBox* _tax;
    NumberField* _gross;
    NumberField* _km;
    NumberField* _rate;
    QLabel* _travel_total;
    QPushButton* _coords_toggle;
    QWidget* _coords_row;
    QLineEdit* _lat;
    QLineEdit* _lon;
    QCheckBox* _recurring;
    QWidget* _rec_block;
    ChoiceBox* _rhythm;
    WholeNumberField* _interval;
    DateField* _rec_end;
    QPlainTextEdit* _notes;
    QPushButton* _save;
};

} // namespace ui::gigs
