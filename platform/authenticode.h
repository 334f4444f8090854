#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/peimage.h"

// Authenticode signatures of Windows images, read from the file's bytes: the security data
// directory (whose address is a file offset, not an RVA), the first WIN_CERTIFICATE of its
// table (revision 0x0200, type PKCS_SIGNED_DATA), the PKCS#7 SignedData in it, and the
// certificate of its first signer, found by issuer and serial number. Every offset and size
// read from the image is checked against the data, so a truncated or hostile image gives an
// empty or false answer, never a read outside it.
//
// Backends: where the signature lies and what the digest covers are read portably; the
// signature itself POSIX reads with OpenSSL, and Windows with the system's CryptoAPI on the same
// bytes (CryptQueryObject, CryptMsgGetParam, CertFindCertificateInStore, CertGetNameStringW,
// CryptMsgControl, CertGetCertificateChain). The rules below bind either way.
namespace platform::authenticode {

// The certificates a signer's chain may end in.
struct TrustAnchors
{
    // The system's trust store (POSIX: OpenSSL's default certificate file and folder; Windows:
    // the roots the system trusts).
    bool systemStore = true;
    // PEM files with further trusted certificates, several per file allowed.
    std::vector<std::string> certificateFiles;
};

// The simple display name of the first signer's certificate, chosen as Windows chooses it:
// the subject's first common name, else organisational unit, else organisation, else e-mail
// address attribute; else the first e-mail address (rfc822Name) of the subject alternative
// name; else the subject's first attribute. The text ends at a zero character, as a C string
// would. Empty when the image carries no readable signature. A name alone proves nothing:
// anybody can sign with a certificate that carries any name.
std::optional<std::string> signerName(const std::uint8_t *data, std::size_t size);

// True when the image's first signature holds all of: the PKCS#7 signature of its first
// signer verifies over the signed content; that content is an Authenticode indirect data
// whose digest equals the image's Authenticode digest now (a file changed after signing
// fails); the signer's certificate chains to `anchors`, through the certificates the
// signature carries, and is allowed to sign code (no extended key usage, or code signing or
// any among them). Validity periods are not checked: timestamped signatures outlive their
// certificates.
bool isSignatureTrusted(const std::uint8_t *data, std::size_t size, const TrustAnchors &anchors);

// The DER bytes of the image's first signature, when its certificate table lies inside the
// image and its first entry is a revision 0x0200 PKCS_SIGNED_DATA; a view into `file`. Both
// backends read their answers from these bytes.
std::optional<pe::Bytes> signedData(const pe::Bytes &file);

// The byte ranges [first, second) of the image that its Authenticode digest covers: all but
// the optional header's CheckSum field, the security data directory entry and the certificate
// table. Empty when the data is not a PE image or its certificate table lies outside it.
std::vector<std::pair<std::size_t, std::size_t>> digestRanges(const std::uint8_t *data,
                                                              std::size_t size);

} // namespace platform::authenticode
