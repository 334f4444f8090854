/*
 * Shows the customer-service contacts in a frameless, shadowed dialog whose copy buttons put a
 * contact on the clipboard and then emit one signal per button. The constructor builds the form,
 * installs the shadow, wires the buttons and sets the icons, then fits the texts. Names shrink to
 * the frame's right margin, and each contact's label widens to its text, pushing its copy button
 * to the right. Escape and the close button both close the window. The mouse handlers pass every
 * event through the drag helper before the base dialog sees it.
 */
#include "ui/contactdialog.h"

#include <algorithm>

#include <QClipboard>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "ui/ktextfit.h"
#include "ui_contactdialog.h"

namespace {

// Room between a contact and its copy button, and at the right edge of the contacts' frame.
const int kCopyGap = 4;
const int kFrameMargin = 10;

// Puts `text` on the application clipboard when the application has one. Without an application
// object there is no clipboard; the caller still reports the click.
void copyToClipboard(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text, QClipboard::Clipboard);
}

} // namespace

ContactDialog::ContactDialog(QWidget *parent)
    : QDialog(parent)
    , m_emailImage(std::make_shared<QImage>())
    , m_wechatImage(std::make_shared<QImage>())
    , m_phoneImage(std::make_shared<QImage>())
    , m_copyImage(std::make_shared<QImage>())
    , m_ui(std::make_shared<Ui::ContactDialog>())
    , m_shadow(std::make_shared<QGraphicsDropShadowEffect>())
{
    // Frameless, so the window is moved through m_drag rather than a title bar.
    setWindowFlags(Qt::FramelessWindowHint);
    m_ui->setupUi(this);

    // A translucent background leaves the area around the main frame clear, so the drop shadow set
    // up below is what shows there.
    setAttribute(Qt::WA_TranslucentBackground);
    // No offset, so the grey shadow, blurred over 30 pixels, spreads evenly on every side of the
    // frame.
    m_shadow->setOffset(0, 0);
    m_shadow->setColor(Qt::gray);
    m_shadow->setBlurRadius(30);
    // The frame holds the effect but does not outlive it: deleting an installed effect detaches
    // it from its widget, and the effect member is destroyed before the widget tree.
    m_ui->contactDialogMainFrame->setGraphicsEffect(m_shadow.get());

    connect(m_ui->closeButton, &QPushButton::clicked, this,
            &ContactDialog::rece_close_button_clicked);
    connect(m_ui->copyEmailButton, &QPushButton::clicked, this,
            &ContactDialog::rece_copy_email_button_clicked);
    connect(m_ui->copyWeChatButton, &QPushButton::clicked, this,
            &ContactDialog::rece_copy_qq_button_clicked);
    connect(m_ui->copyPhoneButton, &QPushButton::clicked, this,
            &ContactDialog::rece_copy_phone_button_clicked);

    // Images come from the Qt resources; a resource that fails to load leaves a null image and so
    // an empty icon.
    m_emailImage->load(QStringLiteral(":/image/email.png"));
    m_wechatImage->load(QStringLiteral(":/image/wechat.png"));
    m_phoneImage->load(QStringLiteral(":/image/phone.png"));
    m_copyImage->load(QStringLiteral(":/image/copy.png"));
    m_ui->emailIconLabel->setPixmap(QPixmap::fromImage(*m_emailImage));
    m_ui->qqIconLabel->setPixmap(QPixmap::fromImage(*m_wechatImage));
    m_ui->phoneIconLabel->setPixmap(QPixmap::fromImage(*m_phoneImage));
    // One icon, built once, serves all three copy buttons.
    const QIcon copyIcon(QPixmap::fromImage(*m_copyImage));
    m_ui->copyEmailButton->setIcon(copyIcon);
    m_ui->copyWeChatButton->setIcon(copyIcon);
    m_ui->copyPhoneButton->setIcon(copyIcon);
    // Fitting runs last, after the form has set every text and geometry it measures.
    fitTexts();
}

void ContactDialog::fitTexts()
{
    // Names may reach to 10 pixels short of the child widget's right edge; e.g. a 300-pixel child
    // gives a right edge of 290.
    const int right = m_ui->contactDialogChildWidget->width() - kFrameMargin;
    for (QLabel *name : {m_ui->label_5, m_ui->label_7, m_ui->label_9})
        textfit::fitLine(name, right);
    // The title stops 4 pixels left of the close button.
    textfit::fitLine(m_ui->titleLabel, m_ui->closeButton->x() - kCopyGap);
    fitContact(m_ui->label_6, m_ui->copyEmailButton);
    fitContact(m_ui->label_8, m_ui->copyWeChatButton);
    fitContact(m_ui->label_10, m_ui->copyPhoneButton);

    // The pictorial controls get spoken names; each icon label borrows its contact's name label
    // text.
    m_ui->emailIconLabel->setAccessibleName(m_ui->label_5->text());
    m_ui->qqIconLabel->setAccessibleName(m_ui->label_7->text());
    m_ui->phoneIconLabel->setAccessibleName(m_ui->label_9->text());
    m_ui->copyEmailButton->setAccessibleName(tr("Copy the e-mail address"));
    m_ui->copyWeChatButton->setAccessibleName(tr("Copy the account name"));
    m_ui->copyPhoneButton->setAccessibleName(tr("Copy the hotline number"));
    m_ui->closeButton->setAccessibleName(tr("Close"));
}

void ContactDialog::fitContact(QLabel *value, QPushButton *copy)
{
    // Polishing first applies the style sheet's font, so the width is measured in the font
    // actually drawn.
    value->ensurePolished();
    const int needed = textfit::lineWidth(value);
    // The label only grows; a label already wide enough keeps its width.
    if (needed > value->width())
        value->resize(needed, value->height());
    // The button only moves right: it goes 4 pixels past the text's end when that is further than
    // where it stands. E.g. a label at x 40 needing 150 pixels moves a button at x 180 to 194.
    copy->move(std::max(copy->x(), value->x() + needed + kCopyGap), copy->y());
}

ContactDialog::~ContactDialog() = default;

// The form shows the same two values; keep them in step with contactdialog.ui.
QString ContactDialog::serviceEmail()
{
    return QStringLiteral("kf@quenlow.cn");
}

QString ContactDialog::serviceHotline()
{
    return QStringLiteral("400-618-2276");
}

void ContactDialog::rece_close_button_clicked()
{
    window()->close();
}

void ContactDialog::rece_copy_email_button_clicked()
{
    // Copies the value from serviceEmail, which the form's shown text must match.
    copyToClipboard(serviceEmail());
    emit send_copy_email();
}

void ContactDialog::rece_copy_qq_button_clicked()
{
    // Copies a fixed, translatable account name rather than reading the form's label.
    copyToClipboard(tr("orvo customer service"));
    emit send_copy_qq();
}

void ContactDialog::rece_copy_phone_button_clicked()
{
    copyToClipboard(serviceHotline());
    emit send_copy_phone();
}

void ContactDialog::keyPressEvent(QKeyEvent *event)
{
    // Handled here and not passed on, so the base dialog does not also react to Escape.
    if (event->key() == Qt::Key_Escape) {
        rece_close_button_clicked();
        return;
    }
    // Every other key gets the dialog's usual handling.
    QDialog::keyPressEvent(event);
}

void ContactDialog::mousePressEvent(QMouseEvent *event)
{
    // The drag helper sees each press first; the base handler then runs as usual.
    m_drag.press(this, event);
    QDialog::mousePressEvent(event);
}

void ContactDialog::mouseMoveEvent(QMouseEvent *event)
{
    m_drag.move(this, event);
    QDialog::mouseMoveEvent(event);
}

void ContactDialog::mouseReleaseEvent(QMouseEvent *event)
{
    m_drag.release(event);
    QDialog::mouseReleaseEvent(event);
}
