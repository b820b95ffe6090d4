/*
 * The add-or-edit form for a gig, with helpers for the gig categories and for optional times. The
 * constructor builds the whole form in _build and then fills it. When a gig is given, _fill copies
 * its values into the form. Otherwise only a preselected date and status are applied. Fee and tax
 * feed a read-only gross field, and km and rate feed a total label, through valueChanged
 * connections. _on_save accepts only after the typed values are taken and the title is non-empty.
 * get_data reads the fields into a map of column values, where empty texts and unset times become
 * null.
 */
#include "ui/gigs/gig_dialog.h"

#include "controllers/contact_controller.h"
#include "controllers/gig_controller.h"
#include "controllers/settings_controller.h"
#include "formatting.h"
#include "i18n.h"
#include "platform/number_text.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/choice_model.h"
#include "ui/widgets/input_field.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <map>

using i18n::_;
using models::GigStatus;

namespace ui::gigs {
namespace {

// Statuses in the order the status box lists them, each with its translation key. The box stores
// orm::enum_value of a status as item data, so findData can select a gig's status in _fill and in
// the constructor.
const std::vector<std::pair<GigStatus, const char*>>& status_items()
{
    static const std::vector<std::pair<GigStatus, const char*>> items{
        {GigStatus::INQUIRY, "gigdlg_status_inquiry"},     {GigStatus::OFFER_SENT, "gigdlg_status_offer_sent"},
        {GigStatus::CONFIRMED, "gigdlg_status_confirmed"}, {GigStatus::COMPLETED, "gigdlg_status_completed"},
        {GigStatus::CANCELLED, "gigdlg_status_cancelled"},
    };
    return items;
}

// The currencies offered in the fee section. _fill falls back to the first entry when a gig's
// currency is not among them.
const QStringList CURRENCIES{QStringLiteral("EUR"), QStringLiteral("CHF"), QStringLiteral("GBP"),
                             QStringLiteral("USD")};

// Stored category values paired with translation keys. The stored value stays the same in every
// language, and only the label shown in the box is translated.
const std::vector<std::pair<QString, const char*>>& category_keys()
{
    static const std::vector<std::pair<QString, const char*>> keys{
        {QStringLiteral("Club"), "cat_club"},
        {QStringLiteral("Festival"), "cat_festival"},
        {QStringLiteral("Hochzeit"), "cat_wedding"},
        {QStringLiteral("Firmenveranstaltung"), "cat_corporate"},
        {QStringLiteral("Private Feier"), "cat_private"},
        {QStringLiteral("Open Air"), "cat_openair"},
        {QStringLiteral("Bar / Lounge"), "cat_bar"},
        {QStringLiteral("Residency"), "cat_residency"},
        {QStringLiteral("Radio / Stream"), "cat_radio"},
        {QStringLiteral("Sonstiges"), "cat_other"},
    };
    return keys;
}

// A bold heading that fills a whole form row and separates one section of the form from the next.
QLabel* section_heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("FormSection"));
    // The indigo comes from the theme's sheet, which has a lighter counterpart for the dark one.
    label->setStyleSheet(QStringLiteral("font-weight:bold; margin-top:6px;"));
    return label;
}

// Builds the fee, gross, km and rate fields: a NumberField made with 0.0, max and 2, plus the
// given suffix.
NumberField* decimal_box(double max, const QString& suffix, QWidget* parent)
{
    auto* box = new NumberField(0.0, max, 2, parent);
    box->setSuffix(suffix);
    return box;
}

// Gives the trimmed text, or a null QVariant when the field holds only spaces, so an empty field
// is stored as null rather than as an empty string.
QVariant text_or_null(const QLineEdit* field)
{
    const QString text = field->text().trimmed();
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// Accepts a decimal comma as well as a point. For example, "47,37" becomes "47.37" and parses with
// the C locale to 47.37. Empty text, unparsable text such as "1,234.5" (which becomes "1.234.5"),
// and an infinite or NaN value all give null.
QVariant coordinate(const QLineEdit* field)
{
    QString text = field->text().trimmed();
    if (text.isEmpty())
        return {};
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(value))
        return {};
    return value;
}

// Null while the field's checkbox is unticked, otherwise the time to the minute.
QVariant time_or_null(const OptionalTimeField* field)
{
    const auto t = field->get_time();
    return t ? QVariant(*t) : QVariant();
}

} // namespace

// The category box's values, with an empty string first so that no category can be chosen. The
// list is built once, on the first call.
const std::vector<QString>& GIG_CATEGORIES()
{
    static const std::vector<QString> all = [] {
        std::vector<QString> out{QString()};
        for (const auto& entry : category_keys())
            out.push_back(entry.first);
        return out;
    }();
    return all;
}

// Translated label for a stored category. Empty stays empty, and a value not in the list, such as
// a free-typed one, is shown as it stands.
QString category_label(const QString& cat)
{
    if (cat.isEmpty())
        return {};
    for (const auto& [value, key] : category_keys())
        if (value == cat)
            return _(key);
    return cat;
}

// The inverse of category_label. Either the translated label or the stored value itself gives the
// stored value, so the wedding label in any language maps back to "Hochzeit". Text that matches
// neither is kept as typed, and the comparison is case-sensitive.
QString canonical_category(const QString& label)
{
    for (const auto& [value, key] : category_keys())
        if (_(key) == label || value == label)
            return value;
    return label;
}

// --- OptionalTimeField -------------------------------------------------------------------------

OptionalTimeField::OptionalTimeField(std::optional<QTime> preset, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    _box = new QCheckBox(this);
    _edit = new TimeField(this);
    if (preset)
        _edit->setTime(*preset);
    // The time edit starts disabled and follows the checkbox through the toggled connection below.
    // The preset is only what the edit shows once the box is ticked, not a chosen time.
    _edit->setEnabled(false);
    row->addWidget(_box);
    row->addWidget(_edit);
    row->addStretch();
    connect(_box, &QCheckBox::toggled, _edit, &QWidget::setEnabled);
}

// Ticking the box also enables the edit through the toggled connection, and seconds are dropped.
// Unticking leaves the last time in the edit, so ticking again brings it back.
void OptionalTimeField::set_time(std::optional<QTime> time)
{
    if (time) {
        _box->setChecked(true);
        _edit->setTime(QTime(time->hour(), time->minute()));
    } else {
        _box->setChecked(false);
    }
}

// Cuts the time to the minute, so 22:15:40 is read as 22:15, and stored times never carry seconds.
std::optional<QTime> OptionalTimeField::get_time() const
{
    if (!_box->isChecked())
        return std::nullopt;
    const QTime t = _edit->time();
    return QTime(t.hour(), t.minute());
}

// --- GigDialog ---------------------------------------------------------------------------------

GigDialog::GigDialog(qint64 profile_id, const std::optional<models::Gig>& gig, std::optional<QDate> preselect_date,
                     std::optional<GigStatus> preselect_status, QWidget* parent)
    : QDialog(parent), _profile_id(profile_id), _editing(gig.has_value())
{
    keep_on_screen(this);
    setWindowTitle(_editing ? _("gigdlg_title_edit") : _("gigdlg_title_new"));
    setMinimumWidth(540);
    setModal(true);
    // _build must come first, because _fill and the preselects below set the widgets it creates.
    _build();
    if (gig) {
        _fill(*gig);
    } else {
        // The preselects apply only to a new gig. An invalid date leaves the date field on today,
        // its default from _build.
        if (preselect_date && preselect_date->isValid())
            _date->setDate(*preselect_date);
        if (preselect_status)
            _status->setCurrentIndex(_status->findData(orm::enum_value(*preselect_status)));
    }
    // The scroll area made in _build is the dialog's only direct QScrollArea child, so this finds
    // it to size the dialog to the form.
    fit_dialog_to_form(this, findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly));
}

void GigDialog::_build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // Only the form scrolls. The button box is added to the outer layout below the scroll area, so
    // Save and Cancel stay outside the scrolled part.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* body = new QWidget(scroll);
    auto* form = new QFormLayout(body);
    form->setSpacing(10);
    form->setContentsMargins(20, 16, 20, 16);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    _title = new QLineEdit(body);
    _title->setPlaceholderText(_("gigdlg_ph_title"));
    form->addRow(_("gigdlg_lbl_title"), _title);

    // Typing finds a contact by any part of its entry, in any case; a text that names no single
    // contact is refused by the save, never dropped.
    _organizer = new EditableChoiceBox(Qt::CaseInsensitive, EditableChoiceBox::Typed::NamesAnEntry, body);
    _organizer->set_refusal(_("gigdlg_organizer_unknown_title"), [](const QString& typed) {
        return _("gigdlg_organizer_unknown", {{"name", typed.trimmed()}});
    });
    _organizer->lineEdit()->setPlaceholderText(_("gigdlg_ph_search"));
    // Every live contact, in name order, behind "no organizer": set as one list, since adding
    // thousands of entries one by one makes the dialog slow to open.
    const std::vector<contact_controller::ContactRow> contacts = contact_controller::get_contact_rows(_profile_id);
    // Entry 0 is the no-organizer entry, with a null id and an empty name. get_data takes only an
    // index above 0 as a contact.
    QStringList texts{_("gigdlg_no_organizer")};
    QStringList names{QString()};
    QVariantList ids{QVariant()};
    texts.reserve(qsizetype(contacts.size()) + 1);
    names.reserve(qsizetype(contacts.size()) + 1);
    ids.reserve(qsizetype(contacts.size()) + 1);
    for (const contact_controller::ContactRow& c : contacts) {
        QString text = c.name;
        // A company is shown in parentheses after the name, as "Name (Company)", and an empty
        // company adds nothing.
        if (c.company && !c.company->isEmpty())
            text += QStringLiteral(" (") + *c.company + u')';
        texts << std::move(text);
        names << c.name; // a contact's name names it, whatever its entry shows behind it
        ids << c.id;
    }
    set_choices(_organizer, std::move(texts), std::move(ids));
    _organizer->set_names(std::move(names));
    form->addRow(_("gigdlg_lbl_organizer"), _organizer);

    _status = new ChoiceBox(body);
    for (const auto& [status, key] : status_items())
        _status->addItem(_(key), orm::enum_value(status));
    form->addRow(_("gigdlg_lbl_status"), _status);

    // The typed text counts as typed: only an entry's exact text, or a suggestion chosen from
    // the list, is taken as that entry ("wedding" is not the entry "Wedding").
    _category = new EditableChoiceBox(Qt::CaseSensitive, EditableChoiceBox::Typed::Free, body);
    _category->lineEdit()->setPlaceholderText(_("gigdlg_ph_category"));
    // Each entry shows the translated label and carries the stored value as data. findData in
    // _fill then matches stored values, while get_data maps the shown text back through
    // canonical_category.
    for (const QString& cat : GIG_CATEGORIES())
        _category->addItem(category_label(cat), cat);
    form->addRow(_("gigdlg_lbl_category"), _category);

    form->addRow(section_heading(_("gigdlg_sec_datetime"), body));
    _date = new DateField(QDate::currentDate(), body);
    form->addRow(_("gigdlg_lbl_date"), _date);
    // The three time fields start unticked. 22:00, 04:00 and 20:30 are only the times shown once
    // their boxes are ticked.
    _start = new OptionalTimeField(QTime(22, 0), body);
    form->addRow(_("gigdlg_lbl_start"), _start);
    _end = new OptionalTimeField(QTime(4, 0), body);
    form->addRow(_("gigdlg_lbl_end"), _end);
    _soundcheck = new OptionalTimeField(QTime(20, 30), body);
    form->addRow(_("gigdlg_lbl_soundcheck"), _soundcheck);

    form->addRow(section_heading(_("gigdlg_sec_location"), body));
    _loc_name = new QLineEdit(body);
    _loc_name->setPlaceholderText(_("gigdlg_ph_locname"));
    form->addRow(_("gigdlg_lbl_name"), _loc_name);
    _loc_address = new QLineEdit(body);
    _loc_address->setPlaceholderText(_("gigdlg_ph_street"));
    form->addRow(_("gigdlg_lbl_address"), _loc_address);
    _loc_city = new QLineEdit(body);
    _loc_city->setPlaceholderText(_("gigdlg_ph_city"));
    form->addRow(_("gigdlg_lbl_city"), _loc_city);

    form->addRow(section_heading(_("gigdlg_sec_fee"), body));
    _currency = new ChoiceBox(body);
    _currency->addItems(CURRENCIES);
    form->addRow(_("gigdlg_lbl_currency"), _currency);
    _fee = decimal_box(99999.0, _("gigdlg_suffix_net"), body);
    _fee->set_label(_("common_field_fee_net"));
    form->addRow(_("gigdlg_lbl_fee"), _fee);
    _tax = new ChoiceBox(body);
    // The rates offered, as percentages in item data, which _tax_rate reads back. The 19 % entry
    // is first, so it is the fallback at index 0.
    for (double rate : {19.0, 7.0, 0.0})
        _tax->addItem(_("gigdlg_tax_item", {{"rate", rate}}), rate);
    form->addRow(_("gigdlg_lbl_tax"), _tax);
    _gross = decimal_box(99999.0, _("gigdlg_suffix_gross"), body);
    // Gross is derived and never typed: it is read-only, has no step buttons, and is kept up to
    // date by _update_gross.
    _gross->setReadOnly(true);
    _gross->setButtonSymbols(QAbstractSpinBox::NoButtons);
    _gross->setObjectName(QStringLiteral("GrossField"));
    _gross->setStyleSheet(QStringLiteral("QDoubleSpinBox#GrossField { background:rgba(140,150,175,0.15); }"));
    form->addRow(_("gigdlg_lbl_gross"), _gross);

    form->addRow(section_heading(_("gigdlg_sec_travel"), body));
    auto* travel = new QWidget(body);
    auto* travel_row = new QHBoxLayout(travel);
    travel_row->setContentsMargins(0, 0, 0, 0);
    _km = decimal_box(9999.0, QStringLiteral(" km"), travel);
    _km->set_label(_("common_field_travel_km"));
    // The suffix shows the currency from the settings, not the currency chosen in this dialog. The
    // rate starts at 0.30 per km.
    _rate = decimal_box(10.0, QStringLiteral(" %1/km").arg(settings_controller::get_currency()), travel);
    _rate->set_label(_("common_field_travel_rate"));
    _rate->setValue(0.30);
    _travel_total = new QLabel(travel);
    _travel_total->setObjectName(QStringLiteral("TravelTotal")); // its grey comes from the theme
    travel_row->addWidget(_km);
    travel_row->addWidget(new QLabel(QStringLiteral("×"), travel));
    travel_row->addWidget(_rate);
    travel_row->addWidget(_travel_total);
    travel_row->addStretch();
    form->addRow(_("gigdlg_lbl_km_rate"), travel);

    _coords_toggle = new QPushButton(body);
    _coords_toggle->setObjectName(QStringLiteral("CoordsToggle"));
    _coords_toggle->setFlat(true);
    _coords_toggle->setCheckable(true);
    _coords_toggle->setCursor(Qt::PointingHandCursor);
    _coords_toggle->setStyleSheet(QStringLiteral("QPushButton#CoordsToggle { text-align:left;"
                                                 " font-weight:bold; border:none; margin-top:6px; padding:0;"
                                                 " background:transparent; }"));
    form->addRow(_coords_toggle);
    _coords_row = new QWidget(body);
    auto* coords = new QHBoxLayout(_coords_row);
    coords->setContentsMargins(0, 0, 0, 0);
    _lat = new QLineEdit(_coords_row);
    _lat->setPlaceholderText(_("gigdlg_ph_lat"));
    _lon = new QLineEdit(_coords_row);
    _lon->setPlaceholderText(_("gigdlg_ph_lon"));
    coords->addWidget(new QLabel(_("gigdlg_lbl_lat"), _coords_row));
    coords->addWidget(_lat);
    coords->addWidget(new QLabel(_("gigdlg_lbl_lon"), _coords_row));
    coords->addWidget(_lon);
    form->addRow(_coords_row);
    // The coordinates start collapsed. _fill opens them when the gig has either coordinate, and
    // the toggle's signal calls _set_coords_open.
    _set_coords_open(false);

    form->addRow(section_heading(_("gigdlg_sec_recurring"), body));
    _recurring = new QCheckBox(_("gigdlg_chk_recurring"), body);
    form->addRow(QString(), _recurring);
    _rec_block = new QWidget(body);
    auto* rec_form = new QFormLayout(_rec_block);
    rec_form->setContentsMargins(0, 0, 0, 0);
    rec_form->setSpacing(6);
    rec_form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _rhythm = new ChoiceBox(_rec_block);
    _rhythm->addItem(_("gigdlg_rec_weekly"), QStringLiteral("weekly"));
    _rhythm->addItem(_("gigdlg_rec_monthly"), QStringLiteral("monthly"));
    _rhythm->addItem(_("gigdlg_rec_custom"), QStringLiteral("custom"));
    rec_form->addRow(_("gigdlg_lbl_rhythm"), _rhythm);
    // The interval ranges from 1 to 52, and the end date starts twelve months from today.
    _interval = new WholeNumberField(1, 52, _rec_block);
    _interval->setSuffix(_("gigdlg_suffix_count"));
    rec_form->addRow(_("gigdlg_lbl_interval"), _interval);
    _rec_end = new DateField(QDate::currentDate().addMonths(12), _rec_block);
    rec_form->addRow(_("gigdlg_lbl_end_on"), _rec_end);
    form->addRow(_rec_block);
    // The recurrence block stays hidden until the checkbox is ticked. The toggled connection below
    // shows and hides it.
    _rec_block->setVisible(false);

    _notes = new PlainTextField(body);
    _notes->setFixedHeight(80);
    _notes->setPlaceholderText(_("gigdlg_ph_notes"));
    // Tab moves the focus on instead of inserting a tab character in the notes.
    _notes->setTabChangesFocus(true);
    form->addRow(_("gigdlg_lbl_notes"), _notes);

    auto* buttons = new QDialogButtonBox(this);
    buttons->setContentsMargins(20, 8, 20, 12);
    _save = buttons->addButton(_("common_save"), QDialogButtonBox::AcceptRole);
    _save->setDefault(true);
    QPushButton* cancel = buttons->addButton(_("common_cancel"), QDialogButtonBox::RejectRole);
    outer->addWidget(buttons);

    // Save goes through _on_save's checks, and only Cancel rejects directly.
    connect(_save, &QPushButton::clicked, this, &GigDialog::_on_save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_fee, &NumberField::valueChanged, this, &GigDialog::_update_gross);
    connect(_tax, &QComboBox::currentIndexChanged, this, &GigDialog::_update_gross);
    connect(_km, &NumberField::valueChanged, this, &GigDialog::_update_travel);
    connect(_rate, &NumberField::valueChanged, this, &GigDialog::_update_travel);
    connect(_coords_toggle, &QPushButton::toggled, this, &GigDialog::_set_coords_open);
    connect(_recurring, &QCheckBox::toggled, _rec_block, &QWidget::setVisible);
    // Called once by hand, so the gross and the travel total are set before any value changes, for
    // example 0.00 and "= 0.00" for an empty form.
    _update_gross();
    _update_travel();
    select_all_on_focus(_lat);
    select_all_on_focus(_lon);
    _title->setFocus(Qt::OtherFocusReason);
}

void GigDialog::_fill(const models::Gig& gig)
{
    _title->setText(gig.title);
    if (gig.contact_id) {
        // An id that is not among the loaded contacts leaves the box on entry 0, the no-organizer
        // entry.
        const int index = _organizer->findData(*gig.contact_id);
        if (index >= 0)
            _organizer->setCurrentIndex(index);
    }
    _status->setCurrentIndex(_status->findData(orm::enum_value(gig.status)));
    _date->setDate(gig.date);
    _start->set_time(gig.start_time);
    _end->set_time(gig.end_time);
    _soundcheck->set_time(gig.soundcheck_time);
    _loc_name->setText(gig.location_name.value_or(QString()));
    _loc_address->setText(gig.location_address.value_or(QString()));
    _loc_city->setText(gig.location_city.value_or(QString()));
    // A missing currency is looked up as EUR, and one not in the list falls back to index 0.
    const int currency = _currency->findText(gig.currency.value_or(QStringLiteral("EUR")));
    _currency->setCurrentIndex(currency >= 0 ? currency : 0);
    _fee->set_value_whole(gig.fee_net.value_or(0.0));
    // A rate that is none of the three offered keeps the 19 % entry.
    const int tax = gig.tax_rate ? _tax->findData(*gig.tax_rate) : -1;
    _tax->setCurrentIndex(tax >= 0 ? tax : 0);
    _km->set_value_whole(gig.travel_km.value_or(0.0));
    const double rate = gig.travel_rate.value_or(0.0);
    // A stored rate of 0, or no rate at all, shows the 0.30 default, so a gig saved with rate 0
    // reopens with 0.30.
    _rate->set_value_whole(rate == 0.0 ? 0.30 : rate);
    _notes->setPlainText(gig.notes.value_or(QString()));
    if (gig.location_lat)
        _lat->setText(platform::shortest_float_text(*gig.location_lat));
    if (gig.location_lon)
        _lon->setText(platform::shortest_float_text(*gig.location_lon));
    // Checking the toggle opens the coordinate row through the toggled connection made in _build.
    if (gig.location_lat || gig.location_lon)
        _coords_toggle->setChecked(true);
    if (gig.is_recurring.value_or(false)) {
        _recurring->setChecked(true);
        // Recurrence details are loaded only for a gig marked recurring. When no rule is found,
        // the block keeps the defaults from _build.
        if (const auto rule = gig_controller::get_recurrence(gig.id)) {
            _rhythm->setCurrentIndex(_rhythm->findData(orm::enum_value(rule->interval_type)));
            const qint64 n = rule->interval_value.value_or(0);
            // An interval of 0, or none, is shown as 1, the field's minimum.
            _interval->setValue(n == 0 ? 1 : int(n));
            if (rule->end_date)
                _rec_end->setDate(*rule->end_date);
        }
    }
    // A stored category found in the box is selected. Any other category is put into the edit text
    // unchanged, because category_label returns unknown values as they are.
    if (gig.category && !gig.category->isEmpty()) {
        const int index = _category->findData(*gig.category);
        if (index >= 0)
            _category->setCurrentIndex(index);
        else
            _category->setEditText(category_label(*gig.category));
    }
}

// The chosen tax rate in percent, or 0 when no entry is chosen.
double GigDialog::_tax_rate() const
{
    const QVariant data = _tax->currentData();
    return data.isValid() ? data.toDouble() : 0.0;
}

// For example, net 500 at 19 % gives 500 × 1.19 = 595.00 in the gross field.
void GigDialog::_update_gross()
{
    _gross->setValue(_fee->value() * (1.0 + _tax_rate() / 100.0));
}

void GigDialog::_update_travel()
{
    // For example, 120 km at 0.30 gives "= " followed by 36 formatted by fmt_money with two
    // decimals.
    _travel_total->setText(QStringLiteral("= ") + formatting::fmt_money(_km->value() * _rate->value(), 2));
}

void GigDialog::_set_coords_open(bool open)
{
    _coords_row->setVisible(open);
    // The arrow points down while the coordinates are open and right while they are closed.
    _coords_toggle->setText((open ? QStringLiteral("▾  ") : QStringLiteral("▸  ")) + _("gigdlg_coords_label"));
}

void GigDialog::_on_save()
{
    // A date, time, amount or organizer typed but not readable is never stored as another one.
    if (!take_typed_values(this))
        return;
    // An empty title keeps the dialog open, puts the focus on the title field and gives it a red
    // border.
    if (_title->text().trimmed().isEmpty()) {
        _title->setFocus();
        _title->setStyleSheet(QStringLiteral("border:1px solid red;"));
        return;
    }
    accept();
}

QVariantMap GigDialog::get_data() const
{
    QVariantMap d;
    d[QStringLiteral("title")] = _title->text().trimmed();
    // The organizer is the contact of the chosen entry (the save has taken a typed text for the
    // one entry it names); an empty text, or one that still names no entry, is no organizer.
    int org = _organizer->currentIndex();
    // If the edit text differs from the current entry's text, the typed text is looked up exactly.
    // Entry 0 (no organizer) and no match (-1) both give a null contact.
    if (org < 0 || _organizer->itemText(org) != _organizer->currentText())
        org = _organizer->findText(_organizer->currentText(), Qt::MatchExactly);
    d[QStringLiteral("contact_id")] = org > 0 ? _organizer->itemData(org) : QVariant();
    d[QStringLiteral("status")] = _status->currentData();
    d[QStringLiteral("date")] = _date->date();
    d[QStringLiteral("start_time")] = time_or_null(_start);
    d[QStringLiteral("end_time")] = time_or_null(_end);
    d[QStringLiteral("soundcheck_time")] = time_or_null(_soundcheck);
    d[QStringLiteral("location_name")] = text_or_null(_loc_name);
    d[QStringLiteral("location_address")] = text_or_null(_loc_address);
    d[QStringLiteral("location_city")] = text_or_null(_loc_city);
    d[QStringLiteral("location_lat")] = coordinate(_lat);
    d[QStringLiteral("location_lon")] = coordinate(_lon);
    // The currency is stored as the text shown, which is one of CURRENCIES.
    d[QStringLiteral("currency")] = _currency->currentText();
    const double net = _fee->value();
    const double rate = _tax_rate();
    d[QStringLiteral("fee_net")] = net;
    d[QStringLiteral("tax_rate")] = rate;
    // The gross is computed again from net and rate rather than read from the gross field. For
    // example, 500 at 19 % gives 595.
    d[QStringLiteral("fee_gross")] = net * (1.0 + rate / 100.0);
    // Zero km is stored as null, but the rate is always stored, including its 0.30 default.
    d[QStringLiteral("travel_km")] = _km->value() == 0.0 ? QVariant() : QVariant(_km->value());
    d[QStringLiteral("travel_rate")] = _rate->value();
    const QString notes = _notes->toPlainText().trimmed();
    d[QStringLiteral("notes")] = notes.isEmpty() ? QVariant() : QVariant(notes);
    const QString category = _category->currentText().trimmed();
    // Typed or chosen text is mapped back to the stored value, so the translated wedding label is
    // saved as "Hochzeit", and free text is saved as typed.
    d[QStringLiteral("category")] = category.isEmpty() ? QVariant() : QVariant(canonical_category(category));
    d[QStringLiteral("is_recurring")] = _recurring->isChecked();
    // "_recurrence" holds a nested map of interval type, interval value and end date only when the
    // checkbox is ticked. Otherwise it holds a null QVariant.
    if (_recurring->isChecked()) {
        QVariantMap rec;
        rec[QStringLiteral("interval_type")] = _rhythm->currentData();
        rec[QStringLiteral("interval_value")] = _interval->value();
        rec[QStringLiteral("end_date")] = _rec_end->date();
        d[QStringLiteral("_recurrence")] = rec;
    } else {
        d[QStringLiteral("_recurrence")] = QVariant();
    }
    return d;
}

} // namespace ui::gigs
