#pragma once

// How a gig travels in drag and drop between calendar days and pipeline columns: the plain
// text "tarvello-gig:<id>" (which other programs may drop too) and, beside it, our own MIME
// type with the id.

#include <QString>

#include <optional>

class QDrag;
class QMimeData;
class QWidget;

namespace ui::gigs {

inline const QString GIG_DRAG_PREFIX = QStringLiteral("tarvello-gig:");
inline const QString GIG_MIME_TYPE = QStringLiteral("application/x-tarvello-gig-id");

/// The drag data of one gig.
QMimeData* gig_mime_data(qint64 gig_id);

/// Whether dragged data may be a gig: our type, or text that starts with the prefix.
bool carries_gig(const QMimeData* data);

/// The gig id of dropped data: our type's id, else the text after the prefix read as a whole
/// decimal number (blanks around it allowed); no value otherwise.
std::optional<qint64> dropped_gig_id(const QMimeData* data);

/// Runs a gig drag (move only). Widgets retired while it runs (a drop refreshes the view that
/// holds the drag's source) are deleted only after it has ended.
void exec_gig_drag(QWidget* source, qint64 gig_id);

/// Takes a widget out of use: hides it and deletes it later, after a running drag has ended.
void retire_widget(QWidget* widget);

} // namespace ui::gigs
