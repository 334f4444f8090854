#pragma once

#include <QWidget>

#include "engine/kdiagnosistypes.h"

class QLabel;

// One row of the summary's list of problems left to fix by hand: the numbered problem and,
// under it, a sentence with a solution link. A click on the link reports the row's repair
// method with the address.
class KUnfixedIssueWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KUnfixedIssueWidget(QWidget *parent = nullptr);
    ~KUnfixedIssueWidget() override;

    // `index` counts from 1. A text too long for its line wraps, and the row grows to hold it;
    // the row fits its texts to its parent's width when that is narrower than the row.
    void setIssue(KProblemType problem, KRepairType repair, int index);

signals:
    void clickLinkActivated(KRepairType repair, const QString &address);

public slots:
    // An empty address emits nothing.
    void onLinkActivated(const QString &address);

private:
    void fitTexts();

    KRepairType m_repair = static_cast<KRepairType>(1);
    QLabel *m_problemLabel = nullptr;
    QLabel *m_linkLabel = nullptr;
};
