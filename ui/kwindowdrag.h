#pragma once

class QMouseEvent;
class QWidget;

// Moving a frameless window by dragging it with the left mouse button: where the press was and
// where the window's frame stood then.
class KWindowDrag
{
public:
    void press(const QWidget *window, const QMouseEvent *event);
    void move(QWidget *window, const QMouseEvent *event) const;
    void release(const QMouseEvent *event);

private:
    bool m_dragging = false;
    int m_pressX = 0;
    int m_pressY = 0;
    int m_frameX = 0;
    int m_frameY = 0;
};
