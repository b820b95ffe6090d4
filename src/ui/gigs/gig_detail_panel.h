#pragma once

// The right half of the gigs view's list tab: one gig with its header, the status stepper, the
// next-action bar with its history, four information tiles and the tabs notes, reminders, tech
// rider, equipment and media. Every change other tabs must see is reported by gig_updated().

#include "database/models.h"
#include "ui/gigs/gig_checklists.h"
#include "ui/widgets/choice_box.h"
#include "ui/widgets/number_field.h"

#include <QDialog>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <map>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QTabWidget;
class QVBoxLayout;

namespace ui {
class InfoTile;
class InlineNextActionHistory;
class NextActionBar;
class NotesEdit;
} // namespace ui

namespace ui::gigs {

/// Great-circle distance in km between two points given in degrees (R = 6371 km).
double _haversine_km(double lat1, double lon1, double lat2, double lon2);

/// The booking pipeline plus cancelled, one checkable button per status.
class StatusStepper : public QWidget {
    Q_OBJECT
public:
    explicit StatusStepper(QWidget* parent = nullptr);
    /// Shows `status` (ticks its button, restyles the steps) without emitting anything.
    void set_status(models::GigStatus status);
    std::optional<models::GigStatus> status() const { return _status; }
    QPushButton* button(models::GigStatus status) const { return _buttons.at(status); }

Q_SIGNALS:
    void status_changed(models::GigStatus status);

private:
    std::optional<models::GigStatus> _status;
    std::map<models::GigStatus, QPushButton*> _buttons;
};

/// Adds a reminder: type, days before the gig, message.
class ReminderDialog : public QDialog {
    Q_OBJECT
public:
    explicit ReminderDialog(QWidget* parent = nullptr);
    /// reminder_type, days_before, message (trimmed, possibly empty).
    QVariantMap get_data() const;

    ChoiceBox* type_box() const { return _type; }
    WholeNumberField* days_field() const { return _days; }
    QLineEdit* message_field() const { return _message; }

private:
    ChoiceBox* _type;
    WholeNumberField* _days;
    QLineEdit* _message;
};

class GigDetailPanel : public QWidget {
    Q_OBJECT
public:
    explicit GigDetailPanel(qint64 profile_id, QWidget* parent = nullptr);

    /// Shows the gig, or the empty page when it is missing (the id is remembered either way).
    void load_gig(qint64 gig_id);
    /// Forgets the gig and shows the empty page.
    void clear();
    std::optional<qint64> gig_id() const { return _gig_id; }
    bool showing_content() const;

    // The parts, for the view and for tests.
    QLabel* title_label() const { return _title; }
    QLabel* date_label() const { return _date; }
    QLabel* organizer_label() const { return _organizer; }
    QPushButton* edit_button() const { return _edit_btn; }
    QPushButton* maps_button() const { return _maps_btn; }
    QPushButton* delete_button() const { return _delete_btn; }
    StatusStepper* stepper() const { return _stepper; }
    NextActionBar* next_action_bar() const { return _next_action; }
    InlineNextActionHistory* history() const { return _history; }
    InfoTile* location_tile() const { return _tile_location; }
    InfoTile* fee_tile() const { return _tile_fee; }
    InfoTile* times_tile() const { return _tile_times; }
    InfoTile* travel_tile() const { return _tile_travel; }
    QTabWidget* tabs() const { return _tabs; }
    NotesEdit* notes_field() const { return _notes; }
    QPushButton* add_reminder_button() const { return _add_reminder; }
    QWidget* reminder_list() const { return _reminder_host; }
    ChecklistTab* tech_rider() const { return _tech; }
    ChecklistTab* equipment() const { return _equipment; }
    MediaTab* media() const { return _media; }

Q_SIGNALS:
    void gig_updated();

private:
    QWidget* _build_content();
    QWidget* _build_header(QWidget* parent);
    void _show(const models::Gig& gig);
    void _rebuild_reminders();
    void _on_status(models::GigStatus status);
    void _on_save_action(const QString& text, std::optional<QDate> date);
    void _on_done();
    void _on_edit();
    void _on_delete();
    void _on_maps();
    void _on_add_reminder();
    void _save_notes();

    qint64 _profile_id;
    std::optional<qint64> _gig_id;
    /// The gig whose notes the notes field holds; the focus-out save writes to it alone.
    std::optional<qint64> _notes_owner;
    QStackedLayout* _pages;
    QWidget* _empty;
    QWidget* _content;
    QLabel* _title;
    QLabel* _date;
    QLabel* _organizer;
    QPushButton* _edit_btn;
    QPushButton* _maps_btn;
    QPushButton* _delete_btn;
    StatusStepper* _stepper;
    NextActionBar* _next_action;
    InlineNextActionHistory* _history;
    InfoTile* _tile_location;
    InfoTile* _tile_fee;
    InfoTile* _tile_times;
    InfoTile* _tile_travel;
    QTabWidget* _tabs;
    NotesEdit* _notes;
    QPushButton* _add_reminder;
    QWidget* _reminder_host;
    QVBoxLayout* _reminder_rows;
    ChecklistTab* _tech;
    ChecklistTab* _equipment;
    MediaTab* _media;
};

} // namespace ui::gigs
