#pragma once

#include <QString>
#include <QStringList>

// Who signed a suite file, and whether that signature can be believed.
namespace codesigning {

// The certificates a signer's chain may end in.
struct TrustStore
{
    bool systemStore = true;      // the system's trust store
    QStringList certificateFiles; // PEM files of further trusted certificates
};

// The signer names the suite's vendor signs with, compared whole and case-sensitively.
const QStringList &vendorSignerNames();

// The simple display name of the certificate that signed the file (see
// platform/authenticode.h); false, with `out` left alone, when the file carries no readable
// signature.
bool signerName(const QString &path, QString &out);

// The file is signed under one of the vendor names, and the signature holds: it verifies, the
// file has not changed since it was signed, and the signer chains to `trust`. A vendor name
// alone proves nothing, since anybody can put it into a certificate of their own.
bool isSignedByVendor(const QString &path, const TrustStore &trust);

} // namespace codesigning
