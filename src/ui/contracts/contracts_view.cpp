#include "ui/contracts/contracts_view.h"

#include <QTabWidget>
#include <QVBoxLayout>

// Placeholder: the two tabs are built out with the contract list, detail and template editor.

namespace ui::contracts {

ContractsView::ContractsView(qint64 profile_id, QWidget* parent) : QWidget(parent), _profile_id(profile_id)
{
    auto* layout = new QVBoxLayout(this);
    _tabs = new QTabWidget(this);
    layout->addWidget(_tabs);
}

} // namespace ui::contracts
