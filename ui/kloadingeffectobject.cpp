/*
 * Animates a loading icon on any number of labels. A 150 ms timer, which the owner starts and
 * stops, turns the stored pixmap a further quarter turn each tick and sets the result on every
 * label still alive. Labels are held through QPointer, so a destroyed label stays in the list as a
 * null entry and is skipped.
 */
#include "ui/kloadingeffectobject.h"

#include <algorithm>

#include <QLabel>
#include <QTimer>
#include <QTransform>

KLoadingEffectObject::KLoadingEffectObject(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(150);
    connect(m_timer, &QTimer::timeout, this, &KLoadingEffectObject::onTimeout);
}

KLoadingEffectObject::~KLoadingEffectObject() = default;

void KLoadingEffectObject::addLabel(QLabel *label)
{
    // No duplicate check: a label added twice gets two entries, which removeLabel drops together.
    m_labels.append(QPointer<QLabel>(label));
}

void KLoadingEffectObject::removeLabel(QLabel *label)
{
    // A null `label` would match the entries of destroyed labels, which must stay.
    if (!label)
        return;
    m_labels.erase(
        std::remove_if(m_labels.begin(), m_labels.end(),
                       [label](const QPointer<QLabel> &entry) { return entry.data() == label; }),
        m_labels.end());
}

bool KLoadingEffectObject::contains(const QLabel *label) const
{
    return label &&
           std::any_of(m_labels.cbegin(), m_labels.cend(),
                       [label](const QPointer<QLabel> &entry) { return entry.data() == label; });
}

void KLoadingEffectObject::setPixmap(const QPixmap &pixmap)
{
    m_pixmap = pixmap;
}

QTimer *KLoadingEffectObject::timer() const
{
    return m_timer;
}

void KLoadingEffectObject::onTimeout()
{
    // The rotation accumulates, so four ticks make a full turn every 600 ms.
    m_matrix.rotate(90);
    // QPixmap only takes the matrix as a QTransform; the affine parts carry over one to one.
    const QTransform transform(m_matrix.m11(), m_matrix.m12(), m_matrix.m21(), m_matrix.m22(),
                               m_matrix.dx(), m_matrix.dy());
    // Each frame turns the original pixmap, not the previous frame, so smoothing never compounds.
    const QPixmap turned = m_pixmap.transformed(transform, Qt::SmoothTransformation);
    for (const QPointer<QLabel> &label : qAsConst(m_labels)) {
        if (!label)
            continue;
        label->setPixmap(turned);
        label->update();
    }
}
