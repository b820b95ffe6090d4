#pragma once

// The finance dashboard tab: the year choice, four key-figure cards, the hand-painted bar
// chart of the chosen year's monthly revenue and the table of overdue invoices.

#include "ui/widgets/choice_box.h"

#include <QFrame>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>

class QLabel;
class QTableView;

namespace ui {
class RecordTableModel;
}

namespace ui::finance {

/// A key figure: a title, and a value in the card's colour ("–" until set).
class KpiCard : public QFrame {
    Q_OBJECT
public:
    explicit KpiCard(const QString& title, const QString& color = QStringLiteral("#1a237e"), QWidget* parent = nullptr);
    void set_value(const QString& text);
    QString value() const;
    QLabel* value_label() const { return _value; }

private:
    QLabel* _value;
};

/// The revenue of the twelve months as bars, painted with QPainter in the theme's colours.
class RevenueChart : public QWidget {
    Q_OBJECT
public:
    explicit RevenueChart(QWidget* parent = nullptr);
    void set_data(const std::array<double, 12>& monthly);
    const std::array<double, 12>& data() const { return _data; }
    /// The scale maximum: the largest amount, 1.0 when all are zero.
    double scale_max() const;
    /// The five scale labels, bottom to top.
    std::array<QString, 5> scale_labels() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<double, 12> _data{};
};

class DashboardTab : public QWidget {
    Q_OBJECT
public:
    explicit DashboardTab(qint64 profile_id, QWidget* parent = nullptr);
    /// Reloads cards, chart and overdue table.
    void _refresh();

    ChoiceBox* year_box() const { return _year; }
    KpiCard* card(int index) const { return _cards[std::size_t(index)]; }
    RevenueChart* chart() const { return _chart; }
    QTableView* overdue_view() const { return _overdue; }
    RecordTableModel* overdue_model() const { return _overdue_model; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    qint64 _profile_id;
    ChoiceBox* _year;
    std::array<KpiCard*, 4> _cards{};
    RevenueChart* _chart;
    QTableView* _overdue;
    RecordTableModel* _overdue_model;
    /// The amounts the overdue amount column was last made wide enough for; empty while a new
    /// style or font asks for the width anew.
    QStringList _fitted_amounts;
};

} // namespace ui::finance
