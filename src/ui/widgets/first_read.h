#pragma once

// A view's first read of its data, put off until the view is first shown while the start-up
// builds the section views: the window then paints its first page without reading the rows of
// the eight pages it does not show. A view built at any other time reads at once, so that a
// view built by a dialog, a test or a tool is filled when its constructor returns. What a view
// shows is the same either way: its first showing reads before its first paint.

#include <QWidget>

#include <functional>

namespace ui {

/// While one of these lives, read_now_or_when_shown() waits for the view's first showing.
/// The start-up holds one while it builds the section views.
class DeferFirstReads {
public:
    DeferFirstReads();
    ~DeferFirstReads();
    DeferFirstReads(const DeferFirstReads&) = delete;
    DeferFirstReads& operator=(const DeferFirstReads&) = delete;

    static bool active();
};

/// Runs `read` now, or while first reads are deferred, right before `view` is first shown
/// (inside `guarded`, once). A view hidden for good never reads.
void read_now_or_when_shown(QWidget* view, std::function<void()> read);

/// The view has read by itself (a flow that shows its outcome in it before it was ever shown):
/// its first showing reads nothing more, so what the flow selected there stays selected.
void first_read_done(QWidget* view);

/// Takes the read that `view` waits to run at its first showing, so that the caller runs it when
/// it chooses (the start-up: right after the window's first paint); an empty function when the
/// view waits for none.
std::function<void()> take_first_read(QWidget* view);

/// Whether `view` still waits for its first showing to read.
bool waits_for_first_read(const QWidget* view);

} // namespace ui
