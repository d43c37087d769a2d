/*
 * Keeps one busy flag for the application, so that each change of it makes one push or pop on Qt's
 * override-cursor stack.
 */
#include "platform/ui/busy_cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace ui {

namespace {
bool busyCursor = false;
}

void BusyCursor::Set(bool busy)
{
    if (busy == busyCursor)
        return;
    busyCursor = busy;
    if (busy)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
        QGuiApplication::restoreOverrideCursor();
}

bool BusyCursor::IsSet()
{
    return busyCursor;
}

} // namespace ui
