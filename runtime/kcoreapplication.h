#pragma once

class QCoreApplication;

namespace tessrt {
class KAppTranslators;
}

// The suite's application-level services, reached through the application object.
class KCoreApplication
{
public:
    // The translation registry of `application`, created on first use as its child (so it goes
    // with the application); null when there is no application.
    static tessrt::KAppTranslators *translator(QCoreApplication *application);
};
