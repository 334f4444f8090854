/*
 * Builds one row of the unfixed-problems list from two labels: a numbered problem and, below it, a
 * bulleted sentence ending in a rich-text link. setIssue translates the texts, names them for
 * accessibility and then fits them. Either label may wrap, the link moves down under a grown
 * problem label, and the row's height follows. Link clicks with a non-empty address are passed on
 * with the stored repair type.
 */
#include "ui/kunfixedissuewidget.h"

#include <algorithm>

#include <QLabel>
#include <QTextDocument>

#include "engine/kdiagnosistranslate.h"
#include "ui/klisttext.h"
#include "ui/ktextfit.h"

namespace {

const int kRowHeight = 40;
const int kProblemHeight = 20;
const int kLinkTop = 22;
const int kLinkHeight = 18;
// Two pixels between the problem label's bottom and the link's top.
const int kLineGap = kLinkTop - kProblemHeight;

void setTextUnlessEmpty(QLabel *label, const QString &text)
{
    // An empty text leaves the label's previous text in place.
    if (!text.isEmpty())
        label->setText(text);
}

} // namespace

KUnfixedIssueWidget::KUnfixedIssueWidget(QWidget *parent)
    : QWidget(parent)
    , m_problemLabel(new QLabel(this))
    , m_linkLabel(new QLabel(this))
{
    setGeometry(0, 0, 218, kRowHeight);
    m_problemLabel->setGeometry(12, 0, 206, kProblemHeight);
    m_problemLabel->setStyleSheet(QStringLiteral(
        "QLabel{font-family: MicrosoftYaHei;color: #36425A;height: 20px;line-height: 20px;}"));
    m_linkLabel->setGeometry(30, kLinkTop, 188, kLinkHeight);
    m_linkLabel->setStyleSheet(QStringLiteral(
        "QLabel{font-family: MicrosoftYaHei;color: #8B97AF;height: 18px;line-height: 18px;}"));
    // The solution link is reached with Tab and opened with Enter as well as with the mouse.
    m_linkLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse |
                                         Qt::LinksAccessibleByKeyboard);
    connect(m_linkLabel, &QLabel::linkActivated, this, &KUnfixedIssueWidget::onLinkActivated);
}

KUnfixedIssueWidget::~KUnfixedIssueWidget() = default;

void KUnfixedIssueWidget::setIssue(KProblemType problem, KRepairType repair, int index)
{
    const KDiagnosisTranslate &translate = KDiagnosisTranslate::instance();
    // Kept for the signal a link click emits.
    m_repair = repair;
    // The anchor is left open on purpose: the rich-text reader closes it at the end of the text.
    const QString link = QStringLiteral("%1<a href=\"%2\" style=\"color:#417FF9;\">%3")
                             .arg(translate.methodText(repair), translate.methodUrl(repair),
                                  translate.methodLinkText(repair));
    setTextUnlessEmpty(m_problemLabel, numberedText(index, translate.problemText(problem)));
    setTextUnlessEmpty(m_linkLabel, bulletText(link));
    setAccessibleName(m_problemLabel->text());
    // The link's spoken name is its plain text, with the markup removed by the document.
    QTextDocument plain;
    plain.setHtml(m_linkLabel->text());
    m_linkLabel->setAccessibleName(plain.toPlainText());
    fitTexts();
}

void KUnfixedIssueWidget::fitTexts()
{
    // The right edge, in the row's own coordinates, is the narrower of the row's width and its
    // parent's width.
    const int right = parentWidget() ? std::min(width(), parentWidget()->width()) : width();
    textfit::fitWrapped(m_problemLabel, right);
    // The link follows the problem's final height: unwrapped, 20 + 2 puts it at y 22; a problem
    // wrapped to 40 puts it at 42.
    m_linkLabel->move(m_linkLabel->x(), m_problemLabel->height() + kLineGap);
    textfit::fitWrapped(m_linkLabel, right);
    // At least 40 pixels; otherwise the link's bottom, e.g. a link at y 42 that is 18 tall gives
    // 60.
    resize(width(), std::max(kRowHeight, m_linkLabel->y() + m_linkLabel->height()));
}

void KUnfixedIssueWidget::onLinkActivated(const QString &address)
{
    if (address.isEmpty())
        return;
    emit clickLinkActivated(m_repair, address);
}
