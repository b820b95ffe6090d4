/*
 * Builds the settings screen as five scrolling tabs (profile, finance, e-mail, notifications,
 * backup), loads every field from the profile and the key-value settings, and saves each tab
 * through its own button. Profile columns go through get_profile and save_profile. Everything else
 * is stored as strings through get_setting and set_setting, with number settings clamped and given
 * defaults when read. Each save first takes what is typed into its tab's number fields, then
 * writes only that tab's data and reports with a message box. The invoice and offer counters are
 * reloaded whenever the view is shown and written only when changed.
 */
#include "ui/settings/settings_view.h"

#include "config.h"
#include "controllers/settings_controller.h"
#include "i18n.h"
#include "platform/errors.h"
#include "platform/regular_file.h"
#include "platform/number_text.h"
#include "platform/save_file.h"
#include "services/backup_service.h"
#include "services/email_service.h"
#include "ui/main_window.h"
#include "ui/prompter.h"
#include "ui/widgets/email_sender.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/input_field.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

using i18n::_;
namespace sc = settings_controller;

namespace ui::settings {
namespace {

// Prefix shared by the save buttons and by the idle label of the backup button.
const QString kSaveIcon = QStringLiteral("💾  ");

/// A whole-number setting held within [lo, hi]; a missing, empty or unreadable value gives
/// `fallback`, so that a hand-edited or damaged row never stops the view from being built.
int int_setting(const QString& key, int fallback, int lo, int hi)
{
    bool ok = false;
    // For example, " 25 " reads as 25, "abc" gives fallback, and 99999 for smtp_port is clamped to
    // 65535.
    const qint64 value = sc::get_setting(key).trimmed().toLongLong(&ok);
    if (!ok)
        return fallback;
    // Clamping happens in 64 bits, so a stored value beyond the int range still ends inside [lo,
    // hi] instead of wrapping.
    return int(std::clamp<qint64>(value, lo, hi));
}

// The default handed to get_setting is "1", so a flag never stored counts as on. Only the exact
// text "1" counts as on.
bool flag_setting(const QString& key) { return sc::get_setting(key, QStringLiteral("1")) == QStringLiteral("1"); }

QString text_or_empty(const std::optional<QString>& value) { return value.value_or(QString()); }

/// A coordinate typed by the user: a finite decimal number, "," read as the decimal point;
/// anything else (an empty field too) clears the stored value.
QVariant coordinate(const QString& text)
{
    // For example, " 52,52 " becomes 52.52, while "52.5.1" fails and clears the stored value.
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    // The C locale reads "." whatever the interface language, which is why the commas were turned
    // into points first.
    const double value = QLocale::c().toDouble(t, &ok);
    // Rejects infinities and NaN, so only a finite number is ever stored.
    if (!ok || !std::isfinite(value))
        return QVariant();
    return value;
}

QString coordinate_text(const std::optional<double>& value)
{
    // With no stored coordinate the field stays empty and shows its placeholder.
    return value ? platform::shortest_float_text(*value) : QString();
}

/// The extension of a chosen logo, dot included, lower case; ".png" for a name without one (a
/// leading dot alone is no extension).
QString logo_extension(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    // For example, "Logo.PNG" gives ".png". Both ".hidden" (dot at 0) and "logo." (dot last) give
    // ".png".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1)
        return QStringLiteral(".png");
    return name.mid(dot).toLower();
}

/// The logo file the PDFs use: the custom one when it is set and exists, else the bundled icon.
QString effective_logo()
{
    const QString custom = sc::get_setting(QStringLiteral("pdf_logo_path"));
    // A stored path whose file no longer exists falls back to the bundled icon.
    if (!custom.isEmpty() && QFileInfo::exists(custom))
        return custom;
    const QString icon = QDir(config::ASSETS_DIR()).filePath(QStringLiteral("icon.png"));
    // Empty when even the bundled icon is missing; _update_logo_status then clears the preview.
    return QFileInfo::exists(icon) ? icon : QString();
}

QLabel* hint(const QString& text, QWidget* parent, const QString& color = QStringLiteral("#888"))
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // The colour fills the %1 of the sheet, so callers such as the e-mail hint can pass a darker
    // grey.
    set_themed_sheet(label, QStringLiteral("color:%1; font-size:11px;"), {color});
    return label;
}

QPushButton* save_button(const QString& key, QWidget* parent)
{
    auto* button = new QPushButton(kSaveIcon + _(key), parent);
    // The translation key doubles as the object name, so each save button can be found by its key.
    button->setObjectName(key);
    button->setFixedHeight(36);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLineEdit* line(const QString& name, QWidget* parent, const QString& placeholder = {}, int width = 0)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    if (!placeholder.isEmpty())
        edit->setPlaceholderText(placeholder);
    if (width > 0)
        edit->setFixedWidth(width);
    return edit;
}

WholeNumberField* whole(const QString& name, int lo, int hi, int width, QWidget* parent, const QString& suffix = {})
{
    auto* box = new WholeNumberField(lo, hi, parent);
    box->setObjectName(name);
    box->setFixedWidth(width);
    box->setSuffix(suffix);
    return box;
}

/// A titled group with a form inside (label left, field right).
QFormLayout* section(const QString& title_key, QVBoxLayout* column, QWidget* parent)
{
    auto* group = new QGroupBox(_(title_key), parent);
    group->setObjectName(QStringLiteral("SettingsGroup"));
    // Its look (bold title, 1 px border, 6 px corners) is in the theme's style sheet, so the border
    // takes the dark theme's line colour there.
    auto* form = new QFormLayout(group);
    form->setSpacing(8);
    // Fields widen with the window instead of keeping their size hints.
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    column->addWidget(group);
    return form;
}

/// A tab page: a frameless scroll area around a column of groups; returns the column.
QVBoxLayout* scroll_page(QTabWidget* tabs, const QString& label)
{
    auto* area = new QScrollArea(tabs);
    area->setFrameShape(QFrame::NoFrame);
    // The content widget grows with the area, and a scroll bar appears only when the column is
    // taller than the tab.
    area->setWidgetResizable(true);
    auto* content = new QWidget(area);
    content->setObjectName(QStringLiteral("SettingsPage"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(14);
    area->setWidget(content);
    tabs->addTab(area, label);
    // The column's parent widget is the scroll content; each build method gets it through
    // parentWidget and parents its widgets to it.
    return column;
}

} // namespace

SettingsView::SettingsView(qint64 profile_id, QWidget* parent) : QWidget(parent), _profile_id(profile_id)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _tabs = new QTabWidget(this);
    _tabs->setObjectName(TABS_OBJECT_NAME);
    layout->addWidget(_tabs);
    {
        // Keeps the tab widget from emitting signals while the five tabs are added, such as
        // currentChanged when the first tab is added.
        const QSignalBlocker block(_tabs);
        _build_profile_tab();
        _build_finance_tab();
        _build_email_tab();
        _build_notifications_tab();
        _build_backup_tab();
    }
    // Typing into a coordinate replaces it instead of joining the digits to it, as in the
    // number fields.
    select_all_on_focus(_lat);
    select_all_on_focus(_lon);
    // Runs only after every tab exists, since it fills the fields of all five.
    _load();
}

QWidget* SettingsView::_build_profile_tab()
{
    QVBoxLayout* column = scroll_page(_tabs, QStringLiteral("👤  ") + _("set_tab_profile"));
    QWidget* page = column->parentWidget();

    QFormLayout* personal = section(QStringLiteral("set_personal_data"), column, page);
    // Each addRow stores the new field in its member, which _load and the saves use later.
    personal->addRow(_("set_name_artist"), _name = line(QStringLiteral("name"), page));
    personal->addRow(_("set_company_label"), _company = line(QStringLiteral("company"), page));
    personal->addRow(_("set_email"), _email = line(QStringLiteral("email"), page));
    personal->addRow(_("set_phone"), _phone = line(QStringLiteral("phone"), page));
    personal->addRow(_("set_website"), _website = line(QStringLiteral("website"), page));

    QFormLayout* address = section(QStringLiteral("set_address"), column, page);
    address->addRow(_("set_street_nr"), _address = line(QStringLiteral("address"), page));
    auto* city_row = new QHBoxLayout;
    // The postal code gets a fixed 90 px beside a city field that takes the rest of the row.
    city_row->addWidget(_postal_code = line(QStringLiteral("postal_code"), page, {}, 90));
    city_row->addWidget(_city = line(QStringLiteral("city"), page));
    address->addRow(_("set_postal_city"), city_row);
    address->addRow(_("set_country"), _country = line(QStringLiteral("country"), page));

    QFormLayout* coords = section(QStringLiteral("set_home_coords"), column, page);
    auto* coord_row = new QHBoxLayout;
    coord_row->addWidget(new QLabel(_("set_latitude"), page));
    coord_row->addWidget(_lat = line(QStringLiteral("home_lat"), page, _("set_ph_lat")));
    coord_row->addWidget(new QLabel(_("set_longitude"), page));
    coord_row->addWidget(_lon = line(QStringLiteral("home_lon"), page, _("set_ph_lon")));
    coords->addRow(_("set_gps_lat_lon"), coord_row);
    coords->addRow(hint(_("set_coords_hint"), page));

    QFormLayout* tax = section(QStringLiteral("set_tax"), column, page);
    tax->addRow(_("set_vat_id"), _tax_id = line(QStringLiteral("tax_id"), page, QStringLiteral("DE123456789")));
    tax->addRow(_("set_tax_number"), _tax_number = line(QStringLiteral("tax_number"), page, QStringLiteral("123/456/78901")));

    QFormLayout* logo = section(QStringLiteral("set_pdf_logo"), column, page);
    _logo_show = new QCheckBox(_("set_logo_show"), page);
    _logo_show->setObjectName(QStringLiteral("pdf_logo_show"));
    logo->addRow(_logo_show);
    // The 8–40 mm range matches the clamp that _load applies to the stored size.
    logo->addRow(_("set_logo_size"), _logo_size = whole(QStringLiteral("pdf_logo_size_mm"), 8, 40, 100, page, QStringLiteral(" mm")));
    _logo_align = new ChoiceBox(page);
    _logo_align->setObjectName(QStringLiteral("pdf_logo_align"));
    // The item data holds the stored value and the text holds the translation; _load searches the
    // data, and _save_profile stores it.
    _logo_align->addItem(_("set_align_auto"), QStringLiteral("auto"));
    _logo_align->addItem(_("set_align_left"), QStringLiteral("left"));
    _logo_align->addItem(_("set_align_right"), QStringLiteral("right"));
    _logo_align->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* align_row = new QHBoxLayout;
    align_row->addWidget(_logo_align);
    align_row->addStretch();
    logo->addRow(_("set_alignment"), align_row);

    auto* logo_row = new QHBoxLayout;
    _logo_preview = new QLabel(page);
    _logo_preview->setObjectName(QStringLiteral("LogoPreview"));
    _logo_preview->setFixedSize(48, 48);
    _logo_preview->setAlignment(Qt::AlignCenter);
    _logo_preview->setStyleSheet(QStringLiteral("QLabel#LogoPreview { border:1px solid rgba(140,150,175,0.35); border-radius:6px;"
                                                " background:rgba(140,150,175,0.12); }"));
    auto* choose = new QPushButton(QStringLiteral("📁  ") + _("set_choose_logo"), page);
    choose->setObjectName(QStringLiteral("set_choose_logo"));
    auto* reset = new QPushButton(_("set_logo_default"), page);
    reset->setObjectName(QStringLiteral("set_logo_default"));
    reset->setToolTip(_("set_logo_reset_tip"));
    logo_row->addWidget(_logo_preview);
    logo_row->addWidget(choose);
    logo_row->addWidget(reset);
    logo_row->addStretch();
    logo->addRow(_("set_own_logo"), logo_row);
    // Starts empty; _update_logo_status fills it once _load has run.
    _logo_status = hint(QString(), page);
    _logo_status->setObjectName(QStringLiteral("LogoStatus"));
    logo->addRow(_logo_status);
    auto* logo_hint = hint(_("set_logo_hint"), page);
    logo_hint->setTextFormat(Qt::RichText);
    logo->addRow(logo_hint);

    QPushButton* save = save_button(QStringLiteral("set_save_profile"), page);
    column->addWidget(save, 0, Qt::AlignLeft);
    column->addStretch();

    connect(save, &QPushButton::clicked, this, [this] { guarded(this, [this] { _save_profile(); }); });
    connect(choose, &QPushButton::clicked, this, [this] { guarded(this, [this] { _choose_logo(); }); });
    connect(reset, &QPushButton::clicked, this, [this] { guarded(this, [this] { _reset_logo(); }); });
    return page;
}

QWidget* SettingsView::_build_finance_tab()
{
    QVBoxLayout* column = scroll_page(_tabs, QStringLiteral("💰  ") + _("set_tab_finance"));
    QWidget* page = column->parentWidget();

    QFormLayout* bank = section(QStringLiteral("set_bank_details"), column, page);
    bank->addRow(_("set_bank"), _bank_name = line(QStringLiteral("bank_name"), page));
    bank->addRow(QStringLiteral("IBAN"), _iban = line(QStringLiteral("bank_iban"), page, QStringLiteral("DE12 3456 7890 …")));
    bank->addRow(QStringLiteral("BIC"), _bic = line(QStringLiteral("bank_bic"), page));

    // Counters hold whatever the profile has reached: no upper bound below the storage's own.
    const int counter_max = std::numeric_limits<int>::max();
    QFormLayout* numbers = section(QStringLiteral("set_invoice_offer_numbers"), column, page);
    numbers->addRow(_("set_invoice_prefix"), _invoice_prefix = line(QStringLiteral("invoice_prefix"), page, {}, 80));
    numbers->addRow(_("set_next_nr"), _next_invoice_nr = whole(QStringLiteral("next_invoice_nr"), 1, counter_max, 110, page));
    numbers->addRow(_("set_offer_prefix"), _offer_prefix = line(QStringLiteral("offer_prefix"), page, {}, 80));
    numbers->addRow(_("set_next_nr"), _next_offer_nr = whole(QStringLiteral("next_offer_nr"), 1, counter_max, 110, page));

    QFormLayout* defaults = section(QStringLiteral("set_default_values"), column, page);
    defaults->addRow(_("set_currency_label"), _currency = line(QStringLiteral("currency"), page, QStringLiteral("EUR"), 100));
    defaults->addRow(hint(_("set_currency_hint"), page));
    // The documents and dialogs use fixed defaults for these three; they are shown, not edited,
    // so that no save pretends to store them.
    auto read_only = [](QAbstractSpinBox* box) {
        // Neither typing, the step buttons nor tab focus can change these boxes.
        box->setReadOnly(true);
        box->setButtonSymbols(QAbstractSpinBox::NoButtons);
        box->setFocusPolicy(Qt::NoFocus);
    };
    // Shows config::DEFAULT_TAX_RATE. No member keeps the box, so no save reads it.
    auto* vat = new NumberField(0, 25, 1, page);
    vat->setObjectName(QStringLiteral("default_vat"));
    vat->setSuffix(QStringLiteral(" %"));
    vat->setFixedWidth(90);
    vat->setValue(config::DEFAULT_TAX_RATE);
    read_only(vat);
    defaults->addRow(_("set_default_vat"), vat);
    WholeNumberField* term = whole(QStringLiteral("payment_term"), 0, 90, 90, page, _("set_days_suffix"));
    term->setValue(config::DEFAULT_PAYMENT_DAYS);
    read_only(term);
    defaults->addRow(_("set_payment_term"), term);
    // Kept as a member only so that _update_km_suffix can put the currency into its suffix.
    _km_rate = new NumberField(0, 2, 2, page);
    _km_rate->setObjectName(QStringLiteral("km_rate"));
    _km_rate->setFixedWidth(110);
    _km_rate->setValue(config::DEFAULT_TRAVEL_RATE);
    read_only(_km_rate);
    defaults->addRow(_("set_km_rate"), _km_rate);

    QPushButton* save = save_button(QStringLiteral("set_save_finance"), page);
    column->addWidget(save, 0, Qt::AlignLeft);
    column->addStretch();
    connect(save, &QPushButton::clicked, this, [this] { guarded(this, [this] { _save_finance(); }); });
    return page;
}

QWidget* SettingsView::_build_email_tab()
{
    QVBoxLayout* column = scroll_page(_tabs, QStringLiteral("✉️  ") + _("set_tab_email"));
    QWidget* page = column->parentWidget();

    QFormLayout* smtp = section(QStringLiteral("set_smtp_settings"), column, page);
    smtp->addRow(_("set_smtp_host"), _smtp_host = line(QStringLiteral("smtp_host"), page, _("set_ph_smtp_host")));
    smtp->addRow(_("set_port"), _smtp_port = whole(QStringLiteral("smtp_port"), 1, 65535, 90, page));
    smtp->addRow(_("set_username"), _smtp_user = line(QStringLiteral("smtp_user"), page, QStringLiteral("dj@beispiel.de")));
    // The object name is the same key the password is stored under.
    _smtp_password = line(sc::SMTP_PASSWORD_KEY, page, _("set_ph_password"));
    // Typed characters are masked. _load still fills the field with the stored password.
    _smtp_password->setEchoMode(QLineEdit::Password);
    smtp->addRow(_("set_password"), _smtp_password);
    smtp->addRow(_("set_sender_name"), _smtp_from_name = line(QStringLiteral("smtp_from_name"), page));
    smtp->addRow(_("set_sender_email"), _smtp_from_addr = line(QStringLiteral("smtp_from_addr"), page, _("set_ph_sender_email")));
    _smtp_tls = new QCheckBox(_("set_use_starttls"), page);
    _smtp_tls->setObjectName(QStringLiteral("smtp_use_tls"));
    smtp->addRow(_smtp_tls);

    column->addWidget(hint(_("set_app_password_hint"), page, QStringLiteral("#666")));
    auto* row = new QHBoxLayout;
    _test_btn = new QPushButton(QStringLiteral("📨  ") + _("set_test_connection"), page);
    _test_btn->setObjectName(QStringLiteral("set_test_connection"));
    // Built directly rather than through save_button, so it has no fixed height and sits in a row
    // beside the test button.
    auto* save = new QPushButton(kSaveIcon + _("set_save_email"), page);
    save->setObjectName(QStringLiteral("set_save_email"));
    row->addWidget(_test_btn);
    row->addWidget(save);
    row->addStretch();
    column->addLayout(row);
    column->addStretch();
    connect(save, &QPushButton::clicked, this, [this] { guarded(this, [this] { _save_email(); }); });
    connect(_test_btn, &QPushButton::clicked, this, [this] { guarded(this, [this] { _test_smtp(); }); });
    return page;
}

QWidget* SettingsView::_build_notifications_tab()
{
    QVBoxLayout* column = scroll_page(_tabs, QStringLiteral("🔔  ") + _("set_tab_notifications"));
    QWidget* page = column->parentWidget();
    QFormLayout* due = section(QStringLiteral("set_due_next_steps"), column, page);
    _notify_enabled = new QCheckBox(_("set_enable_desktop_notify"), page);
    _notify_enabled->setObjectName(QStringLiteral("notify_enabled"));
    due->addRow(_notify_enabled);
    due->addRow(_("set_check_interval"),
                _notify_interval = whole(QStringLiteral("notify_interval_min"), 5, 1440, 120, page, QStringLiteral(" Min")));
    auto* text = hint(_("set_notify_hint"), page);
    text->setTextFormat(Qt::RichText);
    due->addRow(text);
    QPushButton* save = save_button(QStringLiteral("set_save_notifications"), page);
    column->addWidget(save, 0, Qt::AlignLeft);
    column->addStretch();
    connect(save, &QPushButton::clicked, this, [this] { guarded(this, [this] { _save_notifications(); }); });
    return page;
}

QWidget* SettingsView::_build_backup_tab()
{
    QVBoxLayout* column = scroll_page(_tabs, QStringLiteral("💾  ") + _("set_tab_backup"));
    QWidget* page = column->parentWidget();

    // The directory is HTML-escaped because the label renders rich text, so a path containing "<"
    // or "&" shows literally.
    auto* info = new QLabel(_("set_backup_info", {{"dir", QDir::toNativeSeparators(config::BACKUP_DIR()).toHtmlEscaped()}}), page);
    info->setObjectName(QStringLiteral("BackupInfo"));
    info->setTextFormat(Qt::RichText);
    info->setWordWrap(true);
    info->setStyleSheet(QStringLiteral("QLabel#BackupInfo { background:rgba(140,150,175,0.12); border-radius:6px; padding:10px; }"));
    column->addWidget(info);

    QFormLayout* cloud = section(QStringLiteral("set_cloud_sync"), column, page);
    cloud->addRow(_("set_rclone_remote"), _rclone_remote = line(QStringLiteral("rclone_remote"), page, _("set_ph_rclone_remote")));
    auto* rclone_hint = hint(_("set_rclone_hint"), page);
    rclone_hint->setTextFormat(Qt::RichText);
    rclone_hint->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // Links in the hint open through prompter's open_url.
    connect(rclone_hint, &QLabel::linkActivated, this, [](const QString& link) { prompter().open_url(QUrl(link)); });
    cloud->addRow(rclone_hint);

    QFormLayout* retention = section(QStringLiteral("set_retention"), column, page);
    retention->addRow(_("set_keep_backups_for"),
                      _keep_days = whole(QStringLiteral("backup_keep_days"), 1, 365, 120, page, _("set_days_suffix")));

    QPushButton* save = save_button(QStringLiteral("set_save_backup"), page);
    column->addWidget(save, 0, Qt::AlignLeft);
    auto* rule = new QFrame(page);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    column->addWidget(rule);
    // The backup button shares save_button's look, so _backup_now restores its label with
    // kSaveIcon.
    _backup_btn = save_button(QStringLiteral("set_backup_now"), page);
    column->addWidget(_backup_btn, 0, Qt::AlignLeft);
    column->addStretch();
    connect(save, &QPushButton::clicked, this, [this] { guarded(this, [this] { _save_backup_settings(); }); });
    connect(_backup_btn, &QPushButton::clicked, this, [this] { guarded(this, [this] { _backup_now(); }); });
    return page;
}

// ---------------------------------------------------------------------------------------------
// Loading

void SettingsView::_load()
{
    // Without a profile, the profile and finance text fields stay empty, while the settings below
    // still load.
    if (const auto profile = sc::get_profile(_profile_id)) {
        _name->setText(profile->name);
        _company->setText(text_or_empty(profile->company));
        _email->setText(text_or_empty(profile->email));
        _phone->setText(text_or_empty(profile->phone));
        _website->setText(text_or_empty(profile->website));
        _address->setText(text_or_empty(profile->address));
        _postal_code->setText(text_or_empty(profile->postal_code));
        _city->setText(text_or_empty(profile->city));
        // A missing or empty stored country shows the translated default country.
        _country->setText(profile->country && !profile->country->isEmpty() ? *profile->country : _("country_default"));
        _lat->setText(coordinate_text(profile->home_lat));
        _lon->setText(coordinate_text(profile->home_lon));
        _tax_id->setText(text_or_empty(profile->tax_id));
        _tax_number->setText(text_or_empty(profile->tax_number));
        _bank_name->setText(text_or_empty(profile->bank_name));
        _iban->setText(text_or_empty(profile->bank_iban));
        _bic->setText(text_or_empty(profile->bank_bic));
        // value_or covers only a missing prefix; a stored empty prefix shows as empty.
        _invoice_prefix->setText(profile->invoice_prefix.value_or(QStringLiteral("RE")));
        _offer_prefix->setText(profile->offer_prefix.value_or(QStringLiteral("ANG")));
    }
    _load_counters();

    _logo_show->setChecked(flag_setting(QStringLiteral("pdf_logo_show")));
    // For example, a stored "50" shows 40, and a missing value shows 13.
    _logo_size->setValue(int_setting(QStringLiteral("pdf_logo_size_mm"), 13, 8, 40));
    const int align = _logo_align->findData(sc::get_setting(QStringLiteral("pdf_logo_align"), QStringLiteral("auto")));
    // An unknown stored alignment falls back to entry 0, "auto".
    _logo_align->setCurrentIndex(align < 0 ? 0 : align);

    QString currency = sc::get_setting(QStringLiteral("currency")).trimmed();
    _currency->setText(currency.isEmpty() ? QStringLiteral("EUR") : currency);
    // The km suffix takes its currency from sc::get_currency, not from the field.
    _update_km_suffix();

    _smtp_host->setText(sc::get_setting(QStringLiteral("smtp_host")));
    // 587 is the port used when none is stored or the stored one can't be read.
    _smtp_port->setValue(int_setting(QStringLiteral("smtp_port"), 587, 1, 65535));
    _smtp_user->setText(sc::get_setting(QStringLiteral("smtp_user")));
    // A store that does not answer must not keep the view from being built: the field stays
    // empty and a save tells whether the store takes the password.
    try {
        // Unlike the other settings, this read sits in a try block, so only a failure here is
        // tolerated.
        _smtp_password->setText(sc::get_setting(sc::SMTP_PASSWORD_KEY));
    } catch (const std::exception& e) {
        // Only logged to stderr; the user sees just an empty password field.
        std::fprintf(stderr, "Tarvello: SMTP-Passwort nicht lesbar: %s\n", e.what());
    }
    _smtp_from_name->setText(sc::get_setting(QStringLiteral("smtp_from_name")));
    _smtp_from_addr->setText(sc::get_setting(QStringLiteral("smtp_from_addr")));
    _smtp_tls->setChecked(flag_setting(QStringLiteral("smtp_use_tls")));

    _notify_enabled->setChecked(flag_setting(QStringLiteral("notify_enabled")));
    _notify_interval->setValue(int_setting(QStringLiteral("notify_interval_min"), 30, 5, 1440));

    _rclone_remote->setText(sc::get_setting(QStringLiteral("rclone_remote")));
    _keep_days->setValue(int_setting(QStringLiteral("backup_keep_days"), config::BACKUP_KEEP_DAYS, 1, 365));

    _update_logo_status();
}

void SettingsView::_load_counters()
{
    // Reads the profile again rather than reusing _load's copy, since showEvent calls this on its
    // own.
    const auto profile = sc::get_profile(_profile_id);
    if (!profile)
        return;
    // Kept unclamped, so _save_finance compares the field with the value it could show. For
    // example, a stored 3000000000 shows as 2147483647 and, if that number is left as it is, it is
    // not written back.
    _loaded_invoice_nr = profile->next_invoice_nr.value_or(1);
    _loaded_offer_nr = profile->next_offer_nr.value_or(1);
    _next_invoice_nr->setValue(int(std::clamp<qint64>(_loaded_invoice_nr, 1, _next_invoice_nr->maximum())));
    _next_offer_nr->setValue(int(std::clamp<qint64>(_loaded_offer_nr, 1, _next_offer_nr->maximum())));
}

void SettingsView::showEvent(QShowEvent* event)
{
    // The base handler runs first; the counters are then reloaded on every show, not only the
    // first.
    QWidget::showEvent(event);
    // Numbers are drawn elsewhere while this view is hidden; a save must not set them back.
    guarded(this, [this] { _load_counters(); });
}

void SettingsView::_update_logo_status()
{
    const QString custom = sc::get_setting(QStringLiteral("pdf_logo_path"));
    // The status names the custom file only when the path is set and the file exists.
    if (!custom.isEmpty() && QFileInfo::exists(custom))
        _logo_status->setText(_("set_logo_status_custom", {{"name", QFileInfo(custom).fileName()}}));
    else
        _logo_status->setText(_("set_logo_status_default"));
    const QString path = effective_logo();
    QPixmap image;
    // A path that fails to load as an image clears the preview.
    if (!path.isEmpty() && image.load(path))
        _logo_preview->setPixmap(image.scaled(44, 44, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        _logo_preview->clear();
}

void SettingsView::_update_km_suffix()
{
    _km_rate->setSuffix(QStringLiteral(" ") + sc::get_currency() + QStringLiteral("/km"));
}

// ---------------------------------------------------------------------------------------------
// Saving

void SettingsView::_save_profile()
{
    // Each save first takes what is typed into its tab's number fields: one it cannot read, or
    // beyond its range, keeps the focus there and nothing is written.
    if (!take_typed_values(_tabs->widget(IDX_PROFILE)))
        return;
    // A name of only spaces counts as missing, yet a valid name is stored as typed, spaces
    // included.
    if (_name->text().trimmed().isEmpty()) {
        prompter().warning(this, _("set_missing_input"), _("set_enter_name"));
        return;
    }
    // Texts are stored as typed; coordinates become null when they can't be read.
    QVariantMap data{
        {QStringLiteral("name"), _name->text()},
        {QStringLiteral("company"), _company->text()},
        {QStringLiteral("email"), _email->text()},
        {QStringLiteral("phone"), _phone->text()},
        {QStringLiteral("website"), _website->text()},
        {QStringLiteral("address"), _address->text()},
        {QStringLiteral("postal_code"), _postal_code->text()},
        {QStringLiteral("city"), _city->text()},
        {QStringLiteral("country"), _country->text()},
        {QStringLiteral("tax_id"), _tax_id->text()},
        {QStringLiteral("tax_number"), _tax_number->text()},
        {QStringLiteral("home_lat"), coordinate(_lat->text())},
        {QStringLiteral("home_lon"), coordinate(_lon->text())},
    };
    // The profile columns are written first. If save_profile throws, the three logo settings below
    // are not written.
    sc::save_profile(_profile_id, data);
    sc::set_setting(QStringLiteral("pdf_logo_show"), _logo_show->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    sc::set_setting(QStringLiteral("pdf_logo_size_mm"), QString::number(_logo_size->value()));
    sc::set_setting(QStringLiteral("pdf_logo_align"), _logo_align->currentData().toString());
    prompter().information(this, _("set_saved"), _("set_profile_saved"));
}

void SettingsView::_choose_logo()
{
    // An empty optional means the file dialog was cancelled.
    const auto chosen = prompter().get_open_file_name(this, _("set_choose_logo_title"), QString(), _("set_images_filter"));
    if (!chosen)
        return;
    // The target keeps the chosen extension: "Logo.JPG" becomes custom_logo.jpg in the data
    // directory, so logos with different extensions are written to different files.
    const QString target = QDir(config::DATA_DIR()).filePath(QStringLiteral("custom_logo") + logo_extension(*chosen));
    try {
        // Read whole, then replace the target atomically: choosing the current copy again
        // reads it before anything touches it.
        // Only a regular file is read, and never waited on (a FIFO).
        QFile source;
        platform::open_regular_file(source, QDir::toNativeSeparators(*chosen));
        // errno is cleared right before the read, so the value taken after a failure belongs to
        // this read.
        errno = 0;
        const QByteArray bytes = source.readAll();
        if (source.error() != QFileDevice::NoError) {
            const int error = errno;
            throw platform::FileError(platform::FileError::Kind::ReadFile, QDir::toNativeSeparators(*chosen),
                                      platform::reason_from_file_device(source, error));
        }
        source.close();
        // The copy is written with access for its owner only.
        platform::save_file(target, bytes, platform::Access::OwnerOnly);
    } catch (const std::exception& e) {
        prompter().critical(this, _("set_error"), _("set_logo_error", {{"error", i18n::error_message(e)}}));
        return;
    }
    // The path setting is written only after the copy succeeded, so a failed copy keeps the
    // previous logo.
    sc::set_setting(QStringLiteral("pdf_logo_path"), QFileInfo(target).absoluteFilePath());
    _update_logo_status();
    prompter().information(this, _("set_logo_set"), _("set_logo_applied"));
}

void SettingsView::_reset_logo()
{
    // With an empty path, effective_logo falls back to the bundled icon. The copied file is left
    // on disk.
    sc::set_setting(QStringLiteral("pdf_logo_path"), QString());
    _update_logo_status();
}

void SettingsView::_save_finance()
{
    if (!take_typed_values(_tabs->widget(IDX_FINANCE)))
        return;
    // Only the emptiness test trims: "  " stores the fallback, while a prefix with text is stored
    // as typed, spaces included.
    auto prefix = [](const QLineEdit* field, const QString& fallback) {
        const QString text = field->text().trimmed();
        return text.isEmpty() ? fallback : field->text();
    };
    QVariantMap data{
        {QStringLiteral("bank_name"), _bank_name->text()},
        {QStringLiteral("bank_iban"), _iban->text()},
        {QStringLiteral("bank_bic"), _bic->text()},
        {QStringLiteral("invoice_prefix"), prefix(_invoice_prefix, QStringLiteral("RE"))},
        {QStringLiteral("offer_prefix"), prefix(_offer_prefix, QStringLiteral("ANG"))},
    };
    // A counter is written only when the user changed it: one the field cannot show in full
    // (beyond its range) or one that moved on since it was shown is never set back.
    if (_next_invoice_nr->value() != std::clamp<qint64>(_loaded_invoice_nr, 1, _next_invoice_nr->maximum()))
        data.insert(QStringLiteral("next_invoice_nr"), _next_invoice_nr->value());
    // For example, with 42 loaded and 42 still shown the key stays out of the map, so save_profile
    // leaves that counter as stored.
    if (_next_offer_nr->value() != std::clamp<qint64>(_loaded_offer_nr, 1, _next_offer_nr->maximum()))
        data.insert(QStringLiteral("next_offer_nr"), _next_offer_nr->value());
    sc::save_profile(_profile_id, data);
    // Reloads the counters, so the next save compares with what was just written.
    _load_counters();
    // The currency is stored, then read back into the field, so the field and the km suffix show
    // the value as the store keeps it.
    sc::set_currency(_currency->text());
    _currency->setText(sc::get_currency());
    _update_km_suffix();
    prompter().information(this, _("set_saved"), _("set_finance_saved"));
}

void SettingsView::_store_email_settings()
{
    // Host, user and sender are trimmed before they are stored.
    sc::set_setting(QStringLiteral("smtp_host"), _smtp_host->text().trimmed());
    sc::set_setting(QStringLiteral("smtp_port"), QString::number(_smtp_port->value()));
    sc::set_setting(QStringLiteral("smtp_user"), _smtp_user->text().trimmed());
    sc::set_setting(QStringLiteral("smtp_from_name"), _smtp_from_name->text().trimmed());
    sc::set_setting(QStringLiteral("smtp_from_addr"), _smtp_from_addr->text().trimmed());
    sc::set_setting(QStringLiteral("smtp_use_tls"), _smtp_tls->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    // As typed: blanks may belong to the password.
    sc::set_setting(sc::SMTP_PASSWORD_KEY, _smtp_password->text());
}

void SettingsView::_save_email()
{
    if (!take_typed_values(_tabs->widget(IDX_EMAIL)))
        return;
    try {
        _store_email_settings();
    } catch (const sc::CredentialStoreError& e) {
        prompter().critical(this, _("set_error"), e.message());
        return;
    }
    prompter().information(this, _("set_saved"), _("set_email_saved"));
}

void SettingsView::_test_smtp()
{
    if (!take_typed_values(_tabs->widget(IDX_EMAIL)))
        return;
    // The busy label is set while this method runs, since busy lives until it returns.
    const BusyButton busy(_test_btn, QStringLiteral("⏳  ") + _("set_test_connection") + QStringLiteral(" …"),
                          QStringLiteral("📨  ") + _("set_test_connection"));
    try {
        // The settings are stored before the test because get_smtp_config reads the store, not the
        // fields.
        _store_email_settings();
    } catch (const sc::CredentialStoreError&) {
        // The test logs in with what is stored: without the password it does not run, and says so.
        prompter().critical(this, _("set_connection_test_failed"), _("set_test_password_not_stored"));
        return;
    }
    // The save is reported before the test, so the user learns the settings were kept even when
    // the test then fails.
    prompter().information(this, _("set_saved"), _("set_email_saved"));
    const email_service::SmtpConfig config = email_service::get_smtp_config();
    // A blank stored host ends the test after the save, without sending.
    if (config.host.isEmpty()) {
        prompter().warning(this, _("set_no_host"), _("set_enter_smtp_host"));
        return;
    }
    // The test mail goes to config.user, the stored login name.
    const auto [ok, message] =
        _send_email(config.user, QStringLiteral("Tarvello SMTP-Test"), _("set_test_email_body"));
    if (ok)
        prompter().information(this, _("set_connection_test"), QStringLiteral("✓  ") + message);
    else
        prompter().critical(this, _("set_connection_test_failed"), message);
}

void SettingsView::_save_notifications()
{
    if (!take_typed_values(_tabs->widget(IDX_NOTIFICATIONS)))
        return;
    sc::set_setting(QStringLiteral("notify_enabled"), _notify_enabled->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    sc::set_setting(QStringLiteral("notify_interval_min"), QString::number(_notify_interval->value()));
    // Emitted after both settings are written, so listeners read the new values.
    Q_EMIT notifications_changed();
    prompter().information(this, _("set_saved"), _("set_notifications_saved"));
}

void SettingsView::_save_backup_settings()
{
    if (!take_typed_values(_tabs->widget(IDX_BACKUP)))
        return;
    // The remote is trimmed; an empty one turns cloud sync off in _backup_now.
    sc::set_setting(QStringLiteral("rclone_remote"), _rclone_remote->text().trimmed());
    sc::set_setting(QStringLiteral("backup_keep_days"), QString::number(_keep_days->value()));
    prompter().information(this, _("set_saved"), _("set_backup_saved"));
}

void SettingsView::_backup_now()
{
    const BusyButton busy(_backup_btn, QStringLiteral("⏳  ") + _("backup_creating"), kSaveIcon + _("set_backup_now"));
    QString path;
    try {
        // A failure shows the error and skips the cloud step.
        path = backup_service::create_local_backup();
    } catch (const std::exception& e) {
        prompter().critical(this, _("set_backup_error"), i18n::error_message(e));
        return;
    }
    QString message = _("set_backup_created", {{"name", QFileInfo(path).fileName()}});
    // The stored remote decides, not a text typed but not saved.
    const QString remote = sc::get_setting(QStringLiteral("rclone_remote")).trimmed();
    // Cloud sync runs only when a remote is stored, and its output is appended to the message only
    // on failure.
    if (!remote.isEmpty()) {
        const auto [ok, output] = backup_service::sync_to_cloud(path, remote);
        message += QStringLiteral("\n\n") + (ok ? _("set_cloud_sync_ok") : _("set_cloud_sync_fail"));
        if (!ok)
            message += QStringLiteral("\n") + output;
    }
    prompter().information(this, _("set_backup"), message);
}

} // namespace ui::settings
