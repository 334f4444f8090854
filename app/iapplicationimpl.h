#pragma once

#include <QObject>

class QApplication;

// What the application object drives, in the fixed order init -> run -> uninit.
class IApplicationImpl : public QObject
{
    Q_OBJECT
public:
    explicit IApplicationImpl(QObject *parent = nullptr);
    ~IApplicationImpl() override;

    virtual void init() = 0;
    virtual void uninit() = 0;
    // Answers the process exit code. The application object is handed over but not needed.
    virtual int run(QApplication *application) = 0;
};
