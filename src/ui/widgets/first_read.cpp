#include "ui/widgets/first_read.h"

#include "ui/prompter.h"

#include <QEvent>

namespace ui {
namespace {

int deferring = 0;

const char* const WAITER_NAME = "FirstReadWaiter";

/// Watches its view for the first Show event, runs the read and goes.
class FirstReadWaiter : public QObject {
public:
    FirstReadWaiter(QWidget* view, std::function<void()> read) : QObject(view), _view(view), _read(std::move(read))
    {
        setObjectName(QString::fromLatin1(WAITER_NAME));
        view->installEventFilter(this);
    }

    /// The read, taken out: this waiter goes and the view reads nothing when shown.
    std::function<void()> take()
    {
        _view->removeEventFilter(this);
        std::function<void()> read = std::move(_read);
        delete this;
        return read;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == _view && event->type() == QEvent::Show) {
            _view->removeEventFilter(this);
            // Taken out of the view first: the view's own reads then see no read waiting.
            setParent(nullptr);
            const std::function<void()> read = std::move(_read);
            QWidget* view = _view;
            deleteLater();
            guarded(view, read);
        }
        return false;
    }

private:
    QWidget* _view;
    std::function<void()> _read;
};

} // namespace

DeferFirstReads::DeferFirstReads() { ++deferring; }
DeferFirstReads::~DeferFirstReads() { --deferring; }
bool DeferFirstReads::active() { return deferring > 0; }

void read_now_or_when_shown(QWidget* view, std::function<void()> read)
{
    if (!DeferFirstReads::active() || view->isVisible()) {
        read();
        return;
    }
    new FirstReadWaiter(view, std::move(read));
}

namespace {

QObject* waiter_of(const QWidget* view)
{
    return view->findChild<QObject*>(QString::fromLatin1(WAITER_NAME), Qt::FindDirectChildrenOnly);
}

} // namespace

void first_read_done(QWidget* view)
{
    // A waiter that is running its read has left the view already, so this never ends a read
    // in the middle.
    delete waiter_of(view);
}

std::function<void()> take_first_read(QWidget* view)
{
    auto* waiter = static_cast<FirstReadWaiter*>(waiter_of(view));
    return waiter ? waiter->take() : std::function<void()>();
}

bool waits_for_first_read(const QWidget* view)
{
    return waiter_of(view) != nullptr;
}

} // namespace ui
