#pragma once

#include <QList>
#include <QMatrix>
#include <QObject>
#include <QPixmap>
#include <QPointer>

class QLabel;
class QTimer;

// Turns one small pixmap a quarter turn per tick and shows it on every registered label: the
// spinning status icon of the panels while a run is under way.
class KLoadingEffectObject : public QObject
{
    Q_OBJECT
public:
    explicit KLoadingEffectObject(QObject *parent = nullptr);
    ~KLoadingEffectObject() override;

    void addLabel(QLabel *label);
    // Removes every entry of `label`; entries of destroyed labels stay (and are skipped).
    void removeLabel(QLabel *label);
    bool contains(const QLabel *label) const;
    void setPixmap(const QPixmap &pixmap);
    // Interval 150 ms, created stopped; its owner starts it.
    QTimer *timer() const;

public slots:
    void onTimeout();

private:
    QList<QPointer<QLabel>> m_labels;
    QPixmap m_pixmap;
    QTimer *m_timer = nullptr;
    QMatrix m_matrix;
};
