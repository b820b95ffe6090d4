/*
 * Builds the dialog that creates or edits a contact: a scrollable form of text fields, a type
 * choice, a 0–5 rating, a birthday, notes and a tag editor, with Save and Cancel below. An
 * existing contact is copied into the fields by _fill before any change signals are connected, so
 * loading never counts as an edit. Save first checks the typed values and a non-empty name, then
 * accepts; the caller reads the result from get_data, where empty optional fields become null. The
 * tag editor keeps its chips in a flow layout with the input field always last, and `_names`
 * mirrors the chip names so that a duplicate is refused.
 */
#include "ui/contacts/contact_dialog.h"

#include "i18n.h"
#include "platform/sql_value.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/input_field.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

using i18n::_;
using models::ContactType;

namespace ui::contacts {
namespace {

/// A trimmed field text, or no value (null) when it is empty.
QVariant text_or_null(const QLineEdit* field)
{
    const QString text = field->text().trimmed();
    return text.isEmpty() ? QVariant() : QVariant(text);
}

} // namespace

const std::vector<std::pair<ContactType, const char*>>& TYPE_LABELS()
{
    // Built once on the first call and returned by reference; the order here is the order of the
    // type choice's items.
    static const std::vector<std::pair<ContactType, const char*>> labels{
        {ContactType::CLUB, "condlg_type_club"},
        {ContactType::AGENCY, "condlg_type_agency"},
        {ContactType::PRIVATE, "condlg_type_private"},
        {ContactType::OTHER, "condlg_type_other"}};
    return labels;
}

const QStringList& TAG_COLORS()
{
    // Eight colours, handed out in turn by TagEditor::add_tag to tags that come without a colour
    // of their own.
    static const QStringList colors{QStringLiteral("#1565c0"), QStringLiteral("#6a1b9a"), QStringLiteral("#2e7d32"),
                                    QStringLiteral("#c62828"), QStringLiteral("#e65100"), QStringLiteral("#00695c"),
                                    QStringLiteral("#4527a0"), QStringLiteral("#f57f17")};
    return colors;
}

// --- TagChip -----------------------------------------------------------------------------------

TagChip::TagChip(const QString& text, const QString& color, QWidget* parent)
    : QPushButton(escape_ampersands(QStringLiteral("  ") + text + QStringLiteral("  ×")), parent), _name(text), _color(color)
{
    // The name matches the `#TagChip` selector of the style sheet below; the button text adds
    // padding and the "×" remove mark, while `_name` keeps the plain tag.
    setObjectName(QStringLiteral("TagChip"));
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    // A chip must never act as the dialog's default button.
    setAutoDefault(false);
    setStyleSheet(QStringLiteral("QPushButton#TagChip { background:%1; color:white; border:none; border-radius:10px;"
                                 " padding:2px 6px; font-size:11px; }")
                      .arg(color));
}

// --- TagEditor ---------------------------------------------------------------------------------

TagEditor::TagEditor(QWidget* parent) : QWidget(parent)
{
    // The chips and the field flow onto further rows, so that many tags never widen the dialog.
    _chip_row = new FlowLayout(this, 4);
    _input = new QLineEdit(this);
    _input->setObjectName(QStringLiteral("TagInput"));
    _input->setPlaceholderText(_("condlg_ph_addtag"));
    _input->setMaximumWidth(160);
    // Return in the field adds the tag; the filter keeps the key from reaching the dialog,
    // whose default button would otherwise save and close it.
    _input->installEventFilter(this);
    _chip_row->addWidget(_input);
    // Height-for-width lets the flow layout ask for more height when the chips wrap onto another
    // row.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool TagEditor::eventFilter(QObject* watched, QEvent* event)
{
    // Both event types are caught: accepting ShortcutOverride keeps Return from being taken as a
    // shortcut, and only the KeyPress adds the tag, so one press adds it once.
    if (watched == _input && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            event->accept();
            if (event->type() == QEvent::KeyPress)
                _add_from_input();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TagEditor::_add_from_input()
{
    const QString name = _input->text().trimmed();
    // The field is cleared even when it held only spaces, so that it is never left with
    // whitespace.
    _input->clear();
    if (!name.isEmpty())
        add_tag(name);
}

void TagEditor::add_tag(const QString& name, const QString& color)
{
    // The comparison is exact and case-sensitive, so "Jazz" and "jazz" are two tags; a refused
    // duplicate does not advance the colour cycle.
    if (_names.contains(name))
        return;
    QString chosen = color;
    if (chosen.isEmpty()) {
        // Example: with `_color_index` at 9, 9 % 8 = 1 picks "#6a1b9a". Tags given an explicit
        // colour leave the index unchanged.
        chosen = TAG_COLORS().at(_color_index % int(TAG_COLORS().size()));
        ++_color_index;
    }
    _names << name;
    auto* chip = new TagChip(name, chosen, this);
    connect(chip, &QPushButton::clicked, this, [this, chip] { _remove(chip); });
    // The field was added first and every chip is inserted at count() − 1, so the field always
    // stays in the last slot.
    _chip_row->insert_widget(_chip_row->count() - 1, chip); // before the field
}

void TagEditor::set_tags(const QStringList& names)
{
    // chips() returns a separate vector, so removing widgets from the layout here does not disturb
    // the loop; `_color_index` is not reset, so reloaded tags may get new colours.
    for (TagChip* chip : chips()) {
        _chip_row->removeWidget(chip);
        chip->deleteLater();
    }
    _names.clear();
    for (const QString& name : names)
        add_tag(name);
}

std::vector<TagChip*> TagEditor::chips() const
{
    std::vector<TagChip*> out;
    for (int i = 0; i < _chip_row->count(); ++i)
        if (auto* chip = qobject_cast<TagChip*>(_chip_row->itemAt(i)->widget()))
            out.push_back(chip);
    return out;
}

void TagEditor::_remove(TagChip* chip)
{
    // Dropping the name lets the same tag be added again later.
    _names.removeAll(chip->tag_name());
    _chip_row->removeWidget(chip);
    // Hidden at once, because deleteLater destroys the chip only after control returns to the
    // event loop.
    chip->hide();
    chip->deleteLater();
}

// --- ContactDialog -----------------------------------------------------------------------------

ContactDialog::ContactDialog(const std::optional<models::Contact>& contact, QWidget* parent) : QDialog(parent)
{
    keep_on_screen(this);
    setWindowTitle(contact ? _("condlg_title_edit") : _("condlg_title_new"));
    setMinimumWidth(520);
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* form = new QFormLayout(body);
    form->setSpacing(10);
    form->setContentsMargins(20, 16, 20, 16);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto line = [&](const char* placeholder = nullptr) {
        auto* field = new QLineEdit(body);
        if (placeholder)
            field->setPlaceholderText(_(placeholder));
        return field;
    };
    _name = line("condlg_ph_required");
    _name->setObjectName(QStringLiteral("ContactName"));
    form->addRow(_("condlg_lbl_name"), _name);
    _company = line();
    form->addRow(_("condlg_lbl_company"), _company);
    _type = new ChoiceBox(body);
    for (const auto& [type, key] : TYPE_LABELS())
        _type->addItem(_(key), orm::enum_value(type));
    form->addRow(_("condlg_lbl_type"), _type);
    _phone = line("condlg_ph_phone");
    form->addRow(_("condlg_lbl_phone"), _phone);
    _phone2 = line("condlg_ph_optional");
    form->addRow(_("condlg_lbl_phone2"), _phone2);
    _email = line("condlg_ph_email");
    form->addRow(_("condlg_lbl_email"), _email);
    _email2 = line("condlg_ph_optional");
    form->addRow(_("condlg_lbl_email2"), _email2);
    _website = line("condlg_ph_website");
    form->addRow(_("condlg_lbl_website"), _website);
    _street = line();
    form->addRow(_("condlg_lbl_street"), _street);
    auto* postal_city = new QHBoxLayout;
    _postal = line();
    _postal->setMaximumWidth(90);
    _city = line();
    postal_city->addWidget(_postal);
    postal_city->addWidget(_city, 1);
    form->addRow(_("condlg_lbl_postal_city"), postal_city);
    _country = line();
    // A new contact starts with the default country; _fill overwrites it for a stored one.
    _country->setText(_("country_default"));
    form->addRow(_("condlg_lbl_country"), _country);
    // A value of 0 is shown as the dash and is stored as null by get_data.
    _rating = new WholeNumberField(0, 5, body);
    _rating->setSpecialValueText(_("common_dash"));
    form->addRow(_("condlg_lbl_rating"), _rating);
    _birthday = new DateField(body);
    // The locale's date format, with the year in full: a birthday's century is not obvious.
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    // Example: "dd.MM.yy" becomes "dd.MM.yyyy"; a format that already has "yyyy" is left as it is.
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    _birthday->setDisplayFormat(format);
    _birthday->setSpecialValueText(_("common_dash"));
    // "5.3.27" is a birthday in 1927, not one to come.
    _birthday->set_two_digit_years(TwoDigitYears::NotAfterToday);
    // Only the starting date of the editor: `_has_bday` stays false, so get_data gives null unless
    // the user picks a date.
    _birthday->setDate(QDate(2000, 1, 1));
    form->addRow(_("condlg_lbl_birthday"), _birthday);
    _notes = new PlainTextField(body);
    _notes->setFixedHeight(80);
    _notes->setTabChangesFocus(true);
    form->addRow(_("condlg_lbl_notes"), _notes);
    _tags = new TagEditor(body);
    form->addRow(_("condlg_lbl_tags"), _tags);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    auto* buttons = new QDialogButtonBox(this);
    buttons->setContentsMargins(20, 8, 20, 12);
    _save = buttons->addButton(_("common_save"), QDialogButtonBox::AcceptRole);
    _save->setObjectName(QStringLiteral("ContactSave"));
    _cancel = buttons->addButton(_("common_cancel"), QDialogButtonBox::RejectRole);
    outer->addWidget(buttons);

    // Filling comes before the signals below are connected, so a stored birthday does not set
    // `_has_bday` through them.
    if (contact)
        _fill(*contact);
    // After filling: the stored tags take their rows.
    fit_dialog_to_form(this, scroll);
    // Connected after filling: showing a stored birthday is not a change by the user. Any change
    // by the user counts (arrow keys, the pop-up), and a date typed, also the one shown before.
    // Return without typing reports the date too: only another date counts there.
    connect(_birthday, &DateField::dateChanged, this, [this, shown = _birthday->date()](const QDate& date) {
        // `shown` is captured when the connection is made: the stored birthday, or 2000-01-01 for
        // a new contact.
        if (date != shown)
            _has_bday = true;
    });
    connect(_birthday, &DateField::date_entered, this, [this] { _has_bday = true; });
    connect(_save, &QPushButton::clicked, this, &ContactDialog::_on_save);
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    _name->setFocus(Qt::OtherFocusReason);
}

void ContactDialog::_fill(const models::Contact& c)
{
    _name->setText(c.name);
    _company->setText(c.company.value_or(QString()));
    if (c.contact_type) {
        const int index = _type->findData(orm::enum_value(*c.contact_type));
        if (index >= 0)
            _type->setCurrentIndex(index);
    }
    _phone->setText(c.phone.value_or(QString()));
    _phone2->setText(c.phone2.value_or(QString()));
    _email->setText(c.email.value_or(QString()));
    _email2->setText(c.email2.value_or(QString()));
    _website->setText(c.website.value_or(QString()));
    _street->setText(c.address.value_or(QString()));
    _city->setText(c.city.value_or(QString()));
    _postal->setText(c.postal_code.value_or(QString()));
    // A missing country falls back to the default; a stored empty text stays empty here and
    // get_data turns it into the default on save.
    _country->setText(c.country ? *c.country : _("country_default"));
    _rating->setValue(int(c.rating.value_or(0)));
    // An invalid stored date leaves the editor on 2000-01-01 with `_has_bday` false, so saving
    // still gives null.
    if (c.birthday && c.birthday->isValid()) {
        _birthday->setDate(*c.birthday);
        _has_bday = true;
    }
    _notes->setPlainText(c.notes.value_or(QString()));
    QStringList names;
    // When the tags were not loaded, the editor is cleared, and get_data then returns an empty tag
    // list.
    if (c.tags.is_loaded())
        for (const models::Tag& tag : c.tags.get())
            names << tag.name;
    _tags->set_tags(names);
}

void ContactDialog::_on_save()
{
    // A birthday or rating typed but not readable is never stored as another one.
    if (!take_typed_values(this))
        return;
    if (_name->text().trimmed().isEmpty()) {
        _name->setFocus();
        // The dialog stays open with the red border as the mark of the missing name; the border is
        // not removed later in this dialog.
        _name->setStyleSheet(QStringLiteral("border: 1px solid red;"));
        return;
    }
    // Closes the dialog as accepted; the caller then reads get_data.
    accept();
}

QVariantMap ContactDialog::get_data() const
{
    QVariantMap d;
    d[QStringLiteral("name")] = _name->text().trimmed();
    d[QStringLiteral("company")] = text_or_null(_company);
    d[QStringLiteral("contact_type")] = _type->currentData();
    d[QStringLiteral("phone")] = text_or_null(_phone);
    d[QStringLiteral("phone2")] = text_or_null(_phone2);
    d[QStringLiteral("email")] = text_or_null(_email);
    d[QStringLiteral("email2")] = text_or_null(_email2);
    d[QStringLiteral("website")] = text_or_null(_website);
    d[QStringLiteral("address")] = text_or_null(_street);
    d[QStringLiteral("city")] = text_or_null(_city);
    d[QStringLiteral("postal_code")] = text_or_null(_postal);
    const QString country = _country->text().trimmed();
    d[QStringLiteral("country")] = country.isEmpty() ? _("country_default") : country;
    // Example: a rating of 3 is stored as qint64 3, while 0 (the dash) becomes null.
    d[QStringLiteral("rating")] = _rating->value() == 0 ? QVariant() : QVariant(qint64(_rating->value()));
    // Choosing the minimum date, where the dash is shown, also means no birthday, even after the
    // user has changed the date.
    const bool birthday = _has_bday && _birthday->date() != _birthday->minimumDate();
    d[QStringLiteral("birthday")] = birthday ? QVariant(_birthday->date()) : QVariant();
    const QString notes = _notes->toPlainText().trimmed();
    // Notes of only whitespace are stored as null, not as an empty text.
    d[QStringLiteral("notes")] = notes.isEmpty() ? QVariant() : QVariant(notes);
    d[QStringLiteral("tag_names")] = _tags->get_tags();
    return d;
}

} // namespace ui::contacts
