#pragma once

// Typing and pasting into the fields of the views the ways a user does, for widget tests (the
// header needs QtWidgets and QtTest, which only they link).

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace testing_support {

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
