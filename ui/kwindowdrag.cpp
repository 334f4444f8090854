/*
 * Moves a window with the cursor. A left press stores the global cursor position and the window's
 * frame origin; each move puts the window at that origin plus the cursor's travel; a left release
 * stops the drag. E.g. with the frame at (100, 50) and the press at (300, 200), a cursor at (320,
 * 190) moves the window to (120, 40).
 */
#include "ui/kwindowdrag.h"

#include <QMouseEvent>
#include <QWidget>

void KWindowDrag::press(const QWidget *window, const QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    m_pressX = event->globalX();
    m_pressY = event->globalY();
    m_frameX = window->frameGeometry().x();
    m_frameY = window->frameGeometry().y();
}

void KWindowDrag::move(QWidget *window, const QMouseEvent *event) const
{
    if (m_dragging)
        window->move(m_frameX + event->globalX() - m_pressX,
                     m_frameY + event->globalY() - m_pressY);
}

void KWindowDrag::release(const QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
}
