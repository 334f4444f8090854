#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QString>

// What one diagnosis step looked at, for the report: the hosts it tried (with port, outcome,
// error text and milliseconds), the facts that decided its verdict, the messages logged while
// it ran, and whether it could measure at all. A verdict of "no problem" from a check that
// could not be made is a different statement from one that found nothing; the evidence tells
// them apart without changing the verdict itself.
//
// The step that runs on a thread owns that thread's current evidence (see Scope), so helpers
// shared by several diagnoses record into whichever diagnosis called them. Written on the
// worker thread, read once the pass is over; the lock keeps a reader never torn.
class KDiagnosisEvidence
{
public:
    // Makes `evidence` the current one of this thread while it lives.
    class Scope
    {
    public:
        explicit Scope(KDiagnosisEvidence *evidence);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        KDiagnosisEvidence *m_previous;
    };

    // The evidence of the step running on this thread; null outside any step.
    static KDiagnosisEvidence *current();

    void clear();

    // One attempt of `kind` ("tcp", "http", "https", "sntp", ...) to reach `host` on `port`.
    void addProbe(const QString &kind, const QString &host, int port, bool reached,
                  const QString &error, qint64 milliseconds);
    // A fact the verdict rests on ("decided_by", "clock_offset_s", ...); a later one replaces
    // an earlier one of the same key.
    void setFact(const QString &key, const QJsonValue &value);
    // The check could not be made; the first reason given stands.
    void setNotMeasured(const QString &reason);
    void addMessage(const QString &text);

    bool isMeasured() const;
    QString notMeasuredReason() const;
    // {"probes": [...], "messages": [...], facts...}; empty parts left out.
    QJsonObject toJson() const;

private:
    mutable QMutex m_mutex;
    QJsonArray m_probes;
    QJsonArray m_messages;
    QJsonObject m_facts;
    QString m_notMeasuredReason;
};

// Records into the current step's evidence; nothing happens outside a step.
namespace evidence {

void probe(const QString &kind, const QString &host, int port, bool reached, const QString &error,
           qint64 milliseconds);
void fact(const QString &key, const QJsonValue &value);
void notMeasured(const QString &reason);

} // namespace evidence
