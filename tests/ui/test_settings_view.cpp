// The settings view on the real widgets with the scripted prompter and a real database; no
// credential store answers in these cases (the private bus of the keyring cases is elsewhere).

#include "config.h"
#include "controllers/contact_controller.h"
#include "controllers/settings_controller.h"
#include "database/engine.h"
#include "i18n.h"
#include "services/backup_service.h"
#include "support/fixtures.h"
#include "support/user_input.h"
#include "ui/prompter.h"
#include "ui/settings/settings_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

using i18n::_;
namespace sc = settings_controller;
using ui::settings::SettingsView;

namespace {

// Fixture for every case: the base class provides the database, empty_data clears it, and
// profile_id is the default profile that each view is opened on. The prompter member stands in for
// message boxes and file dialogs, so each test reads back its recorded calls (kind, title, text)
// and queues open_files answers before a click.
class SettingsViewTest : public testing_support::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        testing_support::empty_data();
        profile_id = contact_controller::get_default_profile_id();
    }

    // Looks up a child widget by object name. It uses EXPECT rather than ASSERT because gtest's
    // ASSERT macros only work in functions returning void. The streamed name says which lookup
    // failed.
    template <class T> static T* field(SettingsView& view, const QString& name)
    {
        T* widget = view.findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    // QTest::mouseClick sends a real press and release, so the button's clicked handler runs just
    // as it would for a user.
    static void click(SettingsView& view, const QString& button) { QTest::mouseClick(field<QPushButton>(view, button), Qt::LeftButton); }
    // setText changes the text programmatically, with no key events, which is enough for the save
    // handlers that read the field's text.
    static void type(SettingsView& view, const QString& name, const QString& text) { field<QLineEdit>(view, name)->setText(text); }

    // Writes a 20x10 PNG filled with one colour into the home directory and returns its path. Save
    // failure is reported but does not stop the case.
    QString write_image(const QString& name, const QColor& color)
    {
        const QString path = QDir::home().filePath(name);
        QImage image(20, 10, QImage::Format_RGB32);
        image.fill(color);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    // Each case inspects and clears calls itself. Tests that expect no box compare calls.size()
    // before and after a click.
    ui::ScriptedPrompter prompter;
    qint64 profile_id = 0;
};

// Tab labels are an emoji, two spaces, then the translated title. Index 0 is the profile tab and
// index 4 the backup tab.
TEST_F(SettingsViewTest, TheFiveTabsAndTheirOrder)
{
    SettingsView view(profile_id);
    ASSERT_EQ(view.tabs()->count(), 5);
    EXPECT_EQ(view.tabs()->objectName(), QStringLiteral("_tabs"));
    EXPECT_EQ(view.tabs()->tabText(0), QStringLiteral("👤  ") + _("set_tab_profile"));
    EXPECT_EQ(view.tabs()->tabText(4), QStringLiteral("💾  ") + _("set_tab_backup"));
}

// A stored logo size of 50 is shown as 40, and the unknown alignment "centre" as "auto". The later
// profile save writes these shown values back to the settings.
TEST_F(SettingsViewTest, ABlankNameWritesNothingAndAProfileSaveStoresWhatWasTyped)
{
    sc::set_setting(QStringLiteral("pdf_logo_size_mm"), QStringLiteral("50"));
    sc::set_setting(QStringLiteral("pdf_logo_align"), QStringLiteral("centre"));
    const QString before = sc::get_profile(profile_id)->name;
    SettingsView view(profile_id);
    EXPECT_EQ(field<QSpinBox>(view, QStringLiteral("pdf_logo_size_mm"))->value(), 40);
    EXPECT_EQ(field<QComboBox>(view, QStringLiteral("pdf_logo_align"))->currentData().toString(), QStringLiteral("auto"));

    // Three spaces trim to an empty name. The save stops at the warning, and nothing is written,
    // not even the city typed below.
    type(view, QStringLiteral("name"), QStringLiteral("   "));
    type(view, QStringLiteral("city"), QStringLiteral("Köln"));
    click(view, QStringLiteral("set_save_profile"));
    ASSERT_EQ(prompter.calls.size(), 1u);
    EXPECT_EQ(prompter.calls[0].kind, QStringLiteral("warning"));
    EXPECT_EQ(prompter.calls[0].text, _("set_enter_name"));
    EXPECT_EQ(sc::get_profile(profile_id)->name, before);
    EXPECT_EQ(sc::get_profile(profile_id)->city, std::nullopt);
    EXPECT_EQ(sc::get_setting(QStringLiteral("pdf_logo_size_mm")), QStringLiteral("50"));

    type(view, QStringLiteral("name"), QStringLiteral("  DJ Nachtfalter "));
    // Surrounding blanks are trimmed and a comma is accepted as the decimal mark, giving 50.9375.
    // Text that is no number ("abc") clears the field to nullopt rather than blocking the save.
    type(view, QStringLiteral("home_lat"), QStringLiteral(" 50,9375 "));
    type(view, QStringLiteral("home_lon"), QStringLiteral("abc"));
    click(view, QStringLiteral("set_save_profile"));
    EXPECT_EQ(prompter.calls.back().kind, QStringLiteral("information"));
    EXPECT_EQ(prompter.calls.back().text, _("set_profile_saved"));
    const auto profile = sc::get_profile(profile_id);
    EXPECT_EQ(profile->name, QStringLiteral("DJ Nachtfalter"));
    EXPECT_EQ(profile->city, QStringLiteral("Köln"));
    EXPECT_EQ(profile->home_lat, 50.9375);
    EXPECT_EQ(profile->home_lon, std::nullopt);
    // A successful profile save also stores the logo size, alignment and show flag as the widgets
    // hold them. This is why the 50 stored above is now 40.
    EXPECT_EQ(sc::get_setting(QStringLiteral("pdf_logo_size_mm")), QStringLiteral("40"));
    EXPECT_EQ(sc::get_setting(QStringLiteral("pdf_logo_align")), QStringLiteral("auto"));
    EXPECT_EQ(sc::get_setting(QStringLiteral("pdf_logo_show")), QStringLiteral("1"));
}

// Each non-numeric stored value falls back to that field's default: logo size 13, SMTP port 587,
// interval 30, keep days 30.
TEST_F(SettingsViewTest, StoredSettingsThatAreNoNumbersShowTheDefaults)
{
    for (const char* key : {"pdf_logo_size_mm", "smtp_port", "notify_interval_min", "backup_keep_days"})
        sc::set_setting(QString::fromLatin1(key), QStringLiteral("viele"));
    SettingsView view(profile_id);
    EXPECT_EQ(field<QSpinBox>(view, QStringLiteral("pdf_logo_size_mm"))->value(), 13);
    EXPECT_EQ(field<QSpinBox>(view, QStringLiteral("smtp_port"))->value(), 587);
    EXPECT_EQ(field<QSpinBox>(view, QStringLiteral("notify_interval_min"))->value(), 30);
    EXPECT_EQ(field<QSpinBox>(view, QStringLiteral("backup_keep_days"))->value(), 30);
}

TEST_F(SettingsViewTest, ALogoIsCopiedByItsLowerCaseExtensionAndChoosingTheCopyAgainKeepsIt)
{
    SettingsView view(profile_id);
    // The upper-case extension is lowercased in the copy's name: Logo.PNG becomes custom_logo.png
    // in DATA_DIR, with identical bytes.
    const QString png = write_image(QStringLiteral("Logo.PNG"), Qt::red);
    const QString target_png = QDir(config::DATA_DIR()).filePath(QStringLiteral("custom_logo.png"));

    prompter.open_files.push_back({png});
    click(view, QStringLiteral("set_choose_logo"));
    EXPECT_EQ(prompter.calls.back().text, _("set_logo_applied"));
    EXPECT_EQ(sc::get_setting(QStringLiteral("pdf_logo_path")), target_png);
    EXPECT_EQ(testing_support::read_file(target_png), testing_support::read_file(png));
    EXPECT_EQ(field<QLabel>(view, QStringLiteral("LogoStatus"))->text(),
              _("set_logo_status_custom", {{"name", QStringLiteral("custom_logo.png")}}));
    EXPECT_FALSE(field<QLabel>(view, QStringLiteral("LogoPreview"))->pixmap().isNull());

    // The current copy chosen as its own source: read before it is replaced, so it survives whole.
    const QByteArray original = testing_support::read_file(target_png);
    // Picking custom_logo.png itself as the source must not truncate it. The bytes read before the
    // click are compared after it.
    prompter.open_files.push_back({target_png});
    click(view, QStringLiteral("set_choose_logo"));
    EXPECT_EQ(prompter.calls.back().kind, QStringLiteral("information"));
    EXPECT_EQ(testing_support::read_file(target_png), original);

    // A JPEG after the PNG: the PNG copy stays; a name without extension, or a dot file, is a PNG.
    const QString jpg = QDir::home().filePath(QStringLiteral("foto.JPEG"));
    // foto.JPEG is stored as custom_logo.jpeg and the setting points there. The earlier
    // custom_logo.png is left on disk.
    QImage(8, 8, QImage::Format_RGB32).save(jpg, "JPEG");
    prompter.open_files.push_back({jpg});
    click(view, QStringLiteral("set_choose_logo"));
    EXPECT_EQ(sc::get_setting(QStringLiteral("pdf_logo_path")), QDir(config::DATA_DIR()).filePath(QStringLiteral("custom_logo.jpeg")));
    EXPECT_TRUE(QFile::exists(target_png));
    // A file named "logo" without an extension gets the PNG name, so the setting returns to
    // custom_logo.png.
    const QString bare = QDir::home().filePath(QStringLiteral("logo"));
    QFile::copy(png, bare);
    prompter.open_files.push_back({bare});
    click(view, QStringLiteral("set_choose_logo"));
    EXPECT_EQ(sc::get_setting(QStringLiteral("pdf_logo_path")), target_png);

    // Reset: the setting is emptied without a box, the copy stays.
    const std::size_t boxes = prompter.calls.size();
    // The default button opens no box, empties pdf_logo_path and leaves the copied file in place.
    // The status label then shows the default text.
    click(view, QStringLiteral("set_logo_default"));
    EXPECT_EQ(prompter.calls.size(), boxes);
    EXPECT_EQ(sc::get_setting(QStringLiteral("pdf_logo_path")), QString());
    EXPECT_TRUE(QFile::exists(target_png));
    EXPECT_EQ(field<QLabel>(view, QStringLiteral("LogoStatus"))->text(), _("set_logo_status_default"));
}

// For each unreadable source there is exactly one critical box titled set_error, and the earlier
// pdf_logo_path survives.
TEST_F(SettingsViewTest, AnUnreadableLogoShowsTheErrorAndKeepsTheSetting)
{
    sc::set_setting(QStringLiteral("pdf_logo_path"), QStringLiteral("/kept/logo.png"));
    SettingsView view(profile_id);
    // A FIFO is refused at once: its open would wait for a writer for ever.
    const QString fifo = QDir::home().filePath(QStringLiteral("logo.png"));
    // mkfifo returns 0 on success, and the case cannot continue without the FIFO.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const std::pair<QString, QString> unreadable[] = {
        {QDir::home().filePath(QStringLiteral("fehlt.png")), QString()},
        {fifo,
         _("common_err_read_file", {{"path", fifo}, {"error", QStringLiteral("Das ist keine gewöhnliche Datei.")}})},
    };
    // For the missing file only the text up to the error reason is compared, since the test does
    // not fix that reason. For the FIFO the whole message, with its fixed German reason, must
    // match.
    for (const auto& [path, reason] : unreadable) {
        SCOPED_TRACE(path.toStdString());
        // Clearing before each path makes the count of critical boxes apply to that path alone.
        prompter.calls.clear();
        prompter.open_files.push_back({path});
        click(view, QStringLiteral("set_choose_logo"));
        ASSERT_EQ(prompter.calls_of(QStringLiteral("critical")).size(), 1u);
        EXPECT_EQ(prompter.calls.back().title, _("set_error"));
        if (reason.isEmpty())
            EXPECT_TRUE(prompter.calls.back().text.startsWith(_("set_logo_error", {{"error", QString()}})));
        else
            EXPECT_EQ(prompter.calls.back().text, _("set_logo_error", {{"error", reason}}));
        EXPECT_EQ(sc::get_setting(QStringLiteral("pdf_logo_path")), QStringLiteral("/kept/logo.png"));
    }
}

// A next_invoice_nr of 150000 must be shown unchanged and survive a finance save. Counters drawn
// by other code while the view is open must not be overwritten.
TEST_F(SettingsViewTest, FinanceSaveKeepsCountersBeyondTheOldCeilingAndThoseDrawnMeanwhile)
{
    sc::save_profile(profile_id, {{QStringLiteral("next_invoice_nr"), 150000}, {QStringLiteral("next_offer_nr"), 7}});
    SettingsView view(profile_id);
    auto* invoice_nr = field<QSpinBox>(view, QStringLiteral("next_invoice_nr"));
    EXPECT_EQ(invoice_nr->value(), 150000);

    // Numbers drawn while the view is hidden show the next time it is shown.
    view.show();
    view.hide();
    sc::save_profile(profile_id, {{QStringLiteral("next_offer_nr"), 9}});
    view.show();
    EXPECT_EQ(field<QSpinBox>(view, QStringLiteral("next_offer_nr"))->value(), 9);

    type(view, QStringLiteral("bank_name"), QStringLiteral("Sparkasse"));
    // A blank prefix saves as "RE" and an empty currency as "EUR", as the checks below show.
    type(view, QStringLiteral("invoice_prefix"), QStringLiteral("  "));
    type(view, QStringLiteral("currency"), QString());
    // An offer drawn after the view was shown is not set back by the save.
    sc::save_profile(profile_id, {{QStringLiteral("next_offer_nr"), 10}});
    click(view, QStringLiteral("set_save_finance"));
    EXPECT_EQ(prompter.calls.back().text, _("set_finance_saved"));
    const auto profile = sc::get_profile(profile_id);
    EXPECT_EQ(profile->bank_name, QStringLiteral("Sparkasse"));
    EXPECT_EQ(profile->invoice_prefix, QStringLiteral("RE"));
    EXPECT_EQ(profile->next_invoice_nr, 150000);
    EXPECT_EQ(profile->next_offer_nr, 10);
    EXPECT_EQ(sc::get_currency(), QStringLiteral("EUR"));

    // A counter the user changes is written.
    field<QSpinBox>(view, QStringLiteral("next_offer_nr"))->setValue(42);
    type(view, QStringLiteral("currency"), QStringLiteral(" CHF "));
    click(view, QStringLiteral("set_save_finance"));
    EXPECT_EQ(sc::get_profile(profile_id)->next_offer_nr, 42);
    EXPECT_EQ(sc::get_currency(), QStringLiteral("CHF"));
    EXPECT_TRUE(field<QDoubleSpinBox>(view, QStringLiteral("km_rate"))->suffix().contains(QStringLiteral("CHF/km")));
    sc::set_currency(QStringLiteral("EUR"));
}

// The view is shown at a fixed size and made the active window so that click_and_type reaches the
// fields through real input. The typed digits must replace the old value (noted per case) rather
// than be appended to it.
TEST_F(SettingsViewTest, ANumberTypedAfterAClickReplacesTheValueShown)
{
    sc::save_profile(profile_id, {{QStringLiteral("name"), QStringLiteral("DJ Test")},
                                  {QStringLiteral("next_invoice_nr"), 3},
                                  {QStringLiteral("home_lat"), 52.52}});
    SettingsView view(profile_id);
    view.resize(1280, 800);
    view.show();
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    struct Case {
        int tab;
        const char* field;
        const char* typed;
        const char* save;
    };
    const Case cases[] = {
        {2, "smtp_port", "465", "set_save_email"},        // 587 before
        {1, "next_invoice_nr", "42", "set_save_finance"}, // 3 before
        {0, "home_lat", "48.137", "set_save_profile"},    // 52.52 before
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // Tab indices follow the tab order: 0 profile, 1 finance, 2 email. Switching first makes
        // the target field visible to the click.
        view.findChild<QTabWidget*>()->setCurrentIndex(c.tab);
        testing_support::click_and_type(field<QWidget>(view, QString::fromLatin1(c.field)),
                                        QString::fromLatin1(c.typed));
        click(view, QString::fromLatin1(c.save));
    }
    EXPECT_EQ(sc::get_setting(QStringLiteral("smtp_port")), QStringLiteral("465"));
    const auto profile = sc::get_profile(profile_id);
    EXPECT_EQ(profile->next_invoice_nr, 42);
    EXPECT_EQ(profile->home_lat, 48.137);
}

// The VAT rate and km rate are read-only spin boxes. VAT and payment term show the config
// constants.
TEST_F(SettingsViewTest, TheFixedFinanceDefaultsAreShownReadOnly)
{
    SettingsView view(profile_id);
    auto* vat = field<QDoubleSpinBox>(view, QStringLiteral("default_vat"));
    EXPECT_EQ(vat->value(), config::DEFAULT_TAX_RATE);
    EXPECT_TRUE(vat->isReadOnly());
    EXPECT_EQ(field<QSpinBox>(view, QStringLiteral("payment_term"))->value(), config::DEFAULT_PAYMENT_DAYS);
    EXPECT_TRUE(field<QDoubleSpinBox>(view, QStringLiteral("km_rate"))->isReadOnly());
}

// With no credential store the email save shows one critical box and no information box. The host
// is still stored trimmed. The box must not echo the password, and no settings row may contain any
// part of it.
TEST_F(SettingsViewTest, WithoutACredentialStoreTheEmailTabSaysSoAndStoresThePasswordNowhere)
{
    SettingsView view(profile_id);
    type(view, QStringLiteral("smtp_host"), QStringLiteral(" smtp.example.test "));
    type(view, QStringLiteral("smtp_user"), QStringLiteral("dj@example.test"));
    const QString secret = QStringLiteral(" geheim mit Leerzeichen ");
    type(view, sc::SMTP_PASSWORD_KEY, secret);
    click(view, QStringLiteral("set_save_email"));
    ASSERT_EQ(prompter.calls.size(), 1u);
    EXPECT_EQ(prompter.calls[0].kind, QStringLiteral("critical"));
    EXPECT_FALSE(prompter.calls[0].text.contains(secret.trimmed()));
    EXPECT_TRUE(prompter.calls_of(QStringLiteral("information")).empty());
    EXPECT_EQ(sc::get_setting(QStringLiteral("smtp_host")), QStringLiteral("smtp.example.test"));
    // The settings table is queried directly, so a password stored under any key would be found.
    database::db_session([&](database::Session& s) {
        EXPECT_EQ(s.scalar(QStringLiteral("SELECT COUNT(*) FROM settings WHERE value LIKE '%geheim%'")).toInt(), 0);
    });

    // The connection test stops at the failed save and says why it did not run: nothing is sent,
    // the button comes back.
    prompter.calls.clear();
    // The connection test saves first. When the save fails it shows only the fixed explanation,
    // and the button is enabled again with its original label.
    click(view, QStringLiteral("set_test_connection"));
    ASSERT_EQ(prompter.calls.size(), 1u);
    EXPECT_EQ(prompter.calls[0].kind, QStringLiteral("critical"));
    EXPECT_EQ(prompter.calls[0].title, QStringLiteral("Verbindungstest fehlgeschlagen"));
    EXPECT_EQ(prompter.calls[0].text,
              QStringLiteral("Die Verbindung wurde nicht getestet: Das Passwort konnte nicht gespeichert werden, weil "
                             "kein Passwortspeicher des Systems (Schlüsselbund) erreichbar ist, und der Test meldet "
                             "sich mit dem gespeicherten Passwort an. Entsperre oder richte den Schlüsselbund ein und "
                             "teste erneut."));
    auto* test = field<QPushButton>(view, QStringLiteral("set_test_connection"));
    EXPECT_TRUE(test->isEnabled());
    EXPECT_EQ(test->text(), QStringLiteral("📨  ") + _("set_test_connection"));
}

// With no host, the email save runs first (information box), then the host warning follows. That
// makes two boxes in this order.
TEST_F(SettingsViewTest, TheSmtpTestWithoutHostSavesFirstThenWarns)
{
    SettingsView view(profile_id);
    click(view, QStringLiteral("set_test_connection"));
    ASSERT_EQ(prompter.calls.size(), 2u);
    EXPECT_EQ(prompter.calls[0].text, _("set_email_saved"));
    EXPECT_EQ(prompter.calls[1].kind, QStringLiteral("warning"));
    EXPECT_EQ(prompter.calls[1].text, _("set_enter_smtp_host"));
}

// The interval 2000 is stored as 1440. The notifications_changed signal must fire after the
// settings are written but before any box.
TEST_F(SettingsViewTest, TheNotificationSaveSignalsBeforeItsBox)
{
    SettingsView view(profile_id);
    field<QCheckBox>(view, QStringLiteral("notify_enabled"))->setChecked(false);
    field<QSpinBox>(view, QStringLiteral("notify_interval_min"))->setValue(2000);
    // The sentinel 99 stays if the signal never fires, so the check against 0 fails in that case
    // as well.
    std::size_t boxes_at_signal = 99;
    QObject::connect(&view, &SettingsView::notifications_changed, [&] {
        boxes_at_signal = prompter.calls.size();
        EXPECT_EQ(sc::get_setting(QStringLiteral("notify_interval_min")), QStringLiteral("1440"));
    });
    click(view, QStringLiteral("set_save_notifications"));
    EXPECT_EQ(boxes_at_signal, 0u);
    EXPECT_EQ(sc::get_setting(QStringLiteral("notify_enabled")), QStringLiteral("0"));
    EXPECT_EQ(prompter.calls.back().text, _("set_notifications_saved"));
}

TEST_F(SettingsViewTest, BackupSettingsAndABackupMadeAtOnce)
{
    SettingsView view(profile_id);
    // The remote is saved trimmed, and the keep days as typed.
    type(view, QStringLiteral("rclone_remote"), QStringLiteral("  dest:/tmp  "));
    field<QSpinBox>(view, QStringLiteral("backup_keep_days"))->setValue(12);
    click(view, QStringLiteral("set_save_backup"));
    EXPECT_EQ(sc::get_setting(QStringLiteral("rclone_remote")), QStringLiteral("dest:/tmp"));
    EXPECT_EQ(sc::get_setting(QStringLiteral("backup_keep_days")), QStringLiteral("12"));
    EXPECT_EQ(prompter.calls.back().text, _("set_backup_saved"));

    // A remote typed but not saved makes no cloud copy; the stored one is cleared first.
    sc::set_setting(QStringLiteral("rclone_remote"), QString());
    type(view, QStringLiteral("rclone_remote"), QStringLiteral("dest:/elsewhere"));
    auto* button = field<QPushButton>(view, QStringLiteral("set_backup_now"));
    QString seen_during;
    // The step hook records the button's label and enabled state while the backup runs: "⏳
    // creating" and "-" for disabled. It is reset to an empty function afterwards so later cases
    // run without it.
    backup_service::set_step_hook_for_tests([&](const QString&) { seen_during = button->text() + QLatin1String(button->isEnabled() ? "+" : "-"); });
    click(view, QStringLiteral("set_backup_now"));
    backup_service::set_step_hook_for_tests({});
    EXPECT_EQ(seen_during, QStringLiteral("⏳  ") + _("backup_creating") + QStringLiteral("-"));
    EXPECT_TRUE(button->isEnabled());
    ASSERT_EQ(backup_service::list_backups().size(), 1u);
    EXPECT_EQ(prompter.calls.back().title, _("set_backup"));
    EXPECT_EQ(prompter.calls.back().text, _("set_backup_created", {{"name", backup_service::list_backups().front().filename}}));
}

TEST_F(SettingsViewTest, AFailedBackupShowsItsErrorAndGivesTheButtonBack)
{
    SettingsView view(profile_id);
    // Throwing from the step hook makes the backup fail. Exactly one critical box must carry the
    // exception text. The button must be enabled again with its normal label.
    backup_service::set_step_hook_for_tests([](const QString&) { throw std::runtime_error("Kein Platz auf dem Gerät"); });
    click(view, QStringLiteral("set_backup_now"));
    backup_service::set_step_hook_for_tests({});
    ASSERT_EQ(prompter.calls_of(QStringLiteral("critical")).size(), 1u);
    EXPECT_EQ(prompter.calls.back().title, _("set_backup_error"));
    EXPECT_TRUE(prompter.calls.back().text.contains(QStringLiteral("Kein Platz")));
    auto* button = field<QPushButton>(view, QStringLiteral("set_backup_now"));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("💾  ") + _("set_backup_now"));
}

} // namespace
