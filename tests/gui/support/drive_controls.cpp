/*
 * Finds the drive list and volume label by object name, reads them as text and moves the list's
 * selection with key presses. A missing widget yields a bracketed text or false instead of a null
 * dereference.
 */
#include "support/drive_controls.h"

#include <QComboBox>
#include <QLabel>
#include <QStringList>
#include <QtTest>

namespace guitest {

namespace {

QComboBox* ListOf(const QWidget& window)
{
    return window.findChild<QComboBox*>(QStringLiteral("1001"));
}

}  // namespace

QString DriveEntries(const QWidget& window)
{
    const QComboBox* list = ListOf(window);
    if (!list)
        return QStringLiteral("(no drive list)");
    QStringList entries;
    for (int i = 0; i < list->count(); ++i) {
        const QString text = list->itemText(i);
        // The item data must be the letter's UTF-16 code, so "C:" needs 67.
        if (text.size() != 2 || list->itemData(i).toInt() != text.front().unicode())
            return QStringLiteral("(item data wrong)");
        entries << (i == list->currentIndex() ? QLatin1Char('*') + text : text);
    }
    return entries.join(QLatin1Char(' '));
}

QString VolumeName(const QWidget& window)
{
    const QLabel* label = window.findChild<QLabel*>(QStringLiteral("1011"));
    return label ? label->text() : QStringLiteral("(no label)");
}

bool ChooseDrive(QWidget& window, const QString& entry)
{
    QComboBox* list = ListOf(window);
    const int target = list ? list->findText(entry) : -1;
    if (target < 0)
        return false;
    // At most count + 1 keys are sent, so a selection that never reaches the target ends in false,
    // not an endless loop.
    for (int step = 0; step <= list->count() && list->currentIndex() != target; ++step)
        QTest::keyClick(list, list->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    return list->currentIndex() == target;
}

}  // namespace guitest
