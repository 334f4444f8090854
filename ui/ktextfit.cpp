#include "ui/ktextfit.h"

#include <algorithm>
#include <cmath>

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QVariant>

namespace {

const char kOwnSheet[] = "textfitOwnSheet";
const char kFittedSheet[] = "textfitFittedSheet";
// Room a push button's style leaves around its text and icon, and between the two.
const int kButtonPadding = 8;
const int kIconSpacing = 4;

// The style sheet the widget was given, without the font size a fit added to it.
QString ownSheet(const QWidget *widget)
{
    const QString current = widget->styleSheet();
    if (current == widget->property(kFittedSheet).toString())
        return widget->property(kOwnSheet).toString();
    return current;
}

void restoreSheet(QWidget *widget)
{
    const QString own = ownSheet(widget);
    if (widget->styleSheet() != own)
        widget->setStyleSheet(own);
    widget->ensurePolished();
}

// Style sheets decide the fonts here, so a smaller size goes into the sheet: as one more
// declaration of a sheet without selectors, or as a rule for the widget's class, which comes
// after the sheet's own rules and so wins over them.
void applyFontSize(QWidget *widget, const QFont &font)
{
    const QString own = ownSheet(widget);
    const QString size = font.pixelSize() > 0 ? QStringLiteral("%1px").arg(font.pixelSize())
                                              : QStringLiteral("%1pt").arg(font.pointSizeF());
    const QString declaration = QStringLiteral("font-size: %1;").arg(size);
    QString fitted = own;
    if (own.contains(QLatin1Char('{')))
        fitted += QStringLiteral("\n%1{%2}").arg(
            QLatin1String(widget->metaObject()->className()), declaration);
    else
        fitted += QLatin1Char('\n') + declaration;
    widget->setProperty(kOwnSheet, own);
    widget->setProperty(kFittedSheet, fitted);
    widget->setStyleSheet(fitted);
}

// One step smaller; false when the font is at its smallest already.
bool shrink(QFont &font, qreal smallestPointSize)
{
    if (font.pixelSize() > 0) {
        const int smallest = static_cast<int>(std::ceil(smallestPointSize * 4.0 / 3.0));
        if (font.pixelSize() <= smallest)
            return false;
        font.setPixelSize(font.pixelSize() - 1);
        return true;
    }
    if (font.pointSizeF() - 0.5 < smallestPointSize)
        return false;
    font.setPointSizeF(font.pointSizeF() - 0.5);
    return true;
}

bool isRichText(const QLabel *label)
{
    return label->textFormat() == Qt::RichText ||
           (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
}

int buttonWidth(const QPushButton *button, const QFont &font)
{
    int width = QFontMetrics(font).size(0, button->text()).width();
    if (!button->icon().isNull())
        width += button->iconSize().width() + kIconSpacing;
    return width + 2 * kButtonPadding;
}

} // namespace

namespace textfit {

int lineWidth(const QLabel *label, const QFont &font)
{
    int width = 0;
    if (isRichText(label)) {
        QTextDocument document;
        document.setDocumentMargin(0);
        document.setDefaultFont(font);
        document.setHtml(label->text());
        width = static_cast<int>(std::ceil(document.idealWidth()));
    } else {
        // As the label measures itself for its size hint.
        width = QFontMetrics(font).size(0, label->text()).width();
    }
    return width + 2 * label->margin();
}

int lineWidth(const QLabel *label)
{
    return lineWidth(label, label->font());
}

void fitLine(QLabel *label, int right, qreal smallestPointSize)
{
    restoreSheet(label);
    const int room = right - label->x();
    int needed = lineWidth(label);
    if (needed <= std::min(label->width(), room))
        return;
    if (room > label->width())
        label->resize(std::min(needed, room), label->height());
    const int limit = std::min(label->width(), room);
    QFont font = label->font();
    bool smaller = false;
    while (needed > limit && shrink(font, smallestPointSize)) {
        needed = lineWidth(label, font);
        smaller = true;
    }
    if (smaller)
        applyFontSize(label, font);
}

int fitWrapped(QLabel *label, int right)
{
    label->ensurePolished();
    const int room = right - label->x();
    const int needed = lineWidth(label);
    if (needed <= std::min(label->width(), room))
        return 0;
    label->resize(std::min(needed, room), label->height());
    if (needed <= label->width())
        return 0;
    label->setWordWrap(true);
    const int height = label->heightForWidth(label->width());
    if (height <= label->height())
        return 0;
    const int grown = height - label->height();
    label->resize(label->width(), height);
    return grown;
}

void fitButton(QPushButton *button, qreal smallestPointSize)
{
    restoreSheet(button);
    QFont font = button->font();
    bool smaller = false;
    while (buttonWidth(button, font) > button->width() && shrink(font, smallestPointSize))
        smaller = true;
    if (smaller)
        applyFontSize(button, font);
}

} // namespace textfit
