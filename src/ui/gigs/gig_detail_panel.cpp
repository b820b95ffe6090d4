/*
 * Shows one gig on two stacked pages, an empty hint and a content page with a header, a status
 * stepper, a next-action bar and its history, four info tiles and tabs for notes, reminders, the
 * two checklists and media. load_gig() reads the gig through gig_controller and _show() fills
 * every part, including handing the gig id to the three tab widgets. Each user action runs inside
 * guarded(this, …), writes through gig_controller and then emits gig_updated. Notes are written on
 * focus loss to the gig recorded in _notes_owner, which _show() sets and clear() and load_gig()
 * reset, so typed text never lands on another gig.
 */
#include "ui/gigs/gig_detail_panel.h"

#include "controllers/gig_controller.h"
#include "controllers/settings_controller.h"
#include "formatting.h"
#include "i18n.h"
#include "ui/gigs/gig_dialog.h"
#include "ui/prompter.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/next_action_history.h"
#include "ui/widgets/input_field.h"
#include "ui/widgets/next_action_bar.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

using i18n::_;
using models::GigStatus;

namespace ui::gigs {
namespace {

// Pairs a stored reminder type string with its icon and the i18n key of its label.
struct ReminderType {
    const char* type;
    const char* icon;
    const char* key;
};

// The order here is the order of the choices in ReminderDialog; reminder_look() searches the same
// table to draw stored reminders.
const ReminderType REMINDER_TYPES[] = {
    {"soundcheck", "🔊", "gig_rem_soundcheck"},
    {"contract", "📄", "gig_rem_contract"},
    {"payment", "💰", "gig_rem_payment"},
    {"general", "🔔", "gig_rem_general"},
};

/// Icon and label of a stored reminder type; a type outside the table shows 🔔 and its text.
std::pair<QString, QString> reminder_look(const QString& type)
{
    // Linear search over the four entries; the stored type must match exactly, case included.
    for (const ReminderType& t : REMINDER_TYPES)
        if (type == QLatin1String(t.type))
            return {QString::fromUtf8(t.icon), _(t.key)};
    // An unknown type still gets a row: the generic bell icon and the raw stored type as label.
    return {QStringLiteral("🔔"), type};
}

// The object name scopes the stylesheet selector to this one button; `colors` is spliced in before
// the shared border and padding rules, so an empty string leaves background and colour to the
// theme. The text goes through escape_ampersands() before it becomes the label.
QPushButton* header_button(const QString& text, const QString& name, const QString& colors, QWidget* parent)
{
    auto* button = new QPushButton(escape_ampersands(text), parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton#%1 { %2 border:none; border-radius:4px; padding:4px 10px; }")
                              .arg(name, colors));
    return button;
}

// Grey is the fallback for a status that has no entry in STATUS_META.
QString status_color(GigStatus status)
{
    const auto& meta = gig_controller::STATUS_META();
    const auto it = meta.find(status);
    return it == meta.end() ? QStringLiteral("#9e9e9e") : it->second.color;
}

} // namespace

// Great-circle distance in km on a sphere of radius 6371 km. The min(1.0, …) clamp keeps rounding
// from pushing `a` above 1, where asin would return NaN. Example: two points one degree of
// latitude apart on one meridian give dphi = 0.017453, a = sin²(0.0087266) ≈ 7.615e-5, sqrt ≈
// 0.0087266, distance ≈ 6371·2·0.0087266 ≈ 111.2 km.
double _haversine_km(double lat1, double lon1, double lat2, double lon2)
{
    constexpr double R = 6371.0;
    const double to_rad = std::numbers::pi / 180.0;
    const double phi1 = lat1 * to_rad, phi2 = lat2 * to_rad;
    const double dphi = (lat2 - lat1) * to_rad, dlambda = (lon2 - lon1) * to_rad;
    const double a = std::min(1.0, std::pow(std::sin(dphi / 2), 2) +
                                       std::cos(phi1) * std::cos(phi2) * std::pow(std::sin(dlambda / 2), 2));
    return R * 2 * std::asin(std::sqrt(a));
}

// --- StatusStepper -----------------------------------------------------------------------------

StatusStepper::StatusStepper(QWidget* parent) : QWidget(parent)
{
    // Builds one checkable button per pipeline status with an arrow label between neighbours, then
    // a separate red cancel button; _buttons maps every status, cancel included, to its button.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    const auto& pipeline = gig_controller::STATUS_PIPELINE();
    // Arrows go only before the second and later buttons, so n steps get n−1 arrows.
    for (std::size_t i = 0; i < pipeline.size(); ++i) {
        if (i > 0) {
            auto* arrow = new QLabel(QStringLiteral("→"), this);
            arrow->setStyleSheet(QStringLiteral("color:#bbb; font-size:12px; background:transparent;"));
            row->addWidget(arrow);
        }
        auto* button = new QPushButton(gig_controller::STATUS_META().at(pipeline[i]).label, this);
        button->setObjectName(QStringLiteral("StepButton"));
        button->setCheckable(true);
        button->setFixedHeight(28);
        button->setCursor(Qt::PointingHandCursor);
        row->addWidget(button);
        _buttons[pipeline[i]] = button;
    }
    row->addSpacing(8);
    auto* cancel = new QPushButton(QStringLiteral("✕ ") + _("gig_cancelled"), this);
    cancel->setObjectName(QStringLiteral("StepCancel"));
    cancel->setCheckable(true);
    cancel->setFixedHeight(28);
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setStyleSheet(QStringLiteral("QPushButton { background:#c62828; color:white; border-radius:4px; padding:0 8px; }"
                                         "QPushButton:checked { background:#b71c1c; font-weight:bold; }"));
    row->addWidget(cancel);
    // Cancel sits in the same map, so set_status() checks and unchecks it like the steps, but it
    // is outside the pipeline loop there and keeps the red sheet set here.
    _buttons[GigStatus::CANCELLED] = cancel;
    row->addStretch();
    // Each lambda captures its own status by value, so every button reports the status it stands
    // for.
    for (const auto& [status, button] : _buttons)
        connect(button, &QPushButton::clicked, this, [this, s = status] {
            // A checkable button unticks itself on a second click; the shown state is the stored
            // status, set again by the receiver.
            if (_status)
                set_status(*_status);
            Q_EMIT status_changed(s);
        });
    // Until set_status() runs, every pipeline step gets the neutral grey look; cancel is skipped
    // to keep its own sheet.
    for (const auto& [status, button] : _buttons)
        if (status != GigStatus::CANCELLED)
            button->setStyleSheet(QStringLiteral("QPushButton { background:rgba(140,150,175,0.20); color:#9aa0b4;"
                                                 " border:none; border-radius:4px; padding:0 8px; }"));
}

// Records the status, ticks only its button and restyles the pipeline: steps before the current
// one get the "passed" blue, the current one its status colour, the rest grey with a hover effect.
void StatusStepper::set_status(GigStatus status)
{
    _status = status;
    for (const auto& [s, button] : _buttons) {
        // Blocks the button's signals so the programmatic setChecked does not notify listeners.
        const QSignalBlocker block(button);
        button->setChecked(s == status);
    }
    const auto& pipeline = gig_controller::STATUS_PIPELINE();
    // For CANCELLED, or any status not in the pipeline, `current` is end(), so no step counts as
    // passed and every step except a matching one shows grey.
    const auto current = std::find(pipeline.begin(), pipeline.end(), status);
    for (auto it = pipeline.begin(); it != pipeline.end(); ++it) {
        QString style;
        if (*it == status)
            style = QStringLiteral("QPushButton { background:%1; color:white; font-weight:bold; border:none;"
                                   " border-radius:4px; padding:0 8px; }")
                        .arg(status_color(status));
        else if (current != pipeline.end() && it < current)
            style = QStringLiteral("QPushButton { background:rgba(90,107,192,0.55); color:white; border:none;"
                                   " border-radius:4px; padding:0 8px; }");
        else
            style = QStringLiteral("QPushButton { background:rgba(140,150,175,0.20); color:#9aa0b4; border:none;"
                                   " border-radius:4px; padding:0 8px; }"
                                   "QPushButton:hover { background:rgba(90,107,192,0.30); color:#7986cb; }");
        // Only pipeline buttons are restyled here; the cancel button's sheet never changes after
        // construction.
        _buttons.at(*it)->setStyleSheet(style);
    }
}

// --- ReminderDialog ----------------------------------------------------------------------------

ReminderDialog::ReminderDialog(QWidget* parent) : QDialog(parent)
{
    keep_on_screen(this);
    setWindowTitle(_("gig_reminder_add"));
    setMinimumWidth(360);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    _type = new ChoiceBox(this);
    // Each item shows icon and translated label; its item data is the plain type string that
    // get_data() returns as reminder_type.
    for (const ReminderType& t : REMINDER_TYPES)
        _type->addItem(QString::fromUtf8(t.icon) + QLatin1Char(' ') + _(t.key), QString::fromLatin1(t.type));
    form->addRow(_("gig_type"), _type);
    // The day count is limited to 1..365 and starts at 7.
    _days = new WholeNumberField(1, 365, this);
    _days->setValue(7);
    _days->setSuffix(_("gig_days_before_suffix"));
    form->addRow(_("gig_when"), _days);
    _message = new QLineEdit(this);
    _message->setPlaceholderText(_("gig_rem_msg_ph"));
    form->addRow(_("gig_message"), _message);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    // A number of days typed but not readable (or beyond the range) adds no reminder.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (take_typed_values(this))
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    _type->setFocus(Qt::OtherFocusReason);
}

// Returns the three values under the keys _on_add_reminder() reads; the message is trimmed, so a
// message of blanks alone becomes empty.
QVariantMap ReminderDialog::get_data() const
{
    return {{QStringLiteral("reminder_type"), _type->currentData()},
            {QStringLiteral("days_before"), _days->value()},
            {QStringLiteral("message"), _message->text().trimmed()}};
}

// --- GigDetailPanel ----------------------------------------------------------------------------

GigDetailPanel::GigDetailPanel(qint64 profile_id, QWidget* parent) : QWidget(parent), _profile_id(profile_id)
{
    // Page order: the empty hint and the content widget share a stacked layout, and the panel
    // starts on the hint until a gig is loaded.
    _pages = new QStackedLayout(this);
    _empty = new QLabel(_("gig_empty_hint"), this);
    auto* empty = static_cast<QLabel*>(_empty);
    empty->setObjectName(QStringLiteral("EmptyHint"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setStyleSheet(QStringLiteral("color:#aaa; font-size:14px;"));
    // _build_content() creates every child widget that _show() and the slots use, so it must run
    // here before any load_gig().
    _content = _build_content();
    _pages->addWidget(_empty);
    _pages->addWidget(_content);
    _pages->setCurrentWidget(_empty);
}

// True only while a gig is displayed; clear(), a failed load and deletion all switch back to the
// hint.
bool GigDetailPanel::showing_content() const { return _pages->currentWidget() == _content; }

// Builds the dark header: title, date and organizer stacked on the left, edit, maps and delete
// buttons stacked on the right.
QWidget* GigDetailPanel::_build_header(QWidget* parent)
{
    auto* header = new QFrame(parent);
    header->setObjectName(QStringLiteral("DetailHeader"));
    header->setStyleSheet(QStringLiteral("QFrame#DetailHeader { background:#1a237e; border:none; border-radius:0; }"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    _title = new QLabel(header);
    _title->setObjectName(QStringLiteral("GigTitle"));
    // Plain text format keeps a user-typed title from being read as rich text markup.
    _title->setTextFormat(Qt::PlainText);
    _title->setWordWrap(true);
    _title->setStyleSheet(QStringLiteral("font-size:14pt; font-weight:bold; color:white; background:transparent;"));
    _date = new QLabel(header);
    _date->setTextFormat(Qt::PlainText);
    _date->setStyleSheet(QStringLiteral("color:#c5cae9; font-size:12px; background:transparent;"));
    _organizer = new QLabel(header);
    _organizer->setTextFormat(Qt::PlainText);
    _organizer->setStyleSheet(QStringLiteral("color:#9fa8da; font-size:11px; background:transparent;"));
    left->addWidget(_title);
    left->addWidget(_date);
    left->addWidget(_organizer);
    row->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    right->setSpacing(5);
    _edit_btn = header_button(QStringLiteral("✏ ") + _("common_edit"), QStringLiteral("GigEdit"),
                              QStringLiteral("background:white; color:#1a237e;"), header);
    _maps_btn = header_button(QStringLiteral("🗺 ") + _("gig_open_maps"), QStringLiteral("GigMaps"),
                              QString(), header); // pale green from the theme, which has a dark counterpart
    _delete_btn = header_button(QStringLiteral("🗑 ") + _("common_delete"), QStringLiteral("GigDelete"),
                                QStringLiteral("background:#c62828; color:white;"), header);
    right->addWidget(_edit_btn);
    right->addWidget(_maps_btn);
    right->addWidget(_delete_btn);
    right->addStretch();
    row->addLayout(right);
    // Every header button runs its handler inside guarded(), like the other actions of the panel.
    connect(_edit_btn, &QPushButton::clicked, this, [this] { guarded(this, [this] { _on_edit(); }); });
    connect(_maps_btn, &QPushButton::clicked, this, [this] { guarded(this, [this] { _on_maps(); }); });
    connect(_delete_btn, &QPushButton::clicked, this, [this] { guarded(this, [this] { _on_delete(); }); });
    return header;
}

// Assembles the content page top to bottom; header, stepper, next-action bar and history stay
// fixed, while tiles and tabs sit in a scroll area below them.
QWidget* GigDetailPanel::_build_content()
{
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_build_header(content));

    auto* stepper_wrap = new QFrame(content);
    stepper_wrap->setObjectName(QStringLiteral("StepperWrap"));
    auto* stepper_row = new QHBoxLayout(stepper_wrap);
    stepper_row->setContentsMargins(12, 6, 12, 6);
    _stepper = new StatusStepper(stepper_wrap);
    stepper_row->addWidget(_stepper);
    layout->addWidget(stepper_wrap);

    // NextActionBar receives its five captions: heading, placeholder, due label, save and done.
    _next_action = new NextActionBar({_("gig_next_action"), _("gig_na_ph"), _("gig_due_on"), _("common_save"), _("gig_done")},
                                     content);
    layout->addWidget(_next_action);
    // The history widget is told its entity kind is "gig"; _show() later passes the gig id.
    _history = new InlineNextActionHistory(QStringLiteral("gig"), content);
    auto* history_wrap = new QHBoxLayout;
    history_wrap->setContentsMargins(14, 0, 14, 0);
    history_wrap->addWidget(_history);
    layout->addLayout(history_wrap);

    auto* scroll = new QScrollArea(content);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* body = new QWidget(scroll);
    auto* body_layout = new QVBoxLayout(body);
    body_layout->setContentsMargins(16, 12, 16, 8);
    body_layout->setSpacing(8);
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(10);
    _tile_location = new InfoTile(QStringLiteral("📍"), _("gig_tile_location"), body);
    _tile_fee = new InfoTile(QStringLiteral("💰"), _("gig_tile_fee"), body);
    _tile_times = new InfoTile(QStringLiteral("🕐"), _("gig_tile_times"), body);
    _tile_travel = new InfoTile(QStringLiteral("🚗"), _("gig_tile_travel"), body);
    // All four tiles get the same value style and equal stretch, so they share the row width
    // evenly.
    for (InfoTile* tile : {_tile_location, _tile_fee, _tile_times, _tile_travel}) {
        tile->set_value_style(11, true);
        tiles->addWidget(tile, 1);
    }
    body_layout->addLayout(tiles);
    auto* line = divider_line(QStringLiteral("DetailDivider"), Qt::Horizontal, body);
    body_layout->addWidget(line);

    _tabs = new QTabWidget(body);
    _tabs->setObjectName(QStringLiteral("GigDetailTabs"));
    _tabs->setStyleSheet(QStringLiteral("QTabWidget#GigDetailTabs::pane { border:none; }"));
    _notes = new NotesEdit(_tabs);
    _notes->setObjectName(QStringLiteral("GigNotes"));
    _notes->setPlaceholderText(_("gig_notes_ph"));
    _tabs->addTab(_notes, QStringLiteral("📝 ") + _("gig_tab_notes"));

    auto* reminders = new QWidget(_tabs);
    auto* rem_layout = new QVBoxLayout(reminders);
    rem_layout->setContentsMargins(0, 8, 0, 0);
    _add_reminder = new QPushButton(QStringLiteral("＋ ") + _("gig_reminder"), reminders);
    _add_reminder->setObjectName(QStringLiteral("ReminderAdd"));
    _add_reminder->setMaximumWidth(180);
    _add_reminder->setCursor(Qt::PointingHandCursor);
    rem_layout->addWidget(_add_reminder, 0, Qt::AlignLeft);
    _reminder_host = new QWidget(reminders);
    _reminder_rows = new QVBoxLayout(_reminder_host);
    _reminder_rows->setContentsMargins(0, 4, 0, 0);
    _reminder_rows->setSpacing(4);
    rem_layout->addWidget(_reminder_host);
    rem_layout->addStretch();
    _tabs->addTab(reminders, QStringLiteral("🔔 ") + _("gig_tab_reminders"));

    // The rider types "tech" and "equipment" are the same strings that read_checklist() expects.
    _tech = new ChecklistTab(QStringLiteral("tech"), _tabs);
    _tabs->addTab(_tech, QStringLiteral("🎛 ") + _("gig_tech_rider"));
    _equipment = new ChecklistTab(QStringLiteral("equipment"), _tabs);
    _tabs->addTab(_equipment, QStringLiteral("🎒 ") + _("gig_tab_equipment"));
    _media = new MediaTab(_tabs);
    _tabs->addTab(_media, QStringLiteral("📸 ") + _("gig_tab_media"));
    body_layout->addWidget(_tabs, 1);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);

    // The inner lambdas capture by reference, which holds because guarded() is called
    // synchronously inside the slot while the arguments are still alive.
    connect(_stepper, &StatusStepper::status_changed, this,
            [this](GigStatus s) { guarded(this, [&] { _on_status(s); }); });
    connect(_next_action, &NextActionBar::save_requested, this,
            [this](const QString& text, std::optional<QDate> date) { guarded(this, [&] { _on_save_action(text, date); }); });
    connect(_next_action, &NextActionBar::done_requested, this, [this] { guarded(this, [this] { _on_done(); }); });
    // Notes are written only when the field loses focus, not on each keystroke.
    connect(_notes, &NotesEdit::focusLost, this, [this] { guarded(this, [this] { _save_notes(); }); });
    connect(_add_reminder, &QPushButton::clicked, this, [this] { guarded(this, [this] { _on_add_reminder(); }); });
    return content;
}

// Resetting _notes_owner means a later focus loss of the notes field writes nothing.
void GigDetailPanel::clear()
{
    _gig_id.reset();
    _notes_owner.reset();
    _pages->setCurrentWidget(_empty);
}

void GigDetailPanel::load_gig(qint64 gig_id)
{
    // Notes typed into the field belong to the gig they were typed for, even when another gig
    // is loaded while the field still has the focus.
    if (_notes->hasFocus())
        _save_notes();
    _gig_id = gig_id;
    // The owner is reset before the lookup, so a gig that no longer exists leaves no owner for
    // pending notes; _show() sets it again on success.
    _notes_owner.reset();
    const auto gig = gig_controller::get_gig(gig_id);
    // A missing gig shows the empty hint while _gig_id keeps the requested id; the handlers
    // re-read the gig before acting on it.
    if (!gig) {
        _pages->setCurrentWidget(_empty);
        return;
    }
    _pages->setCurrentWidget(_content);
    _show(*gig);
}

// Fills header, stepper, next action, history, tiles, notes and tabs from one Gig record.
void GigDetailPanel::_show(const models::Gig& gig)
{
    const QString dash = _("common_dash");
    _title->setText(gig.title);
    _date->setText(gig.date.isValid() ? i18n::format_date_long(gig.date) : dash);
    const auto& contact = gig.contact.get();
    _organizer->setText(contact ? _("gig_organizer", {{"name", contact->name}}) : QString());
    _organizer->setVisible(contact.has_value());
    _stepper->set_status(gig.status);
    _next_action->set_action(gig.next_action.value_or(QString()), gig.next_action_date);
    _history->set_entity(gig.id);

    // The location tile lists name and city on separate lines; the address is left out here but
    // used by the maps query.
    QStringList venue;
    for (const auto& part : {gig.location_name, gig.location_city})
        if (part && !part->isEmpty())
            venue << *part;
    QString location = venue.join(QLatin1Char('\n'));
    // A missing fee and a fee of zero both show the dash.
    const double fee = gig.fee_gross.value_or(0.0);
    _tile_fee->set_value(fee != 0.0 ? formatting::fmt_money(fee, 2) : dash);
    QStringList times;
    if (gig.soundcheck_time)
        times << _("gig_time_sound", {{"t", gig.soundcheck_time->toString(QStringLiteral("HH:mm"))}});
    if (gig.start_time)
        times << _("gig_time_start", {{"t", gig.start_time->toString(QStringLiteral("HH:mm"))}});
    if (gig.end_time)
        times << _("gig_time_end", {{"t", gig.end_time->toString(QStringLiteral("HH:mm"))}});
    _tile_times->set_value(times.isEmpty() ? dash : times.join(QLatin1Char('\n')));
    const double km = gig.travel_km.value_or(0.0);
    if (km != 0.0) {
        // A missing or zero travel rate falls back to 0.30 per km. Example: 120 km with no rate
        // shows 120 km and 36.00.
        const double rate = gig.travel_rate.value_or(0.0) == 0.0 ? 0.30 : *gig.travel_rate;
        _tile_travel->set_value(_("gig_km_cost", {{"km", QString::number(round_half_even(km))},
                                                  {"eur", point_decimal(km * rate, 2)}}));
    } else {
        _tile_travel->set_value(dash);
    }
    {
        // Signals are blocked while the stored notes are loaded into the field.
        const QSignalBlocker block(_notes);
        _notes->setPlainText(gig.notes.value_or(QString()));
    }
    // The owner is set only after the field holds this gig's notes, pairing the text with the gig
    // it belongs to.
    _notes_owner = gig.id;
    const auto set = [](const std::optional<QString>& v) { return v && !v->isEmpty(); };
    // The maps button shows when any of the three fields _on_maps() puts in its query is
    // non-empty.
    _maps_btn->setVisible(set(gig.location_name) || set(gig.location_address) || set(gig.location_city));

    // Zero counts as unset, so a coordinate of exactly 0 on either axis, for the venue or the
    // home, suppresses the distance.
    const auto nonzero = [](const std::optional<double>& v) { return v && *v != 0.0; };
    bool distance_shown = false;
    if (nonzero(gig.location_lat) && nonzero(gig.location_lon)) {
        const auto profile = settings_controller::get_profile(_profile_id);
        if (profile && nonzero(profile->home_lat) && nonzero(profile->home_lon)) {
            const double d = _haversine_km(*profile->home_lat, *profile->home_lon, *gig.location_lat, *gig.location_lon);
            // The distance suffix is appended to the venue lines; with no venue text it becomes
            // the whole tile value.
            location += _("gig_dist_suffix", {{"km", QString::number(round_half_even(d))}});
            distance_shown = true;
        }
    }
    // The dash appears only when there is neither venue text nor a distance.
    _tile_location->set_value(location.isEmpty() && !distance_shown ? dash : location);

    // The reminder list and the three tabs are refreshed last, once the gig's own fields are
    // shown.
    _rebuild_reminders();
    _tech->set_gig(gig.id);
    _equipment->set_gig(gig.id);
    _media->set_gig(gig.id);
}

// Throws away all reminder rows and builds one row per stored reminder of the current gig; with no
// gig the list stays empty.
void GigDetailPanel::_rebuild_reminders()
{
    clear_layout(_reminder_rows);
    if (!_gig_id)
        return;
    for (const models::Reminder& r : gig_controller::get_reminders(*_gig_id)) {
        auto* row = new QFrame(_reminder_host);
        row->setObjectName(QStringLiteral("ListRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(10, 6, 10, 6);
        const auto [icon, label] = reminder_look(r.reminder_type.value_or(QString()));
        const QString message = r.message.value_or(QString());
        auto* text = new QLabel(row);
        text->setObjectName(QStringLiteral("ReminderText"));
        text->setTextFormat(Qt::RichText);
        // The message wins over the type label when set; both it and the days text are
        // HTML-escaped because the label renders rich text, while the icon comes from the table or
        // the fallback literal.
        text->setText(QStringLiteral("%1  <b>%2</b>  <span style=\"color:#888; font-size:small;\">· %3</span>")
                          .arg(icon, (message.isEmpty() ? label : message).toHtmlEscaped(),
                               _("gig_days_before", {{"n", r.days_before}}).toHtmlEscaped()));
        layout->addWidget(text);
        layout->addStretch();
        auto* remove = new QPushButton(QStringLiteral("×"), row);
        remove->setObjectName(QStringLiteral("ReminderRemove"));
        remove->setFlat(true);
        remove->setFixedSize(22, 22);
        remove->setCursor(Qt::PointingHandCursor);
        set_themed_sheet(remove,
                         QStringLiteral("QPushButton#ReminderRemove { color:%1; font-size:14px; border:none;"
                                        " background:transparent; }"),
                         {QStringLiteral("#c62828")});
        layout->addWidget(remove);
        // The id is captured by value; after deleting, the whole list is rebuilt from storage
        // rather than removing just this row.
        connect(remove, &QPushButton::clicked, this, [this, id = r.id] {
            guarded(this, [&] {
                gig_controller::delete_reminder(id);
                _rebuild_reminders();
            });
        });
        _reminder_rows->addWidget(row);
    }
}

void GigDetailPanel::_on_status(GigStatus status)
{
    if (!_gig_id)
        return;
    // The clicked handler has already reset the stepper to the old status, so only a successful
    // write moves it to the new one.
    try {
        gig_controller::set_status(*_gig_id, status);
    } catch (...) {
        // The stepper shows what is stored, never a status that was not written.
        if (const auto gig = gig_controller::get_gig(*_gig_id))
            _stepper->set_status(gig->status);
        // Rethrown after restoring the stepper, so the failure still reaches guarded().
        throw;
    }
    _stepper->set_status(status);
    Q_EMIT gig_updated();
}

void GigDetailPanel::_on_save_action(const QString& text, std::optional<QDate> date)
{
    if (!_gig_id)
        return;
    // An empty text clears the stored next action instead of storing an empty string.
    gig_controller::set_next_action(*_gig_id, text.isEmpty() ? std::nullopt : std::optional<QString>(text), date);
    Q_EMIT gig_updated();
}

void GigDetailPanel::_on_done()
{
    if (!_gig_id)
        return;
    // The bar is cleared before the controller completes the action, and the panel is not reloaded
    // afterwards.
    _next_action->clear_action();
    gig_controller::complete_next_action(*_gig_id);
    Q_EMIT gig_updated();
}

void GigDetailPanel::_on_edit()
{
    if (!_gig_id)
        return;
    // The gig is re-read from storage so the dialog starts from the stored values, not from what
    // is on screen.
    const auto gig = gig_controller::get_gig(*_gig_id);
    if (!gig)
        return;
    GigDialog dialog(_profile_id, gig, std::nullopt, std::nullopt, this);
    if (prompter().exec_dialog(dialog) != QDialog::Accepted)
        return;
    QVariantMap data = dialog.get_data();
    // The recurrence rule is taken out of the dialog data so update_gig() receives only gig
    // fields; it is applied separately below.
    const QVariant recurrence = data.take(QStringLiteral("_recurrence"));
    const auto result = gig_controller::update_gig(gig->id, data);
    // Conflicting gigs are only reported by title in a warning; the update has already been
    // written.
    if (!result.conflicts.empty()) {
        QStringList names;
        for (const models::Gig& other : result.conflicts)
            names << other.title;
        prompter().warning(this, _("gig_conflict_title"), _("gig_conflict_update", {{"names", names.join(QStringLiteral(", "))}}));
    }
    // A rule is stored only when the gig is marked recurring and the dialog supplied one.
    if (data.value(QStringLiteral("is_recurring")).toBool() && recurrence.isValid()) {
        const QVariantMap rule = recurrence.toMap();
        gig_controller::set_recurrence(gig->id, rule.value(QStringLiteral("interval_type")).toString(),
                                       rule.value(QStringLiteral("interval_value")).toLongLong(),
                                       rule.value(QStringLiteral("end_date")).toDate());
    }
    // Reloading shows the stored result, including anything the controller changed.
    load_gig(gig->id);
    Q_EMIT gig_updated();
}

void GigDetailPanel::_on_delete()
{
    if (!_gig_id)
        return;
    // The confirmation defaults to No, so pressing Enter does not delete.
    if (prompter().question(this, _("gig_delete_title"), _("gig_delete_confirm"), QMessageBox::Yes | QMessageBox::No,
                            QMessageBox::No) != QMessageBox::Yes)
        return;
    // The gig is soft-deleted, then the panel drops back to the empty hint.
    gig_controller::soft_delete_gig(*_gig_id);
    clear();
    Q_EMIT gig_updated();
}

void GigDetailPanel::_on_maps()
{
    if (!_gig_id)
        return;
    const auto gig = gig_controller::get_gig(*_gig_id);
    if (!gig)
        return;
    QStringList parts;
    for (const auto& part : {gig->location_name, gig->location_address, gig->location_city})
        if (part && !part->isEmpty())
            parts << *part;
    // Name, address and city are joined with ", " and percent-encoded with "/" kept literal.
    // Example: "Club, Berlin" becomes "Club%2C%20Berlin".
    const QByteArray query = QUrl::toPercentEncoding(parts.join(QStringLiteral(", ")), "/");
#if defined(Q_OS_MACOS)
    if (!QProcess::startDetached(QStringLiteral("open"), {QStringLiteral("maps://?q=") + QString::fromLatin1(query)}))
        throw std::runtime_error(_("common_program_not_started", {{"name", QStringLiteral("open")}}).toStdString());
#else
    // Elsewhere a Google Maps search URL is opened; fromEncoded keeps the percent-encoding already
    // applied.
    prompter().open_url(QUrl::fromEncoded("https://www.google.com/maps?q=" + query));
#endif
}

void GigDetailPanel::_on_add_reminder()
{
    if (!_gig_id)
        return;
    ReminderDialog dialog(this);
    if (prompter().exec_dialog(dialog) != QDialog::Accepted)
        return;
    const QVariantMap d = dialog.get_data();
    // The days value goes to the controller as a 64-bit integer and the message already trimmed by
    // get_data().
    gig_controller::add_reminder(*_gig_id, d.value(QStringLiteral("reminder_type")).toString(),
                                 d.value(QStringLiteral("days_before")).toLongLong(),
                                 d.value(QStringLiteral("message")).toString());
    _rebuild_reminders();
}

// Writes to the gig in _notes_owner, not _gig_id, so notes follow the gig they were typed for; a
// trimmed empty text is stored as null and the stored date is sent along with the notes, while any
// conflicts in the result are ignored.
void GigDetailPanel::_save_notes()
{
    if (!_notes_owner)
        return;
    const auto gig = gig_controller::get_gig(*_notes_owner);
    if (!gig)
        return;
    const QString text = _notes->toPlainText().trimmed();
    gig_controller::update_gig(gig->id, {{QStringLiteral("notes"), text.isEmpty() ? QVariant() : QVariant(text)},
                                         {QStringLiteral("date"), gig->date}});
}

} // namespace ui::gigs
