/*
 * Collects, under one mutex, the probes, facts, messages and not-measured reason of one diagnosis
 * step, and lets free helpers reach it through a thread-local pointer. A Scope installs an
 * evidence object as its thread's current one and restores the previous pointer when it ends, so
 * scopes nest. The evidence helpers forward to whatever is current and do nothing when it is null.
 * Writers and toJson may run on different threads because every access takes the lock.
 */
#include "engine/kdiagnosisevidence.h"

#include <QMutexLocker>

namespace {

// One pointer per thread, so a step on the worker thread never records into evidence that another
// thread installed.
thread_local KDiagnosisEvidence *t_current = nullptr;

} // namespace

KDiagnosisEvidence::Scope::Scope(KDiagnosisEvidence *evidence)
    : m_previous(t_current)
{
    t_current = evidence;
}

KDiagnosisEvidence::Scope::~Scope()
{
    t_current = m_previous;
}

KDiagnosisEvidence *KDiagnosisEvidence::current()
{
    return t_current;
}

void KDiagnosisEvidence::clear()
{
    QMutexLocker lock(&m_mutex);
    m_probes = QJsonArray();
    m_messages = QJsonArray();
    m_facts = QJsonObject();
    m_notMeasuredReason.clear();
}

void KDiagnosisEvidence::addProbe(const QString &kind, const QString &host, int port, bool reached,
                                  const QString &error, qint64 milliseconds)
{
    // The probe object is built before the lock is taken, so the lock covers only the append.
    QJsonObject probe{
        {QStringLiteral("kind"), kind},
        {QStringLiteral("host"), host},
        {QStringLiteral("port"), port},
        {QStringLiteral("outcome"), reached ? QStringLiteral("reached") : QStringLiteral("failed")},
        {QStringLiteral("ms"), milliseconds}};
    if (!error.isEmpty())
        probe.insert(QStringLiteral("error"), error);
    QMutexLocker lock(&m_mutex);
    m_probes.append(probe);
}

void KDiagnosisEvidence::setFact(const QString &key, const QJsonValue &value)
{
    QMutexLocker lock(&m_mutex);
    m_facts.insert(key, value);
}

void KDiagnosisEvidence::setNotMeasured(const QString &reason)
{
    QMutexLocker lock(&m_mutex);
    if (m_notMeasuredReason.isEmpty())
        m_notMeasuredReason = reason;
}

void KDiagnosisEvidence::addMessage(const QString &text)
{
    QMutexLocker lock(&m_mutex);
    m_messages.append(text);
}

bool KDiagnosisEvidence::isMeasured() const
{
    QMutexLocker lock(&m_mutex);
    return m_notMeasuredReason.isEmpty();
}

QString KDiagnosisEvidence::notMeasuredReason() const
{
    QMutexLocker lock(&m_mutex);
    return m_notMeasuredReason;
}

QJsonObject KDiagnosisEvidence::toJson() const
{
    QMutexLocker lock(&m_mutex);
    // Facts form the top level; a non-empty probe or message list replaces any fact keyed "probes"
    // or "messages".
    QJsonObject json = m_facts;
    if (!m_probes.isEmpty())
        json.insert(QStringLiteral("probes"), m_probes);
    if (!m_messages.isEmpty())
        json.insert(QStringLiteral("messages"), m_messages);
    return json;
}

namespace evidence {

void probe(const QString &kind, const QString &host, int port, bool reached, const QString &error,
           qint64 milliseconds)
{
    if (KDiagnosisEvidence *current = KDiagnosisEvidence::current())
        current->addProbe(kind, host, port, reached, error, milliseconds);
}

void fact(const QString &key, const QJsonValue &value)
{
    if (KDiagnosisEvidence *current = KDiagnosisEvidence::current())
        current->setFact(key, value);
}

void notMeasured(const QString &reason)
{
    if (KDiagnosisEvidence *current = KDiagnosisEvidence::current())
        current->setNotMeasured(reason);
}

} // namespace evidence
