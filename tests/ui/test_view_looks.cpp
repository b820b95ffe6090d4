// The views as users see them, on the real widgets: user text shown exactly as typed ("&" in
// buttons, markup in tooltips and labels), chips and forms that are never cut off or scroll
// sideways, the sizes each list gives its filter row and tiles, and the dark theme's
// counterparts of fixed light colours, read from the shipped style sheets.

#include "config.h"
#include "controllers/contact_controller.h"
#include "controllers/finance_controller.h"
#include "controllers/gig_controller.h"
#include "i18n.h"
#include "platform/clock.h"
#include "services/backup_service.h"
#include "support/fixtures.h"
#include "ui/backup/backup_view.h"
#include "ui/contacts/contact_detail_panel.h"
#include "ui/contacts/contact_dialog.h"
#include "ui/contacts/contacts_view.h"
#include "ui/contracts/contract_dialogs.h"
#include "ui/dashboard/dashboard_view.h"
#include "ui/finance/dashboard_tab.h"
#include "ui/finance/finance_view.h"
#include "ui/finance/invoice_dialog.h"
#include "ui/finance/invoice_panels.h"
#include "ui/gigs/calendar_view.h"
#include "ui/gigs/gig_checklists.h"
#include "ui/gigs/gig_detail_panel.h"
#include "ui/gigs/gig_dialog.h"
#include "ui/gigs/gig_list.h"
#include "ui/gigs/gigs_view.h"
#include "ui/main_window.h"
#include "ui/prompter.h"
#include "ui/setlists/setlist_view.h"
#include "ui/settings/settings_view.h"
#include "ui/theme.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/next_action_bar.h"
#include "ui/widgets/record_views.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

using i18n::_;
namespace cc = contact_controller;

namespace {

const QString kMarkup = QStringLiteral("<b>Bold</b> <font color=red>Red</font>");

/// What a button shows of `text`: a single "&" marks the next letter as its shortcut and is not
/// drawn, "&&" is drawn as "&".
QString shown_text(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&'))
                out += text[++i];
            continue;
        }
        out += text[i];
    }
    return out;
}

/// The text a tooltip shows: markup is rendered (and so lost), plain text stays.
QString tooltip_shows(const QString& tip)
{
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument doc;
    doc.setHtml(tip);
    return doc.toPlainText();
}

QString sheet_text(const QString& file)
{
    return QString::fromUtf8(testing_support::read_file(QStringLiteral(TARVELLO_SOURCE_DIR "/assets/styles/") + file));
}

/// The value of `property` in the rule whose selector list holds `selector`; empty when none.
QString rule_value(const QString& sheet, const QString& selector, const QString& property)
{
    static const QRegularExpression rule(QStringLiteral("([^{}]+)\\{([^}]*)\\}"));
    for (auto it = rule.globalMatch(sheet); it.hasNext();) {
        const auto m = it.next();
        QString selectors = m.captured(1);
        selectors.remove(
            QRegularExpression(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption));
        bool listed = false;
        for (const QString& s : selectors.split(QLatin1Char(',')))
            listed |= s.trimmed() == selector;
        if (!listed)
            continue;
        for (const QString& declaration : m.captured(2).split(QLatin1Char(';'))) {
            const qsizetype colon = declaration.indexOf(QLatin1Char(':'));
            if (colon > 0 && declaration.left(colon).trimmed() == property)
                return declaration.mid(colon + 1).trimmed();
        }
    }
    return {};
}

double luminance(const QColor& c)
{
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

class ViewLooks : public testing_support::DatabaseTest {
  protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        testing_support::empty_data();
        profile = cc::get_default_profile_id();
    }

    qint64 contact_with_tags(int count)
    {
        QStringList tags;
        for (int i = 0; i < count; ++i)
            tags << QStringLiteral("Agentur-Partner %1").arg(i);
        return cc::create_contact(
                   profile, {{QStringLiteral("name"), QStringLiteral("Club Süd")}, {QStringLiteral("tag_names"), tags}})
            .id;
    }

    qint64 gig(const QString& title)
    {
        return gig_controller::create_gig(
                   profile, {{QStringLiteral("title"), title}, {QStringLiteral("date"), platform::clock::today()}})
            .gig.id;
    }

    /// A window that carries a shipped theme sheet, as the main window does.
    static void use_sheet(QWidget& host, bool dark)
    {
        host.setStyleSheet(sheet_text(dark ? QStringLiteral("dark.qss") : QStringLiteral("light.qss")));
    }

    ui::ScriptedPrompter prompter;
    qint64 profile = 0;
};

// --- User text -----------------------------------------------------------------------------------

TEST_F(ViewLooks, UserTextInButtonsAndCheckBoxesShowsItsAmpersandAndTakesNoShortcut)
{
    const qint64 id = gig(QStringLiteral("Drum & Bass Night"));
    std::vector<std::pair<QString, QAbstractButton*>> seen; // typed text, the button showing it

    // Checklist entries: a ticked box would be stored, so a shortcut that ticks it is a fault.
    ui::gigs::ChecklistTab checklist(QStringLiteral("tech"));
    checklist.set_gig(id);
    for (const QString& entry : {QStringLiteral("Mixer & DJM-900"), QStringLiteral("R&B Kiste")}) {
        prompter.texts.push_back(entry);
        checklist.add_button()->click();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the rows of earlier builds
    QList<QCheckBox*> boxes;
    for (QCheckBox* box : checklist.findChildren<QCheckBox*>())
        if (box->parentWidget()->objectName() == QStringLiteral("ChecklistRow"))
            boxes << box;
    ASSERT_EQ(boxes.size(), 2);
    seen.push_back({QStringLiteral("Mixer & DJM-900"), boxes[0]});
    seen.push_back({QStringLiteral("R&B Kiste"), boxes[1]});

    // Calendar bars and the day pop-up's entries.
    std::vector<models::Gig> gigs;
    for (int i = 0; i < 4; ++i) {
        models::Gig g;
        g.id = i + 1;
        g.title = QStringLiteral("Drum & Bass %1").arg(i);
        g.date = platform::clock::today();
        gigs.push_back(g);
    }
    ui::gigs::DayCell cell(platform::clock::today(), gigs, false);
    const auto bars = cell.findChildren<ui::gigs::GigEventButton*>();
    ASSERT_FALSE(bars.isEmpty());
    seen.push_back({QStringLiteral("Drum & Bass 0"), bars.front()});
    QString popup_text;
    QKeySequence popup_shortcut;
    prompter.dialogs.push_back([&](QDialog& popup) {
        const auto entries = popup.findChildren<QPushButton*>(QStringLiteral("PopupGig"));
        if (!entries.isEmpty()) {
            popup_text = shown_text(entries.back()->text());
            popup_shortcut = entries.back()->shortcut();
        }
        return int(QDialog::Rejected);
    });
    ASSERT_NE(cell.more_button(), nullptr);
    cell.more_button()->click();
    EXPECT_EQ(popup_text, QStringLiteral("Drum & Bass 3"));
    EXPECT_TRUE(popup_shortcut.isEmpty());

    // A tag chip and a filter button.
    ui::contacts::TagEditor tags;
    tags.add_tag(QStringLiteral("R&B"));
    seen.push_back({QStringLiteral("  R&B  ×"), tags.chips().front()});
    ui::FilterButtonRow filters({{QStringLiteral("a"), QStringLiteral("Club & Bar")}});
    seen.push_back({QStringLiteral("Club & Bar"), filters.button(QStringLiteral("a"))});

    for (const auto& [typed, button] : seen) {
        EXPECT_EQ(shown_text(button->text()), typed);
        EXPECT_TRUE(button->shortcut().isEmpty()) << typed.toStdString();
    }
}

TEST_F(ViewLooks, TooltipsAndKpiValuesShowMarkupAsTyped)
{
    // A record table's cell tooltip and the contact list's tooltip.
    ui::RecordTableModel table({QStringLiteral("Name")});
    table.set_rows({{1, {{kMarkup}}}});
    EXPECT_EQ(tooltip_shows(table.index(0, 0).data(Qt::ToolTipRole).toString()), kMarkup);
    EXPECT_EQ(table.index(0, 0).data(Qt::DisplayRole).toString(), kMarkup);

    cc::create_contact(
        profile, {{QStringLiteral("name"), kMarkup}, {QStringLiteral("company"), QStringLiteral("R&B <i>Kiste</i>")}});
    ui::contacts::ContactListPanel list(profile);
    ASSERT_EQ(list.model()->rowCount(), 1);
    EXPECT_EQ(tooltip_shows(list.model()->index(0, 0).data(Qt::ToolTipRole).toString()),
              kMarkup + QStringLiteral(" · R&B <i>Kiste</i>"));

    // Line breaks of a tooltip stay line breaks.
    EXPECT_EQ(tooltip_shows(ui::plain_tooltip(QStringLiteral("a <b>\nb"))), QStringLiteral("a <b>\nb"));

    // The KPI values of both dashboards carry the currency text as typed.
    const QString typed = QStringLiteral("12 <b>EUR</b>");
    ui::dashboard::KpiCard card(QStringLiteral("💰"), QStringLiteral("Umsatz"));
    card.set_value(typed);
    QLabel* value = nullptr;
    for (QLabel* label : card.findChildren<QLabel*>())
        if (label->text() == typed)
            value = label;
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->textFormat(), Qt::PlainText);
    ui::finance::KpiCard finance_card(QStringLiteral("Umsatz"));
    finance_card.set_value(typed);
    EXPECT_EQ(finance_card.value_label()->textFormat(), Qt::PlainText);
}

// --- Nothing cut off, no sideways scrolling ----------------------------------------------------

TEST_F(ViewLooks, TwelveTagChipsFlowOntoFurtherRowsAndNoneIsCut)
{
    const qint64 id = contact_with_tags(12);
    ui::contacts::ContactDetailPanel panel(profile);
    panel.resize(700, 800);
    panel.show();
    panel.load_contact(id);
    QApplication::processEvents();
    auto* chips = panel.findChild<QWidget*>(QStringLiteral("TagChips"));
    ASSERT_NE(chips, nullptr);
    const auto labels = chips->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 12);
    std::set<int> rows;
    for (QLabel* chip : labels) {
        EXPECT_GE(chip->width(), chip->sizeHint().width()) << chip->text().toStdString();
        EXPECT_LE(chip->geometry().right(), chips->width()) << chip->text().toStdString();
        rows.insert(chip->y());
    }
    EXPECT_GT(rows.size(), 1u);

    ui::contacts::ContactDialog dialog(cc::get_contact(id));
    dialog.show();
    QApplication::processEvents();
    auto* scroll = dialog.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
    EXPECT_EQ(dialog.width(), 520); // as wide as before: the chips take rows, not width
    std::set<int> chip_rows;
    for (ui::contacts::TagChip* chip : dialog.tag_editor()->chips()) {
        EXPECT_GE(chip->width(), chip->sizeHint().width());
        EXPECT_LE(chip->geometry().right(), dialog.tag_editor()->width());
        chip_rows.insert(chip->y());
    }
    EXPECT_GT(chip_rows.size(), 1u);
}

TEST_F(ViewLooks, RecordDialogsOpenAtTheirFormsSizeWithinTheScreenAndNeverScrollSideways)
{
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    ui::contacts::ContactDialog contact(cc::get_contact(contact_with_tags(12)));
    ui::gigs::GigDialog gig_dialog(profile);
    for (QDialog* dialog : {static_cast<QDialog*>(&contact), static_cast<QDialog*>(&gig_dialog)}) {
        SCOPED_TRACE(dialog->windowTitle().toStdString());
        dialog->show();
        QApplication::processEvents();
        auto* scroll = dialog->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        QWidget* form = scroll->widget();
        EXPECT_LE(dialog->height(), screen.height());
        EXPECT_LE(dialog->width(), screen.width());
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
        EXPECT_GE(form->width(), form->minimumSizeHint().width()); // no field cut at the right
        EXPECT_LE(form->width(), scroll->viewport()->width());
        // Either the whole form shows, or the dialog already takes the screen's height.
        if (scroll->verticalScrollBar()->isVisible())
            EXPECT_GE(dialog->height(), screen.height() - 48);
        else
            EXPECT_GE(scroll->viewport()->height(), form->height());
    }
    EXPECT_GT(gig_dialog.height(), 409); // the old fixed opening size showed a third of the form
}

// --- The lists' own sizes -------------------------------------------------------------------------

TEST_F(ViewLooks, FilterRowsTakeTheSizesOfTheirLists)
{
    ui::contacts::ContactListPanel contacts(profile);
    ui::gigs::GigListPanel gigs(profile);
    ui::finance::InvoiceListPanel invoices(profile);
    struct Case {
        const char* list;
        ui::FilterButtonRow* row;
        QMargins margins;
        int spacing;
        int font_px;
        int height; // 0: not fixed
    };
    const Case cases[] = {{"contacts", contacts.type_filters(), {6, 4, 6, 4}, 4, 11, 0},
                          {"gigs", gigs.status_filters(), {6, 3, 6, 3}, 3, 10, 0},
                          {"invoices", invoices.filters(), {0, 0, 0, 0}, 4, 11, 26}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(c.row->layout()->contentsMargins(), c.margins);
        EXPECT_EQ(c.row->layout()->spacing(), c.spacing);
        const auto buttons = c.row->findChildren<QAbstractButton*>();
        ASSERT_FALSE(buttons.isEmpty());
        for (QAbstractButton* button : buttons) {
            button->ensurePolished();
            EXPECT_EQ(button->font().pixelSize(), c.font_px);
            if (c.height) {
                EXPECT_EQ(button->height(), c.height);
            }
        }
    }
    // At their lists' widths no label is cut: the buttons stand side by side in their order,
    // and only what does not fit beside the others starts a further row at the left.
    contacts.resize(360, 600);
    gigs.resize(320, 600);
    invoices.resize(520, 600);
    for (QWidget* list :
         {static_cast<QWidget*>(&contacts), static_cast<QWidget*>(&gigs), static_cast<QWidget*>(&invoices)})
        list->show();
    QApplication::processEvents();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        QAbstractButton* previous = nullptr;
        for (QAbstractButton* button : c.row->findChildren<QAbstractButton*>()) {
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
            EXPECT_LE(button->geometry().right(), c.row->width());
            if (previous && button->y() == previous->y()) {
                EXPECT_GT(button->x(), previous->geometry().right());
            } else if (previous) {
                EXPECT_EQ(button->x(), c.row->layout()->contentsMargins().left());
            }
            previous = button;
        }
    }
}

TEST_F(ViewLooks, InfoTileValuesAndTitlesAsTheirPanelsSay)
{
    const qint64 contact = cc::create_contact(profile, {{QStringLiteral("name"), QStringLiteral("Club")},
                                                        {QStringLiteral("phone"), QStringLiteral("030 1")}})
                               .id;
    QWidget host;
    use_sheet(host, true);
    auto& contact_panel = *new ui::contacts::ContactDetailPanel(profile, &host);
    contact_panel.load_contact(contact);
    auto& gig_panel = *new ui::gigs::GigDetailPanel(profile, &host);
    auto& invoice_panel = *new ui::finance::InvoiceDetailPanel(profile, &host);
    host.show();
    QApplication::processEvents();

    const auto font_of = [](ui::InfoTile* tile) {
        tile->value_label()->ensurePolished();
        return std::pair{tile->value_label()->font().pixelSize(), tile->value_label()->font().bold()};
    };
    EXPECT_EQ(font_of(contact_panel.phone_tile()), std::pair(11, false));
    EXPECT_EQ(font_of(gig_panel.findChildren<ui::InfoTile*>().front()), std::pair(11, true));

    // The invoice tiles' titles: #666, and a translucent white on the navy gross tile, whatever
    // the theme says about labels.
    const auto title_color = [](ui::InfoTile* tile) {
        auto* title = tile->findChild<QLabel*>(QStringLiteral("InfoTileTitle"));
        title->ensurePolished();
        return title->palette().color(QPalette::WindowText);
    };
    EXPECT_EQ(title_color(invoice_panel.tile(0)), QColor(QStringLiteral("#666")));
    const QColor gross = title_color(invoice_panel.tile(2));
    EXPECT_EQ(gross.rgb(), QColor(Qt::white).rgb());
    EXPECT_NEAR(gross.alphaF(), 0.7, 0.01);

    // The invoice's next-action bar sits tighter than the contact's and the gig's.
    EXPECT_EQ(invoice_panel.next_action_bar()->layout()->contentsMargins(), QMargins(10, 4, 10, 4));
    EXPECT_EQ(contact_panel.next_action_bar()->layout()->contentsMargins(), QMargins(14, 6, 14, 6));
}

// --- Finance tables and the line-item editor ------------------------------------------------------

TEST_F(ViewLooks, LineItemQuantityStoredInvoiceWithoutItemsAndFramelessCells)
{
    const qint64 contact = cc::create_contact(profile, {{QStringLiteral("name"), QStringLiteral("Club")}}).id;
    const models::Invoice empty =
        finance_controller::create_invoice(profile, {{QStringLiteral("contact_id"), contact}}, {});
    QWidget host;
    auto* dialog = new ui::finance::InvoiceDialog(profile, finance_controller::get_invoice(empty.id), &host);
    ui::finance::ItemsEditor* editor = dialog->editor();
    EXPECT_EQ(editor->row_count(), 0);
    for (QLabel* sum : {editor->net_label(), editor->vat_label(), editor->gross_label()})
        EXPECT_EQ(sum->text(), _("common_dash"));

    editor->_add_row();
    QDoubleSpinBox* quantity = editor->qty_field(0);
    EXPECT_DOUBLE_EQ(quantity->minimum(), 0.001);
    const QLocale locale = quantity->locale();
    EXPECT_EQ(quantity->text(), locale.toString(1.0, 'f', 2));
    quantity->setValue(0.0);
    EXPECT_DOUBLE_EQ(quantity->value(), 0.001);
    EXPECT_EQ(quantity->text(), locale.toString(0.001, 'f', 3));
    quantity->setValue(2.125);
    EXPECT_DOUBLE_EQ(editor->get_items().front()[QStringLiteral("quantity")].toDouble(), 2.125);

    // The theme boxes every field; inside the table the cells are frameless.
    use_sheet(host, true);
    dialog->setWindowFlags(Qt::Widget);
    host.show();
    QApplication::processEvents();
    QLineEdit* description = editor->desc_field(0);
    EXPECT_EQ(description->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, description), 0);
}

TEST_F(ViewLooks, OverdueAmountsKeepAGapToTheDueDate)
{
    const qint64 contact = cc::create_contact(profile, {{QStringLiteral("name"), QStringLiteral("Club")}}).id;
    const finance_controller::ItemMaps items{QVariantMap{{QStringLiteral("description"), QStringLiteral("Gage")},
                                                         {QStringLiteral("quantity"), 1.0},
                                                         {QStringLiteral("unit_price"), 10374520.08},
                                                         {QStringLiteral("tax_rate"), 19.0}}};
    const models::Invoice invoice = finance_controller::create_invoice(
        profile,
        {{QStringLiteral("contact_id"), contact}, {QStringLiteral("due_date"), platform::clock::today().addDays(-30)}},
        items);
    finance_controller::set_invoice_status(invoice.id, models::InvoiceStatus::SENT);
    QWidget host;
    use_sheet(host, false);
    auto* tab = new ui::finance::DashboardTab(profile, &host);
    host.resize(1000, 700);
    host.show();
    QApplication::processEvents();
    QTableView* table = tab->overdue_view();
    ASSERT_GE(table->model()->rowCount(), 1);
    const auto text_rect = [&](int column) {
        QStyleOptionViewItem option;
        option.initFrom(table);
        option.rect = table->visualRect(table->model()->index(0, column));
        option.widget = table;
        option.features |= QStyleOptionViewItem::HasDisplay;
        option.text = table->model()->index(0, column).data().toString();
        return table->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, table);
    };
    const QFontMetrics metrics(table->font());
    const QString amount = table->model()->index(0, 2).data().toString();
    const int amount_end = text_rect(2).right();
    const int date_start = text_rect(3).left();
    EXPECT_GE(metrics.horizontalAdvance(amount), 1);
    EXPECT_GE(date_start - amount_end, 8);
    // The eight-digit amount still fits its column.
    EXPECT_LE(metrics.horizontalAdvance(amount), text_rect(2).width()) << amount.toStdString();
}

// --- Setlist numbers ------------------------------------------------------------------------------

TEST(SetlistNumbers, PointsOfOneAndTwoDigitNumbersStandOneAboveTheOther)
{
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(13);
    const QFontMetrics metrics(font);
    const QRect text(10, 0, 400, 20);
    const int right = ui::setlists::entry_number_rect(metrics, text, QStringLiteral("9.")).right();
    for (const char* number : {"1.", "10.", "99.", "111."})
        EXPECT_EQ(ui::setlists::entry_number_rect(metrics, text, QString::fromLatin1(number)).right(), right) << number;
    EXPECT_GE(ui::setlists::entry_number_rect(metrics, text, QStringLiteral("111.")).left(), text.left());
}

// --- Dark counterparts ----------------------------------------------------------------------------

TEST(ThemeSheets, FixedLightColoursHaveDarkCounterpartsOfAtLeastFourAndAHalfToOne)
{
    const QString dark = sheet_text(QStringLiteral("dark.qss"));
    const QString light = sheet_text(QStringLiteral("light.qss"));
    ASSERT_FALSE(dark.isEmpty());
    struct Case {
        const char* selector;
        const char* light_color;      // as the views' descriptions fix it
        const char* light_background; // where they give one; empty: the widget is transparent
        const char* backdrop;         // the rule whose background it stands on when transparent
    };
    const Case cases[] = {
        {"QLabel#TravelTotal", "#555", "", "QDialog"},
        {"QPushButton#MoreButton", "#3949ab", "", "QWidget[cellState=\"day\"]"},
        {"QPushButton#MoreButton", "#3949ab", "", "QWidget[cellState=\"weekend\"]"},
        {"QLabel#FormSection", "#3949ab", "", "QDialog"},
        {"QPushButton#CoordsToggle", "#3949ab", "", "QDialog"},
        {"QPushButton#NextActionDone", "#2e7d32", "#e8f5e9", ""},
        {"QPushButton#GigMaps", "#2e7d32", "#e8f5e9", ""},
        {"QLabel#AlertLineLate", "#c62828", "", "QDialog"},
        {"QPushButton#DangerButton", "#c62828", "", "QPushButton"},
        {"QPushButton#RowRemove", "#c62828", "", "QDialog"},
    };
    for (const Case& c : cases) {
        const QString selector = QString::fromUtf8(c.selector);
        SCOPED_TRACE(c.selector);
        EXPECT_EQ(QColor(rule_value(light, selector, QStringLiteral("color"))),
                  QColor(QString::fromLatin1(c.light_color)));
        const QString own_light_background = rule_value(light, selector, QStringLiteral("background"));
        if (*c.light_background) {
            EXPECT_EQ(QColor(own_light_background), QColor(QString::fromLatin1(c.light_background)));
        }

        const QColor text(rule_value(dark, selector, QStringLiteral("color")));
        ASSERT_TRUE(text.isValid());
        const QString own = rule_value(dark, selector, QStringLiteral("background"));
        const QColor background(
            *c.backdrop ? rule_value(dark, QString::fromUtf8(c.backdrop), QStringLiteral("background")) : own);
        ASSERT_TRUE(background.isValid());
        EXPECT_GE(contrast(text, background), 4.5)
            << text.name().toStdString() << " on " << background.name().toStdString();
    }
}

namespace {

/// A colour literal of the views' sources: where it stands and whether it reaches the theme's
/// ground as a text colour of its own.
struct ColourLiteral {
    QString file; // relative to src/ui
    int line = 0;
    QColor color;
    QString problem; // empty: readable, or passed to the theme's counterpart where it is used
};

/// `text` with the contents of every string literal blanked, so that the semicolons and braces
/// of style sheets do not count as the code's own.
QString code_only(QString text, const QList<std::pair<qsizetype, qsizetype>>& strings)
{
    for (const auto& [start, length] : strings)
        for (qsizetype i = start + 1; i < start + length - 1; ++i)
            if (text[i] != QLatin1Char('\n'))
                text[i] = QLatin1Char(' ');
    return text;
}

/// Every colour literal of src/ui inside a string (a style sheet, rich text, a QColor's name),
/// with the reason it may be unreadable on the dark theme's panel (#1a1e2c, where most text
/// stands): a text colour of a sheet without a background of its own under 4.5:1 there, or a
/// bare colour name under 4.5:1 that no call of the theme's counterpart takes.
std::vector<ColourLiteral> colour_literals()
{
    static const QRegularExpression line_comment(QStringLiteral("(?<![:\"])//[^\n]*"));
    static const QRegularExpression string_literal(QStringLiteral("R\"\\((?:.|\n)*?\\)\"|\"(?:[^\"\\\\\n]|\\\\.)*\""));
    static const QRegularExpression text_color(
        QStringLiteral("(?<![-\\w])color\\s*:\\s*(#[0-9a-fA-F]{3,6}\\b|white|black)"));
    static const QRegularExpression own_background(
        QStringLiteral("background(?:-color)?\\s*:\\s*(#[0-9a-fA-F]{3,6}\\b|white|black)"));
    static const QRegularExpression bare(QStringLiteral("^\"(#[0-9a-fA-F]{3}(?:[0-9a-fA-F]{3})?)\"$"));
    const QColor panel(0x1a, 0x1e, 0x2c);
    const QDir root(QStringLiteral(TARVELLO_SOURCE_DIR "/src/ui"));
    std::vector<ColourLiteral> found;
    QDirIterator it(root.path(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString text = QString::fromUtf8(testing_support::read_file(path)).remove(line_comment);
        QList<std::pair<qsizetype, qsizetype>> strings;
        for (auto m = string_literal.globalMatch(text); m.hasNext();) {
            const auto match = m.next();
            strings.push_back({match.capturedStart(), match.capturedLength()});
        }
        const QString code = code_only(text, strings);
        for (const auto& [start, length] : strings) {
            const QString literal = text.mid(start, length);
            ColourLiteral entry{
                root.relativeFilePath(path), int(text.left(start).count(QLatin1Char('\n'))) + 1, {}, {}};
            if (const auto b = bare.match(literal); b.hasMatch()) {
                // A colour name alone: fine where it reads anyway or where the statement hands it
                // to the theme's counterpart.
                entry.color = QColor(b.captured(1));
                // The statement: from the end of the one before (or the opening of its block) to its
                // own end; braces inside a line are initialiser lists.
                const qsizetype from =
                    std::max({code.lastIndexOf(QLatin1Char(';'), start), code.lastIndexOf(QStringLiteral("{\n"), start),
                              code.lastIndexOf(QStringLiteral("}\n"), start)});
                const qsizetype to = code.indexOf(QLatin1Char(';'), start);
                const QString statement = code.mid(from + 1, to < 0 ? -1 : to - from);
                const bool mapped = statement.contains(QStringLiteral("set_themed_sheet(")) ||
                                    statement.contains(QStringLiteral("readable_text"));
                if (!mapped && contrast(entry.color, panel) < 4.5)
                    entry.problem =
                        QStringLiteral("%1:1 on the dark panel").arg(contrast(entry.color, panel), 0, 'f', 2);
                found.push_back(entry);
                continue;
            }
            // A sheet that gives its own background shows the same pair in both themes.
            if (own_background.match(literal).hasMatch())
                continue;
            for (auto m = text_color.globalMatch(literal); m.hasNext();) {
                ColourLiteral declared = entry;
                declared.color = QColor(m.next().captured(1));
                if (contrast(declared.color, panel) < 4.5)
                    declared.problem =
                        QStringLiteral("text %1:1 on the dark panel").arg(contrast(declared.color, panel), 0, 'f', 2);
                found.push_back(declared);
            }
        }
    }
    return found;
}

} // namespace

// Every fixed colour of the views that can meet the dark theme's ground as text reads there: a
// text colour of an inline sheet or of rich text, and a colour name that a view takes for text.
// The few names below are not text on that ground, or become text only through the theme's
// counterpart (theme::readable_text, set_themed_sheet, the record tables' delegate) where they
// are used; a new unreadable colour anywhere else fails here.
TEST(ThemeSheets, EveryFixedColourOfTheViewsReadsOnTheDarkGroundOrHasItsCounterpart)
{
    const std::set<std::pair<QString, QString>> not_text_on_the_dark_ground{
        // Fills: avatars, tag chips, badges and status bars (white or dark text on them).
        {QStringLiteral("widgets/avatar_widget.h"), QStringLiteral("*")},
        {QStringLiteral("contacts/contact_dialog.cpp"), QStringLiteral("*")},
        {QStringLiteral("contacts/contact_detail_panel.cpp"), QStringLiteral("#5c6bc0")},
        // Badge texts on their own pale badge, the invoice tiles' texts on their own pale fills.
        {QStringLiteral("contacts/contacts_view.cpp"), QStringLiteral("*")},
        {QStringLiteral("finance/invoice_panels.cpp"), QStringLiteral("*")},
        // Status colours: badge fills, and cell colours drawn through the tables' delegate.
        {QStringLiteral("finance/status_meta.cpp"), QStringLiteral("*")},
        {QStringLiteral("finance/dashboard_tab.cpp"), QStringLiteral("#c62828")},
        {QStringLiteral("contracts/contracts_view.cpp"), QStringLiteral("#666666")},
        // The light theme's branch of a colour chosen by the theme flag, and the agenda's rule.
        {QStringLiteral("finance/dashboard_tab.cpp"), QStringLiteral("#3949ab")},
        {QStringLiteral("finance/dashboard_tab.cpp"), QStringLiteral("#1a237e")},
        {QStringLiteral("finance/dashboard_tab.cpp"), QStringLiteral("#313244")},
        {QStringLiteral("finance/dashboard_tab.cpp"), QStringLiteral("#5c6bc0")},
        {QStringLiteral("finance/dashboard_tab.cpp"), QStringLiteral("#444444")},
        {QStringLiteral("main_window.cpp"), QStringLiteral("#4f46e5")},
        {QStringLiteral("gigs/agenda_model.cpp"), QStringLiteral("#3949ab")},
        // Key figures: large bold values (3:1 suffices); the default accent is never shown.
        {QStringLiteral("dashboard/dashboard_view.h"), QStringLiteral("#1a237e")},
        {QStringLiteral("finance/dashboard_tab.h"), QStringLiteral("#1a237e")},
        {QStringLiteral("dashboard/dashboard_view.cpp"), QStringLiteral("#5c6bc0")},
        // Named colours that reach their labels through set_themed_sheet where they are used.
        {QStringLiteral("dashboard/dashboard_view.cpp"), QStringLiteral("#c62828")},
        {QStringLiteral("dashboard/dashboard_view.cpp"), QStringLiteral("#1976d2")},
        {QStringLiteral("dashboard/dashboard_view.cpp"), QStringLiteral("#2e7d32")},
        {QStringLiteral("dashboard/dashboard_view.cpp"), QStringLiteral("#666666")},
        {QStringLiteral("backup/backup_view.cpp"), QStringLiteral("#2e7d32")},
        {QStringLiteral("backup/backup_view.cpp"), QStringLiteral("#3949ab")},
        {QStringLiteral("backup/backup_view.cpp"), QStringLiteral("#c62828")},
        {QStringLiteral("settings/settings_view.cpp"), QStringLiteral("#666666")},
    };
    const auto literals = colour_literals();
    EXPECT_GT(literals.size(), 150u) << "the scan finds the views' colours";
    QStringList unreadable;
    for (const ColourLiteral& c : literals) {
        if (c.problem.isEmpty() || not_text_on_the_dark_ground.count({c.file, QStringLiteral("*")}) ||
            not_text_on_the_dark_ground.count({c.file, c.color.name()}))
            continue;
        unreadable << QStringLiteral("%1:%2 %3: %4").arg(c.file).arg(c.line).arg(c.color.name(), c.problem);
    }
    EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join(QLatin1Char('\n')).toStdString();
}

TEST(ThemeColours, CellColoursFixedForTheLightThemeAreReadableInTheDarkOne)
{
    // The status and overdue colours of the record tables, as the views fix them.
    const char* colors[] = {"#c62828", "#2e7d32", "#1565c0", "#757575", "#9e9e9e", "#f57f17", "#6a1b9a", "#43a047"};
    const QColor panel(0x22, 0x27, 0x39); // the lightest dark panel a table stands on
    for (const char* name : colors) {
        const QColor light(QString::fromLatin1(name));
        theme::set_dark(false);
        EXPECT_EQ(theme::readable_text(light), light) << name;
        theme::set_dark(true);
        const QColor dark = theme::readable_text(light);
        EXPECT_GE(contrast(dark, panel), 4.5) << name << " -> " << dark.name().toStdString();
        EXPECT_GE(contrast(dark, QColor(0x0f, 0x11, 0x1a)), 4.5) << name;
        // The same hue, only lighter: a red stays a red.
        EXPECT_NEAR(dark.hslHueF(), light.hslHueF(), 0.02) << name;
    }
    EXPECT_EQ(theme::readable_text(QColor(QStringLiteral("#e7e9f3"))), QColor(QStringLiteral("#e7e9f3")));
}

TEST_F(ViewLooks, TheRealWidgetsTakeTheirColoursFromTheThemeSheets)
{
    const qint64 id = gig(QStringLiteral("Sommerfest"));
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const QString sheet = sheet_text(dark ? QStringLiteral("dark.qss") : QStringLiteral("light.qss"));
        QWidget host;
        use_sheet(host, dark);
        auto* dialog = new ui::gigs::GigDialog(profile, std::nullopt, std::nullopt, std::nullopt, &host);
        dialog->setWindowFlags(Qt::Widget);
        auto* panel = new ui::gigs::GigDetailPanel(profile, &host);
        panel->load_gig(id);
        host.show();
        QApplication::processEvents();
        const auto color_of = [](QWidget* w) {
            w->ensurePolished();
            return w->palette().color(w->foregroundRole());
        };
        const std::pair<QWidget*, const char*> widgets[] = {
            {dialog->findChild<QLabel*>(QStringLiteral("TravelTotal")), "QLabel#TravelTotal"},
            {dialog->findChild<QLabel*>(QStringLiteral("FormSection")), "QLabel#FormSection"},
            {panel->findChild<QPushButton*>(QStringLiteral("GigMaps")), "QPushButton#GigMaps"},
            {panel->findChild<QPushButton*>(QStringLiteral("NextActionDone")), "QPushButton#NextActionDone"}};
        for (const auto& [widget, selector] : widgets) {
            ASSERT_NE(widget, nullptr) << selector;
            EXPECT_EQ(color_of(widget),
                      QColor(rule_value(sheet, QString::fromLatin1(selector), QStringLiteral("color"))))
                << selector;
        }
    }
}

} // namespace

// --- What the real widgets show in the dark theme -------------------------------------------------

namespace {

/// The colour most pixels of `rect` in `image` have: what a text there stands on.
QColor ground_of(const QImage& image, const QRect& rect)
{
    std::map<QRgb, int> counts;
    const QRect area = rect.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    return most == counts.end() ? QColor() : QColor::fromRgb(most->first);
}

/// `color` as it shows over `ground` (a translucent text colour mixes with what it stands on).
QColor over(const QColor& color, const QColor& ground)
{
    const double a = color.alphaF();
    return QColor::fromRgbF(float(color.redF() * a + ground.redF() * (1 - a)),
                            float(color.greenF() * a + ground.greenF() * (1 - a)),
                            float(color.blueF() * a + ground.blueF() * (1 - a)));
}

/// Every text colour the visible, enabled labels and buttons under `root` show on the dark
/// theme's own grounds, with what it stands on in a picture of `window`, that measures under
/// 4.5:1 (3:1 for large text: 24 px, or 19 px bold); one line each. Colours inside rich text
/// (spans, links) count too. Texts on fills of their own (badges, status bars, the ticked
/// filter) are the same in both themes and not counted; a ticked button's text colour is not
/// in its palette.
QStringList unreadable_texts(QWidget* window, QWidget* root)
{
    QCoreApplication::processEvents();
    const QImage picture = window->grab().toImage();
    QStringList found;
    static const QRegularExpression span_color(QStringLiteral("color:\\s*(#[0-9a-fA-F]{3,6})"));
    for (QWidget* w : root->findChildren<QWidget*>()) {
        auto* label = qobject_cast<QLabel*>(w);
        auto* button = qobject_cast<QAbstractButton*>(w);
        if ((!label && !button) || !w->isVisible() || !w->isEnabled() || w->visibleRegion().isEmpty() ||
            (button && button->isChecked()))
            continue;
        const QString text = label ? label->text() : button->text();
        if (text.trimmed().isEmpty())
            continue;
        const QRect shown = w->visibleRegion().boundingRect().translated(w->mapTo(window, QPoint(0, 0)));
        const QColor ground = ground_of(picture, shown);
        if (luminance(ground) > 0.1)
            continue;
        QList<QColor> colors{w->palette().color(w->foregroundRole())};
        if (label && (label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))) {
            for (auto m = span_color.globalMatch(text); m.hasNext();)
                colors << QColor(m.next().captured(1));
            if (text.contains(QStringLiteral("<a ")))
                colors << label->palette().color(QPalette::Link);
        }
        const QFontInfo font(w->font());
        const double needed = font.pixelSize() >= 24 || (font.bold() && font.pixelSize() >= 19) ? 3.0 : 4.5;
        for (const QColor& color : colors) {
            const QColor shows = over(color, ground);
            const double ratio = contrast(shows, ground);
            if (ratio < needed)
                found << QStringLiteral("%1 \"%2\": %3 on %4 = %5")
                             .arg(w->objectName(), text.left(40), shows.name(), ground.name())
                             .arg(ratio, 0, 'f', 2);
        }
    }
    found.removeDuplicates();
    return found;
}

/// unreadable_texts on every tab of every tab widget under `root`, one after the other.
QStringList unreadable_on_every_tab(QWidget* window, QWidget* root)
{
    QStringList found = unreadable_texts(window, root);
    for (QTabWidget* tabs : root->findChildren<QTabWidget*>())
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            found << unreadable_texts(window, root);
        }
    found.removeDuplicates();
    return found;
}

} // namespace

TEST_F(ViewLooks, ALinkInALabelPaintsTheThemesLinkColourAfterEverySwitch)
{
    theme::set_styles_dir(QStringLiteral(TARVELLO_SOURCE_DIR "/assets/styles"));
    ui::MainWindow window;
    auto* settings = new ui::settings::SettingsView(profile);
    window.replace_view(QStringLiteral("settings"), settings);
    window.resize(1280, 800);
    window.show();
    window.sidebar()->select(QStringLiteral("settings"));
    QLabel* hint = nullptr;
    for (QLabel* label : settings->findChildren<QLabel*>())
        if (label->text().contains(QStringLiteral("href=")))
            hint = label;
    ASSERT_NE(hint, nullptr);
    QTabWidget* tabs = settings->findChild<QTabWidget*>();
    for (int i = 0; i < tabs->count() && !hint->isVisible(); ++i)
        tabs->setCurrentIndex(i);
    ASSERT_TRUE(hint->isVisible());

    // The colour of the link as painted: of the label's pixels the most frequent clearly
    // coloured one (the hint's own text is grey, the grounds are nearly so).
    const auto painted_link = [&]() -> std::pair<QColor, QColor> {
        QCoreApplication::processEvents();
        const QImage picture = window.grab().toImage();
        const QRect shown = hint->rect().translated(hint->mapTo(&window, QPoint(0, 0)));
        std::map<QRgb, int> coloured;
        for (int y = shown.top(); y <= shown.bottom(); ++y)
            for (int x = shown.left(); x <= shown.right(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                if (std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 60)
                    ++coloured[c.rgb()];
            }
        const auto most = std::max_element(coloured.begin(), coloured.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        return {most == coloured.end() ? QColor() : QColor::fromRgb(most->first), ground_of(picture, shown)};
    };
    for (const bool dark : {false, true, false, true}) {
        SCOPED_TRACE(dark ? "to dark" : "to light");
        window._load_stylesheet(dark);
        const auto [link, ground] = painted_link();
        ASSERT_TRUE(link.isValid());
        EXPECT_EQ(link.name(), hint->palette().color(QPalette::Link).name());
        EXPECT_GE(contrast(link, ground), 4.5) << link.name().toStdString() << " on " << ground.name().toStdString();
    }
    theme::set_styles_dir({});
}

TEST_F(ViewLooks, EveryTextOfTheViewsReadsInTheDarkThemeAndTheLightOneKeepsItsColours)
{
    // What makes the views show their fixed colours: a contact with tags, a note in its log and
    // a gig with a fee and a reminder, an overdue invoice, a due next action, a backup.
    const QDate today = platform::clock::today();
    const qint64 club = contact_with_tags(2);
    cc::add_comm_entry(club, QStringLiteral("out"), QStringLiteral("call"), QStringLiteral("Rückruf"),
                       QStringLiteral("Wegen der Technik nachfragen"));
    cc::set_next_action(club, QStringLiteral("Angebot nachfassen"), today.addDays(-2));
    const qint64 id = gig_controller::create_gig(profile, {{QStringLiteral("title"), QStringLiteral("Sommerfest")},
                                                           {QStringLiteral("date"), today.addDays(3)},
                                                           {QStringLiteral("contact_id"), club},
                                                           {QStringLiteral("fee_gross"), 1500.0}})
                          .gig.id;
    gig_controller::add_reminder(id, QStringLiteral("custom"), 7, QStringLiteral("Rider schicken"));
    const finance_controller::ItemMaps items{QVariantMap{{QStringLiteral("description"), QStringLiteral("Gage")},
                                                         {QStringLiteral("quantity"), 1.0},
                                                         {QStringLiteral("unit_price"), 800.0},
                                                         {QStringLiteral("tax_rate"), 19.0}}};
    const models::Invoice invoice = finance_controller::create_invoice(
        profile, {{QStringLiteral("contact_id"), club}, {QStringLiteral("due_date"), today.addDays(-10)}}, items);
    finance_controller::set_invoice_status(invoice.id, models::InvoiceStatus::SENT);

    theme::set_styles_dir(QStringLiteral(TARVELLO_SOURCE_DIR "/assets/styles"));
    ui::MainWindow window;
    auto* backup = new ui::backup::BackupView(profile);
    window.replace_view(QStringLiteral("backup"), backup);
    auto* contacts = new ui::contacts::ContactsView(profile);
    window.replace_view(QStringLiteral("contacts"), contacts);
    auto* gigs = new ui::gigs::GigsView(profile);
    window.replace_view(QStringLiteral("gigs"), gigs);
    window.replace_view(QStringLiteral("finance"), new ui::finance::FinanceView(profile));
    window.replace_view(QStringLiteral("setlists"), new ui::setlists::SetlistView(profile));
    window.replace_view(QStringLiteral("settings"), new ui::settings::SettingsView(profile));
    window.resize(1440, 900);
    window.show();

    QStringList found;
    const auto check_sections = [&](const QStringList& keys) {
        for (const QString& key : keys) {
            window.sidebar()->select(key);
            found << unreadable_on_every_tab(&window, window.view(key));
        }
    };
    // Before the first backup ("Noch kein Backup"), then after it.
    check_sections({QStringLiteral("backup")});
    backup_service::create_local_backup();
    auto* dashboard = new ui::dashboard::DashboardView(profile);
    window.replace_view(QStringLiteral("dashboard"), dashboard);
    backup->refresh();
    contacts->_list_panel->select_contact(club);
    gigs->list()->select_gig(id);
    check_sections({QStringLiteral("dashboard"), QStringLiteral("backup"), QStringLiteral("contacts"),
                    QStringLiteral("gigs"), QStringLiteral("finance"), QStringLiteral("setlists"),
                    QStringLiteral("settings")});
    // The e-mail dialog of a contract, over the window.
    auto* mail = new ui::contracts::EmailSendDialog(QStringLiteral("a@b.de"), QStringLiteral("Vertrag"),
                                                    QStringLiteral("Hallo"), QString(), &window);
    mail->show();
    found << unreadable_texts(mail, mail);
    mail->close();
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();

    // The light theme keeps the colours the views fix, and a switch back brings the counterparts.
    const auto color_of = [](QWidget* w) {
        w->ensurePolished();
        return w->palette().color(w->foregroundRole()).name();
    };
    auto* tag_label = [&]() -> QLabel* {
        for (QLabel* label : contacts->findChildren<QLabel*>())
            if (label->text() == _("con_tags"))
                return label;
        return nullptr;
    }();
    ASSERT_NE(tag_label, nullptr);
    auto* setlist_delete =
        window.view(QStringLiteral("setlists"))->findChild<QPushButton*>(QStringLiteral("SetlistDelete"));
    ASSERT_NE(setlist_delete, nullptr);
    const std::pair<QWidget*, const char*> fixed[] = {{tag_label, "#666666"}, {setlist_delete, "#c62828"}};
    window._load_stylesheet(false);
    for (const auto& [widget, light] : fixed)
        EXPECT_EQ(color_of(widget), QString::fromLatin1(light));
    window._load_stylesheet(true);
    for (const auto& [widget, light] : fixed)
        EXPECT_EQ(color_of(widget), theme::readable_text_name(QString::fromLatin1(light)));
    // After the switch back, every view reads as before (links in labels of their own sheet too).
    found.clear();
    check_sections({QStringLiteral("dashboard"), QStringLiteral("backup"), QStringLiteral("contacts"),
                    QStringLiteral("settings")});
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
    theme::set_styles_dir({});
}
