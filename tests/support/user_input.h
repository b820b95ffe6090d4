#pragma once

// Typing and pasting into the fields of the views the ways a user does, in a window shown as the
// active one, for widget tests (the header needs QtWidgets and QtTest, which only they link).

#include "ui/main_window.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace testing_support {

/// Shows `window` and makes it the active window, as the user has it before typing; true once
/// it is active.
inline bool show_active(QWidget& window)
{
    window.show();
    QApplication::setActiveWindow(&window);
    return QTest::qWaitForWindowActive(&window);
}

/// Puts `view` into `window` as its page `key`, in the dark or the light theme at `size`, shows
/// the window and selects the page in the sidebar: the view as the program shows it.
inline void show_as_page(ui::MainWindow& window, const QString& key, QWidget* view, bool dark, const QSize& size)
{
    window.replace_view(key, view);
    window._load_stylesheet(dark);
    window.resize(size);
    window.show();
    window.sidebar()->select(key);
}

/// Clicks into the text of `field` (a number box or a line edit) near its left edge, as a user
/// does, and types `text`. The field's window must be the active one.
inline void click_and_type(QWidget* field, const QString& text)
{
    ASSERT_NE(field, nullptr);
    QWidget* target = field;
    if (auto* box = qobject_cast<QAbstractSpinBox*>(field))
        target = box->findChild<QLineEdit*>();
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(3, target->height() / 2));
    QCoreApplication::processEvents(); // what the click's own handling posted
    ASSERT_EQ(QApplication::focusWidget(), field) << field->objectName().toStdString();
    QTest::keyClicks(QApplication::focusWidget(), text);
}

/// The ways a user enters a field before typing into it.
enum class Entry { ClickStart, ClickMiddle, ClickEnd, SecondClick, Tab, SelectAll };

inline const char* entry_name(Entry how)
{
    switch (how) {
    case Entry::ClickStart:
        return "a click at the start";
    case Entry::ClickMiddle:
        return "a click in the middle";
    case Entry::ClickEnd:
        return "a click at the end";
    case Entry::SecondClick:
        return "a second click into the entered field";
    case Entry::Tab:
        return "Tab";
    case Entry::SelectAll:
        return "Ctrl+A in the entered field";
    }
    return "?";
}

/// Scrolls every scroll area around `widget` so that it shows, as a user does before a click.
inline void scroll_to(QWidget* widget)
{
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w))
            area->ensureWidgetVisible(widget);
}

/// A click with the left button on `widget` (at `at`, else in its middle), scrolled into view
/// first. A check box that its row stretches is clicked on its box: `QPoint(7, height / 2)`.
inline void click_on(QWidget* widget, QPoint at = {})
{
    scroll_to(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
    QCoreApplication::processEvents();
}

/// Enters `field` (a spin box, a line edit or a drop-down one types into) as `how` says: a click
/// near the start of its text, in its middle or behind its end; a click at the start and, once
/// the field has the focus, a second one in its middle; Tab from the field before it in the tab
/// order; or, in a field already entered whose cursor stands in the middle, Ctrl+A. The field's
/// window must be the active one; afterwards the field has the focus. A drop-down without typing
/// has no text to click into: it is entered by Tab only.
inline void enter_field(QWidget* field, Entry how)
{
    ASSERT_NE(field, nullptr);
    scroll_to(field);
    QLineEdit* line = qobject_cast<QLineEdit*>(field);
    if (auto* box = qobject_cast<QAbstractSpinBox*>(field))
        line = box->findChild<QLineEdit*>();
    else if (auto* choice = qobject_cast<QComboBox*>(field))
        line = choice->lineEdit();
    if (how != Entry::Tab) {
        ASSERT_NE(line, nullptr);
    }
    const auto click_at = [line](int x) {
        QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(x, line->height() / 2));
        QCoreApplication::processEvents(); // what the click's own handling posted
    };
    const int middle = line ? 4 + line->fontMetrics().horizontalAdvance(line->text().left(line->text().size() / 2)) : 0;
    switch (how) {
    case Entry::ClickStart:
        click_at(3);
        break;
    case Entry::ClickMiddle:
        click_at(middle);
        break;
    case Entry::ClickEnd:
        click_at(line->width() - 3);
        break;
    case Entry::SecondClick:
        click_at(3);
        click_at(middle); // the field has the focus: the click puts the cursor where it lands
        break;
    case Entry::Tab: {
        QWidget* before = field->previousInFocusChain();
        while (before != field &&
               !(before->isVisible() && before->isEnabled() && (before->focusPolicy() & Qt::TabFocus) &&
                 !before->focusProxy() && !field->isAncestorOf(before)))
            before = before->previousInFocusChain();
        ASSERT_NE(before, field) << "no field before it";
        before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        break;
    }
    case Entry::SelectAll:
        click_at(3);
        click_at(middle); // a second click puts the cursor where it lands
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        break;
    }
    ASSERT_EQ(QApplication::focusWidget(), field) << entry_name(how);
}

/// Puts data without any format on the clipboard and, where the platform has one, on the X
/// selection, then pastes into `field` with Ctrl+V, Shift+Insert and a middle click: the text
/// stays as it was (and the program alive). A text copied afterwards still pastes.
inline void expect_empty_paste_changes_nothing(QPlainTextEdit* field)
{
    ASSERT_NE(field, nullptr);
    ASSERT_FALSE(field->isReadOnly());
    field->window()->show();
    field->setFocus(Qt::MouseFocusReason);
    field->moveCursor(QTextCursor::End);
    QTest::keyClicks(field, QStringLiteral("Notiz"));
    const QString typed = field->toPlainText();
    ASSERT_TRUE(typed.endsWith(QStringLiteral("Notiz"))) << field->metaObject()->className();

    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(new QMimeData, QClipboard::Clipboard);
    if (clipboard->supportsSelection())
        clipboard->setMimeData(new QMimeData, QClipboard::Selection);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier);
    QTest::mouseClick(field->viewport(), Qt::MiddleButton, {}, field->viewport()->rect().center());
    EXPECT_EQ(field->toPlainText(), typed) << field->metaObject()->className();

    field->moveCursor(QTextCursor::End);
    clipboard->setText(QStringLiteral(" kopiert"));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->toPlainText(), typed + QStringLiteral(" kopiert")) << field->metaObject()->className();
}

} // namespace testing_support
