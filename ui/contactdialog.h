#pragma once

#include <memory>

#include <QDialog>
#include <QImage>

#include "ui/kwindowdrag.h"

class QGraphicsDropShadowEffect;
class QKeyEvent;
class QLabel;
class QMouseEvent;
class QPushButton;

namespace Ui {
class ContactDialog;
}

// The customer-service contacts (e-mail, public account, hot line), each with a button that
// copies it to the clipboard. Frameless and draggable; hidden, never deleted, on close.
class ContactDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ContactDialog(QWidget *parent = nullptr);
    ~ContactDialog() override;

    // The operator's contact data shown and copied by the dialog.
    static QString serviceEmail();
    static QString serviceHotline();

signals:
    void send_copy_email();
    void send_copy_qq();
    void send_copy_phone();

public slots:
    void rece_close_button_clicked();
    void rece_copy_email_button_clicked();
    void rece_copy_qq_button_clicked();
    void rece_copy_phone_button_clicked();

protected:
    // Esc does what the close button does.
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void fitTexts();
    // A contact is always shown whole: its label grows to its text and the copy button moves
    // along, keeping the room between them.
    void fitContact(QLabel *value, QPushButton *copy);

    std::shared_ptr<QImage> m_emailImage;
    std::shared_ptr<QImage> m_wechatImage;
    std::shared_ptr<QImage> m_phoneImage;
    std::shared_ptr<QImage> m_copyImage;
    std::shared_ptr<Ui::ContactDialog> m_ui;
    std::shared_ptr<QGraphicsDropShadowEffect> m_shadow;
    KWindowDrag m_drag;
};
