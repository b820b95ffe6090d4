/*
 * Shows the finance overview: a year choice, four key-figure cards, a bar chart of revenue per
 * month and a table of overdue invoices. The constructor builds the widgets and reads the data at
 * once, or when the tab is first shown. Changing the year reads everything again. _refresh takes
 * the key figures from the finance controller, fills the cards and the chart, and gives the
 * overdue ids to the table model, which builds rows through overdue_rows one page at a time. The
 * amount column is fitted again only when its widest texts change, or after a style or font change
 * clears _fitted_amounts.
 */
#include "ui/finance/dashboard_tab.h"

#include "controllers/finance_controller.h"
#include "formatting.h"
#include "i18n.h"
#include "ui/finance/document_panels.h"
#include "ui/finance/status_meta.h"
#include "ui/prompter.h"
#include "ui/theme.h"
#include "ui/widgets/first_read.h"
#include "ui/widgets/record_views.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

using formatting::fmt_money;
using i18n::_;

namespace ui::finance {
namespace {

/// The overdue amounts' least width: an eight-digit sum with its currency and the cell padding.
/// Larger sums widen the column (see fit_digit_column).
constexpr int kOverdueAmountWidth = 130;

QLabel* bold_label(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("font-weight:bold;"));
    return label;
}

/// The overdue table's rows of a page of ids.
std::vector<RecordRow> overdue_rows(const std::vector<qint64>& ids)
{
    // Keeps the rows in the order of the ids. The controller is asked only for this page's ids.
    const QColor red(QStringLiteral("#c62828"));
    const QDate today = QDate::currentDate();
    return rows_in_order<RecordRow>(
        ids, finance_controller::get_overdue_lines(ids),
        [](const finance_controller::OverdueLine& line) { return line.id; },
        [&](const finance_controller::OverdueLine& line) {
            // Days counted from the due date up to today, so a due date three days back gives 3. A
            // missing or invalid date gives 0.
            const qint64 days = line.due_date && line.due_date->isValid() ? line.due_date->daysTo(today) : 0;
            return RecordRow{line.id,
                             {{line.invoice_number},
                              {line.contact_name.isEmpty() ? _("common_dash") : line.contact_name},
                              {_fmt(line.amount_gross), red, Qt::AlignRight | Qt::AlignVCenter},
                              {date_or_dash(line.due_date)},
                              {_("fin_days", {{"n", days}}), red}}};
        },
        [](qint64 id) {
            // The row built from the id alone, with no cells.
            return RecordRow{id, {}};
        });
}

} // namespace

// --- KpiCard -----------------------------------------------------------------------------------

KpiCard::KpiCard(const QString& title, const QString& color, QWidget* parent) : QFrame(parent)
{
    // Same object name and frame as the chart card, so both get the same card look.
    setObjectName(QStringLiteral("Card"));
    setFrameShape(QFrame::StyledPanel);
    setMinimumWidth(180);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(4);
    auto* title_label = new QLabel(title, this);
    title_label->setStyleSheet(QStringLiteral("color:#9aa0b4; font-size:11px; background:transparent;"));
    // Starts as a dash so a card never read still shows something.
    _value = new QLabel(QStringLiteral("–"), this);
    _value->setTextFormat(Qt::PlainText); // amounts carry the currency text as the user typed it
    QFont font = _value->font();
    font.setPointSize(18);
    font.setBold(true);
    _value->setFont(font);
    // The accent colour is put into the style sheet as given, so it must be a colour text that
    // style sheets accept.
    _value->setStyleSheet(QStringLiteral("color:%1; background:transparent;").arg(color));
    layout->addWidget(title_label);
    layout->addWidget(_value);
}

void KpiCard::set_value(const QString& text) { _value->setText(text); }

QString KpiCard::value() const { return _value->text(); }

// --- RevenueChart ------------------------------------------------------------------------------

RevenueChart::RevenueChart(QWidget* parent) : QWidget(parent)
{
    setMinimumHeight(200);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RevenueChart::set_data(const std::array<double, 12>& monthly)
{
    // Stores all twelve values and schedules a repaint; paintEvent reads them from _data.
    _data = monthly;
    update();
}

double RevenueChart::scale_max() const
{
    // The largest month, or 1.0 when every month is zero. That keeps the scale labels apart and
    // keeps the bar heights from dividing by zero.
    const bool any = std::any_of(_data.begin(), _data.end(), [](double v) { return v != 0.0; });
    return any ? *std::max_element(_data.begin(), _data.end()) : 1.0;
}

std::array<QString, 5> RevenueChart::scale_labels() const
{
    const double m = scale_max();
    std::array<QString, 5> labels;
    // Five steps from 0 to the maximum in quarters, with no decimals. A maximum of 2000 gives 0,
    // 500, 1000, 1500 and 2000.
    for (int k = 0; k <= 4; ++k)
        labels[std::size_t(k)] = fmt_money(m * k / 4.0, 0);
    return labels;
}

void RevenueChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = theme::is_dark();
    const QColor bar(dark ? "#5c6bc0" : "#3949ab");
    const QColor current_bar(dark ? "#89b4fa" : "#1a237e");
    const QColor grid(dark ? "#313244" : "#e0e0e0");
    const QColor scale(dark ? "#9aa0b4" : "#999");
    const QColor months(dark ? "#9aa0b4" : "#444");

    QFont font = p.font();
    font.setPointSize(8);
    p.setFont(font);
    const std::array<QString, 5> labels = scale_labels();
    // The scale needs 64 px up to four-digit amounts; larger ones widen it so no label is cut.
    int label_w = 60;
    for (const QString& label : labels)
        label_w = std::max(label_w, p.fontMetrics().horizontalAdvance(label) + 2);
    // The plot starts 4 px right of the widest scale label.
    const int left = label_w + 4;

    const int w = width();
    const int h = height();
    // The plot area keeps 12 px free on the right. Its height leaves 12 px above the top grid line
    // and 36 px below the bottom one for the month names.
    const double cw = w - left - 12;
    const double ch = h - 48;
    const double m = scale_max();
    // Each month gets a twelfth of the width. The bar takes 60% of it and is centred by half the
    // gap on each side. With cw = 600, each slot is 50 px and each bar is 30 px, starting 10 px
    // into its slot.
    const double slot = cw / 12.0;
    const double bar_w = slot * 0.6;
    const double gap = slot * 0.4;

    for (int k = 0; k <= 4; ++k) {
        // k = 0 is the bottom line at 12 + ch and k = 4 is the top line at y = 12.
        const int y = int(12 + ch - ch * k / 4.0);
        p.setPen(QPen(grid, 1));
        p.drawLine(left, y, int(left + cw), y);
        p.setPen(scale);
        // Each label sits in a 14 px high box centred on its grid line, right-aligned against the
        // plot.
        p.drawText(QRect(0, y - 6, label_w, 14), Qt::AlignRight | Qt::AlignVCenter, labels[std::size_t(k)]);
    }
    const int this_month = QDate::currentDate().month();
    for (int i = 0; i < 12; ++i) {
        const double x = left + i * slot + gap / 2;
        // Bar height in proportion to the scale maximum, so the largest month fills the whole
        // height ch.
        const double b = m > 0 ? _data[std::size_t(i)] / m * ch : 0.0;
        // A zero month draws no bar, only its month name.
        if (b > 0) {
            QPainterPath path;
            path.addRoundedRect(QRectF(int(x), int(12 + ch - b), int(bar_w), int(b)), 3, 3);
            // i counts from 0, so the bar of the current calendar month is darker. This happens
            // whichever year is chosen.
            p.fillPath(path, i + 1 == this_month ? current_bar : bar);
        }
        p.setPen(months);
        // Month names come from the keys fin_mon_0 to fin_mon_11, in a 20 px box below the plot.
        p.drawText(QRect(int(x), h - 36 + 4, int(bar_w), 20), Qt::AlignCenter,
                   _(QStringLiteral("fin_mon_%1").arg(i)));
    }
}

// --- DashboardTab ------------------------------------------------------------------------------

DashboardTab::DashboardTab(qint64 profile_id, QWidget* parent) : QWidget(parent), _profile_id(profile_id)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(16);

    auto* top = new QHBoxLayout;
    top->addWidget(bold_label(_("fin_overview"), this));
    top->addStretch();
    top->addWidget(new QLabel(_("fin_year"), this));
    _year = new ChoiceBox(this);
    const int year = QDate::currentDate().year();
    // Five years, from three back to one ahead; index 3 below is the current year.
    for (int y = year - 3; y <= year + 1; ++y)
        _year->addItem(QString::number(y), y);
    _year->setCurrentIndex(3);
    top->addWidget(_year);
    layout->addLayout(top);

    auto* cards = new QHBoxLayout;
    cards->setSpacing(12);
    // The order fixes the _cards indices used by _refresh: 0 for this year, 1 for the month, 2 for
    // the open total and 3 for the overdue count.
    const std::pair<const char*, const char*> looks[] = {{"fin_kpi_ytd", "#7986cb"},
                                                         {"fin_kpi_month", "#43a047"},
                                                         {"fin_kpi_open", "#fb8c00"},
                                                         {"fin_kpi_overdue", "#ef5350"}};
    for (std::size_t i = 0; i < 4; ++i) {
        _cards[i] = new KpiCard(_(looks[i].first), QLatin1String(looks[i].second), this);
        cards->addWidget(_cards[i]);
    }
    layout->addLayout(cards);

    auto* chart_card = new QFrame(this);
    chart_card->setObjectName(QStringLiteral("Card"));
    chart_card->setFrameShape(QFrame::StyledPanel);
    auto* chart_layout = new QVBoxLayout(chart_card);
    chart_layout->setContentsMargins(12, 12, 12, 8);
    chart_layout->addWidget(bold_label(_("fin_chart_monthly"), chart_card));
    _chart = new RevenueChart(chart_card);
    chart_layout->addWidget(_chart);
    layout->addWidget(chart_card);

    layout->addWidget(bold_label(_("fin_kpi_overdue"), this));
    _overdue_model = new RecordTableModel({_("fin_col_nr"), _("fin_col_contact"), _("fin_col_amount"),
                                           _("fin_col_due_on"), _("fin_col_days_overdue")},
                                          this);
    _overdue = new QTableView(this);
    _overdue->setObjectName(QStringLiteral("OverdueTable"));
    _overdue->setModel(_overdue_model);
    setup_record_table(_overdue, {110, -1, kOverdueAmountWidth, 100, 110}, 1, 28);
    _overdue->setMaximumHeight(200);
    // Watched for style and font changes; see eventFilter.
    _overdue->installEventFilter(this);
    layout->addWidget(_overdue);
    layout->addStretch(1);

    connect(_year, &QComboBox::currentIndexChanged, this, [this] { guarded(this, [this] { _refresh(); }); });
    // The first read, which may be put off until the tab is shown.
    read_now_or_when_shown(this, [this] { _refresh(); });
}

void DashboardTab::_refresh()
{
    // The year is taken from the item data, not from the shown text.
    const int year = _year->currentData().toInt();
    // The key figures do not get the chosen year; only the chart below does.
    finance_controller::FinanceKpis kpis = finance_controller::get_finance_kpis(_profile_id, false);
    _cards[0]->set_value(fmt_money(kpis.ytd_revenue, 2));
    _cards[1]->set_value(fmt_money(kpis.paid_month, 2));
    _cards[2]->set_value(fmt_money(kpis.open_total, 2));
    // The overdue card shows a count, not an amount.
    _cards[3]->set_value(QString::number(kpis.overdue_count));
    _chart->set_data(finance_controller::get_revenue_by_month(_profile_id, year));

    // The table reads its rows a page at a time, as they come into sight; the amount column is
    // as wide as the highest and the lowest amount of the whole list need.
    _overdue_model->set_paged_rows(std::move(kpis.overdue_ids), &overdue_rows);
    const QStringList amounts{_fmt(kpis.overdue_highest), _fmt(kpis.overdue_lowest)};
    // Both formatted amounts are compared as text, so a refresh with the same extremes skips
    // measuring the column again.
    if (amounts != _fitted_amounts) {
        fit_digit_column(_overdue, 2, amounts, kOverdueAmountWidth);
        _fitted_amounts = amounts;
    }
}

bool DashboardTab::eventFilter(QObject* watched, QEvent* event)
{
    // A new style sheet (a theme switch) or font changes the room the amounts need: the next
    // refresh measures them again.
    if (watched == _overdue && (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange))
        _fitted_amounts.clear();
    // Never swallows an event; it only marks the amounts as not yet fitted.
    return QWidget::eventFilter(watched, event);
}

} // namespace ui::finance
