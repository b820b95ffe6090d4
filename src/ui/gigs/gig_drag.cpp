/*
 * Carries a gig id through drag and drop and keeps widgets alive while a drag runs. gig_mime_data
 * writes the id twice, as prefixed text and under the gig MIME type; carries_gig and
 * dropped_gig_id read it back, preferring the MIME type. exec_gig_drag sets a shared flag for the
 * duration of the blocking QDrag::exec, and retire_widget checks that flag to queue widgets
 * instead of deleting them.
 */
#include "ui/gigs/gig_drag.h"

#include <QDrag>
#include <QMimeData>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace ui::gigs {
namespace {

// True only while exec_gig_drag is inside QDrag::exec.
bool& dragging()
{
    static bool active = false;
    return active;
}

// QPointer entries become null if a queued widget is destroyed some other way, so the loop below
// skips them.
std::vector<QPointer<QWidget>>& retired()
{
    static std::vector<QPointer<QWidget>> widgets;
    return widgets;
}

} // namespace

QMimeData* gig_mime_data(qint64 gig_id)
{
    auto* data = new QMimeData;
    data->setText(GIG_DRAG_PREFIX + QString::number(gig_id));
    data->setData(GIG_MIME_TYPE, QByteArray::number(gig_id));
    return data;
}

bool carries_gig(const QMimeData* data)
{
    return data && (data->hasFormat(GIG_MIME_TYPE) || (data->hasText() && data->text().startsWith(GIG_DRAG_PREFIX)));
}

std::optional<qint64> dropped_gig_id(const QMimeData* data)
{
    if (!data)
        return std::nullopt;
    bool ok = false;
    if (data->hasFormat(GIG_MIME_TYPE)) {
        const qint64 id = data->data(GIG_MIME_TYPE).trimmed().toLongLong(&ok);
        if (ok)
            return id;
    }
    if (!data->hasText() || !data->text().startsWith(GIG_DRAG_PREFIX))
        return std::nullopt;
    const QString rest = data->text().mid(GIG_DRAG_PREFIX.size()).trimmed();
    // Digits only (a sign would let "-5" or "+5" through toLongLong).
    for (const QChar c : rest)
        if (!c.isDigit() || c.unicode() > 127)
            return std::nullopt;
    const qint64 id = rest.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return id;
}

void exec_gig_drag(QWidget* source, qint64 gig_id)
{
    auto* drag = new QDrag(source);
    drag->setMimeData(gig_mime_data(gig_id));
    // A drop handled inside exec can refresh views and retire the drag's source widget; the flag
    // makes retire_widget defer that deletion until exec returns.
    dragging() = true;
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    dragging() = false;
    for (const QPointer<QWidget>& widget : retired())
        if (widget)
            widget->deleteLater();
    retired().clear();
}

void retire_widget(QWidget* widget)
{
    widget->hide();
    if (dragging())
        retired().push_back(widget);
    else
        widget->deleteLater();
}

} // namespace ui::gigs
