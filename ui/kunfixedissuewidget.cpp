#include "ui/kunfixedissuewidget.h"

#include <QLabel>

#include "engine/kdiagnosistranslate.h"
#include "ui/klisttext.h"

namespace {

void setTextUnlessEmpty(QLabel *label, const QString &text)
{
    if (!text.isEmpty())
        label->setText(text);
}

} // namespace

KUnfixedIssueWidget::KUnfixedIssueWidget(QWidget *parent)
    : QWidget(parent)
    , m_problemLabel(new QLabel(this))
    , m_linkLabel(new QLabel(this))
{
    setGeometry(0, 0, 218, 40);
    m_problemLabel->setGeometry(12, 0, 206, 20);
    m_problemLabel->setStyleSheet(QStringLiteral(
        "QLabel{font-family: MicrosoftYaHei;color: #36425A;height: 20px;line-height: 20px;}"));
    m_linkLabel->setGeometry(30, 22, 188, 18);
    m_linkLabel->setStyleSheet(QStringLiteral(
        "QLabel{font-family: MicrosoftYaHei;color: #8B97AF;height: 18px;line-height: 18px;}"));
    connect(m_linkLabel, &QLabel::linkActivated, this, &KUnfixedIssueWidget::onLinkActivated);
}

KUnfixedIssueWidget::~KUnfixedIssueWidget() = default;

void KUnfixedIssueWidget::setIssue(KProblemType problem, KRepairType repair, int index)
{
    const KDiagnosisTranslate &translate = KDiagnosisTranslate::instance();
    m_repair = repair;
    // The anchor is left open on purpose: the rich-text reader closes it at the end of the text.
    const QString link = QStringLiteral("%1<a href=\"%2\" style=\"color:#417FF9;\">%3")
                             .arg(translate.methodText(repair), translate.methodUrl(repair),
                                  translate.methodLinkText(repair));
    setTextUnlessEmpty(m_problemLabel, numberedText(index, translate.problemText(problem)));
    setTextUnlessEmpty(m_linkLabel, bulletText(link));
}

void KUnfixedIssueWidget::onLinkActivated(const QString &address)
{
    if (address.isEmpty())
        return;
    emit clickLinkActivated(m_repair, address);
}
