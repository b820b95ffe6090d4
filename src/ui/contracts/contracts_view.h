#pragma once

// The contracts section: the contracts of the profile beside the detail of one, and the contract
// templates beside their editor.

#include <QWidget>

class QTabWidget;

namespace ui::contracts {

class ContractsView : public QWidget {
    Q_OBJECT
public:
    explicit ContractsView(qint64 profile_id, QWidget* parent = nullptr);

    QTabWidget* _tabs = nullptr;

private:
    qint64 _profile_id;
};

} // namespace ui::contracts
