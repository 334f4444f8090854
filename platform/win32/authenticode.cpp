/*
 * Answers two questions about a signed PE image given as bytes: who signed it, and whether the
 * signature is trusted. Both entry points take the signature's DER from signedData, open it as a
 * SignedMessage (the PKCS#7 message together with the certificate store it carries), and find the
 * first signer's certificate by issuer and serial number. isSignatureTrusted then runs a series of
 * checks that stops at the first failure: the content type, the signature over the signed content,
 * the image digest recomputed over digestRanges, the signer's key usage, and the chain to the
 * given anchors. Certificates, chains, stores and decoded buffers are held by unique_ptr with
 * matching deleters, so early returns free them.
 */
#include "platform/authenticode.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <windows.h>

#include <wincrypt.h>
#include <wintrust.h>

#include "platform/win32/widetext.h"

// The signature's contents through the system's CryptoAPI, on the DER bytes that the portable
// part finds in the image (CryptQueryObject takes them as a blob, since the image is given as
// bytes, not as a file).
namespace platform::authenticode {
namespace {

// The encoding pair used when looking up the signer in the signature's own store.
constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
// Object identifiers in the dotted text form CryptoAPI reports, compared with strcmp or strncmp.
const char kSpcIndirectDataObjId[] = "1.3.6.1.4.1.311.2.1.4";
const char kCodeSigningUsage[] = "1.3.6.1.5.5.7.3.3";
const char kAnyExtendedKeyUsage[] = "2.5.29.37.0";
// The markers bound each block that addPemCertificates cuts out, markers included.
const char kPemBegin[] = "-----BEGIN CERTIFICATE-----";
const char kPemEnd[] = "-----END CERTIFICATE-----";

// What a chain may carry without failing: validity periods are not checked (timestamped
// signatures outlive their certificates), revocation is not asked, and usages are checked on
// the signer alone, as the portable rules say.
constexpr DWORD kIgnoredChainErrors = CERT_TRUST_IS_NOT_TIME_VALID | CERT_TRUST_IS_NOT_TIME_NESTED |
                                      CERT_TRUST_REVOCATION_STATUS_UNKNOWN |
                                      CERT_TRUST_IS_OFFLINE_REVOCATION |
                                      CERT_TRUST_IS_NOT_VALID_FOR_USAGE;

// These deleters let unique_ptr release CryptoAPI objects with their own free functions;
// unique_ptr never calls a deleter for null.
struct CertificateFree
{
    void operator()(const CERT_CONTEXT *certificate) const
    {
        CertFreeCertificateContext(certificate);
    }
};
using Certificate = std::unique_ptr<const CERT_CONTEXT, CertificateFree>;

struct ChainFree
{
    void operator()(const CERT_CHAIN_CONTEXT *chain) const { CertFreeCertificateChain(chain); }
};
using Chain = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFree>;

struct StoreClose
{
    void operator()(void *store) const { CertCloseStore(store, 0); }
};
using Store = std::unique_ptr<void, StoreClose>;

// Frees buffers that CryptDecodeObjectEx allocated under CRYPT_DECODE_ALLOC_FLAG with no allocator
// given, which come from LocalAlloc.
struct LocalMemoryFree
{
    void operator()(void *memory) const { LocalFree(memory); }
};

// A PKCS#7 SignedData with the certificates it carries.
class SignedMessage
{
public:
    // The blob length is a DWORD, so larger input stays unparsed and the object invalid. On
    // success the message and its store are both kept; on failure m_message is reset so the
    // destructor closes nothing.
    explicit SignedMessage(const pe::Bytes &der)
    {
        if (der.size() > MAXDWORD)
            return;
        CRYPT_DATA_BLOB blob = {static_cast<DWORD>(der.size()), const_cast<BYTE *>(der.data())};
        HCERTSTORE store = nullptr;
        if (CryptQueryObject(CERT_QUERY_OBJECT_BLOB, &blob, CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED,
                             CERT_QUERY_FORMAT_FLAG_BINARY, 0, nullptr, nullptr, nullptr, &store,
                             &m_message, nullptr))
            m_store.reset(store);
        else
            m_message = nullptr;
    }
    ~SignedMessage()
    {
        if (m_message)
            CryptMsgClose(m_message);
    }
    SignedMessage(const SignedMessage &) = delete;
    SignedMessage &operator=(const SignedMessage &) = delete;

    // Both handles must be set before parameter() or the signer lookup is used; the callers test
    // this first.
    bool isValid() const { return m_message && m_store; }
    HCRYPTMSG message() const { return m_message; }
    HCERTSTORE store() const { return m_store.get(); }

    // A parameter of the message; empty when it has none.
    std::vector<BYTE> parameter(DWORD type) const
    {
        // One call asks for the size and a second fetches the data; a size of zero is read as no
        // parameter. The second call may report fewer bytes, hence the resize.
        DWORD size = 0;
        if (!CryptMsgGetParam(m_message, type, 0, nullptr, &size) || size == 0)
            return {};
        std::vector<BYTE> data(size);
        if (!CryptMsgGetParam(m_message, type, 0, data.data(), &size))
            return {};
        data.resize(size);
        return data;
    }

private:
    Store m_store;
    HCRYPTMSG m_message = nullptr;
};

// The certificate of the first signer, found by issuer and serial number among the
// certificates the signature carries.
Certificate firstSignerCertificate(const SignedMessage &message)
{
    // The signer info is a variable-size blob whose fixed part must fit before it is read as
    // CMSG_SIGNER_INFO; its Issuer and SerialNumber point into `info`, which outlives the search.
    const std::vector<BYTE> info = message.parameter(CMSG_SIGNER_INFO_PARAM);
    if (info.size() < sizeof(CMSG_SIGNER_INFO))
        return nullptr;
    const auto *signer = reinterpret_cast<const CMSG_SIGNER_INFO *>(info.data());
    CERT_INFO wanted = {};
    wanted.Issuer = signer->Issuer;
    // CERT_FIND_SUBJECT_CERT matches on issuer and serial number, so the rest of `wanted` stays
    // zero.
    wanted.SerialNumber = signer->SerialNumber;
    return Certificate(CertFindCertificateInStore(message.store(), kEncoding, 0,
                                                  CERT_FIND_SUBJECT_CERT, &wanted, nullptr));
}

bool carriesIndirectData(const SignedMessage &message)
{
    const std::vector<BYTE> type = message.parameter(CMSG_INNER_CONTENT_TYPE_PARAM);
    // The parameter is the identifier text with its terminating NUL, so the prefix compare and the
    // length test together demand an exact match: the 21-character identifier must come back as 22
    // bytes.
    return !type.empty() &&
           std::strncmp(reinterpret_cast<const char *>(type.data()), kSpcIndirectDataObjId,
                        type.size()) == 0 &&
           std::strlen(kSpcIndirectDataObjId) + 1 == type.size();
}

// Digests weaker than these do not count as a signature.
ALG_ID acceptedDigest(const char *algorithm)
{
    // Identifiers not listed, and a null one, give 0, which imageDigestMatches treats as a
    // mismatch.
    const std::pair<const char *, ALG_ID> accepted[] = {
        {"1.3.14.3.2.26", CALG_SHA1},
        {"2.16.840.1.101.3.4.2.1", CALG_SHA_256},
        {"2.16.840.1.101.3.4.2.2", CALG_SHA_384},
        {"2.16.840.1.101.3.4.2.3", CALG_SHA_512},
    };
    for (const auto &[oid, id] : accepted) {
        if (algorithm && std::strcmp(algorithm, oid) == 0)
            return id;
    }
    return 0;
}

// The image's Authenticode digest with `algorithm`; empty on failure.
std::vector<BYTE> imageDigest(const pe::Bytes &file, ALG_ID algorithm)
{
    // Each range is hashed from offset first up to but not including second; an empty list ends
    // here before any provider is opened.
    const auto ranges = digestRanges(file.data(), file.size());
    HCRYPTPROV provider = 0;
    // PROV_RSA_AES is the provider type that supports the SHA-2 hashes besides SHA-1;
    // CRYPT_VERIFYCONTEXT needs no key container.
    if (ranges.empty() ||
        !CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT))
        return {};
    HCRYPTHASH hash = 0;
    // After the first failure `hashed` stays false, so the later ranges are skipped; empty ranges
    // are passed over.
    bool hashed = CryptCreateHash(provider, algorithm, 0, 0, &hash) != FALSE;
    for (const auto &range : ranges) {
        if (hashed && range.second > range.first)
            hashed = CryptHashData(hash, file.data() + range.first,
                                   static_cast<DWORD>(range.second - range.first), 0) != FALSE;
    }
    // 64 bytes hold the longest accepted digest, SHA-512; a SHA-256 hash reports 32 and the vector
    // is cut to that. Any failure cuts it to zero, the empty result callers test for.
    std::vector<BYTE> digest(64);
    DWORD size = static_cast<DWORD>(digest.size());
    hashed = hashed && CryptGetHashParam(hash, HP_HASHVAL, digest.data(), &size, 0);
    digest.resize(hashed ? size : 0);
    // `hash` stays 0 when creation failed, so only a created hash is destroyed; the provider is
    // released on every path past acquiring it.
    if (hash)
        CryptDestroyHash(hash);
    CryptReleaseContext(provider, 0);
    return digest;
}

// The signed SpcIndirectDataContent names a digest of the image that the image still has.
bool imageDigestMatches(const pe::Bytes &file, const SignedMessage &message)
{
    // The signed inner content is decoded as SpcIndirectDataContent into a LocalAlloc buffer that
    // `indirect` owns.
    const std::vector<BYTE> content = message.parameter(CMSG_CONTENT_PARAM);
    SPC_INDIRECT_DATA_CONTENT *decoded = nullptr;
    DWORD size = 0;
    if (content.empty() || !CryptDecodeObjectEx(X509_ASN_ENCODING, SPC_INDIRECT_DATA_CONTENT_STRUCT,
                                                content.data(), static_cast<DWORD>(content.size()),
                                                CRYPT_DECODE_ALLOC_FLAG, nullptr, &decoded, &size))
        return false;
    const std::unique_ptr<SPC_INDIRECT_DATA_CONTENT, LocalMemoryFree> indirect(decoded);
    // The digest is recomputed with the algorithm the signature names; an unaccepted one leaves
    // `actual` empty and the check fails. Example: a SHA-256 entry needs a 32-byte Digest equal
    // byte for byte.
    const ALG_ID algorithm = acceptedDigest(indirect->DigestAlgorithm.pszObjId);
    const std::vector<BYTE> actual = algorithm ? imageDigest(file, algorithm) : std::vector<BYTE>();
    return !actual.empty() && actual.size() == indirect->Digest.cbData &&
           std::equal(actual.begin(), actual.end(), indirect->Digest.pbData);
}

// No extended key usage, or code signing or any among them.
bool mayCodeSign(const CERT_CONTEXT *signer)
{
    DWORD size = 0;
    // The first call asks only for the size of the extension; failing with CRYPT_E_NOT_FOUND means
    // the certificate has no extended key usage and may sign anything, while any other failure
    // refuses.
    if (!CertGetEnhancedKeyUsage(signer, CERT_FIND_EXT_ONLY_ENHKEY_USAGE_FLAG, nullptr, &size))
        return GetLastError() == static_cast<DWORD>(CRYPT_E_NOT_FOUND);
    std::vector<BYTE> buffer(size);
    auto *usage = reinterpret_cast<CERT_ENHKEY_USAGE *>(buffer.data());
    if (!CertGetEnhancedKeyUsage(signer, CERT_FIND_EXT_ONLY_ENHKEY_USAGE_FLAG, usage, &size))
        return false;
    // An empty list means no extension (good for all) or an extension naming nothing.
    if (usage->cUsageIdentifier == 0)
        return GetLastError() == static_cast<DWORD>(CRYPT_E_NOT_FOUND);
    // One matching identifier is enough: code signing itself or any extended key usage.
    return std::any_of(usage->rgpszUsageIdentifier,
                       usage->rgpszUsageIdentifier + usage->cUsageIdentifier, [](LPSTR oid) {
                           return std::strcmp(oid, kCodeSigningUsage) == 0 ||
                                  std::strcmp(oid, kAnyExtendedKeyUsage) == 0;
                       });
}

// Adds every PEM certificate of the file to `store`; false when the file cannot be read or
// holds a block that is not a certificate.
bool addPemCertificates(const std::string &file, HCERTSTORE store)
{
    // The UTF-8 path goes through u8path so non-ASCII names open; the whole file is read as bytes.
    std::ifstream in(std::filesystem::u8path(file), std::ios::binary);
    if (!in)
        return false;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t begin = text.find(kPemBegin);
    // A file without a single certificate block counts as a failure, not as an empty set.
    if (begin == std::string::npos)
        return false;
    // Searching on from begin + 1 finds the next BEGIN marker; a BEGIN with no later END fails the
    // whole file.
    for (; begin != std::string::npos; begin = text.find(kPemBegin, begin + 1)) {
        const std::size_t end = text.find(kPemEnd, begin);
        if (end == std::string::npos)
            return false;
        // The block runs from its BEGIN marker through the last character of the END marker, since
        // CRYPT_STRING_BASE64HEADER expects both.
        const std::string block = text.substr(begin, end + std::strlen(kPemEnd) - begin);
        DWORD size = 0;
        // The first call gives the DER size, the second decodes; CERT_STORE_ADD_USE_EXISTING lets
        // a certificate listed twice be added without failing.
        if (!CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()),
                                  CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr))
            return false;
        std::vector<BYTE> der(size);
        if (!CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()),
                                  CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr) ||
            !CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), size,
                                              CERT_STORE_ADD_USE_EXISTING, nullptr))
            return false;
    }
    return true;
}

// The chain from the signer, through the certificates the signature carries, ends in a root
// the system trusts (when `anchors` includes the system's store) or in one of the anchor files.
bool chainsToAnchors(const SignedMessage &message, const CERT_CONTEXT *signer,
                     const TrustAnchors &anchors)
{
    // `files` holds only the anchor certificates, so it can later tell whether a root came from
    // them; `extra` joins it with the signature's own certificates as the additional store the
    // chain may be built through.
    const Store files(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
    const Store extra(CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr));
    if (!files || !extra || !CertAddStoreToCollection(extra.get(), message.store(), 0, 0) ||
        !CertAddStoreToCollection(extra.get(), files.get(), 0, 0))
        return false;
    for (const std::string &file : anchors.certificateFiles) {
        if (!addPemCertificates(file, files.get()))
            return false;
    }
    CERT_CHAIN_PARA parameters = {};
    parameters.cbSize = sizeof parameters;
    const CERT_CHAIN_CONTEXT *built = nullptr;
    // The default chain engine (nullptr) also draws on the system's stores; the zeroed
    // CERT_CHAIN_PARA requests no particular usage, which mayCodeSign checks instead.
    if (!CertGetCertificateChain(nullptr, signer, nullptr, extra.get(), &parameters, 0, nullptr,
                                 &built))
        return false;
    const Chain chain(built);
    // With nothing left after masking, a chain is trusted at once when the system store is
    // allowed.
    const DWORD errors = chain->TrustStatus.dwErrorStatus & ~kIgnoredChainErrors;
    if (errors == 0 && anchors.systemStore)
        return true;
    // Otherwise the only error allowed is an untrusted root, and that root must come from an
    // anchor file. Example: a self-signed root from an anchor file leaves just
    // CERT_TRUST_IS_UNTRUSTED_ROOT and is found in `files`, giving true; with systemStore false, a
    // chain ending in a system root has no errors yet fails below unless that root is also in an
    // anchor file.
    if ((errors & ~CERT_TRUST_IS_UNTRUSTED_ROOT) != 0 || chain->cChain == 0)
        return false;
    const CERT_SIMPLE_CHAIN *simple = chain->rgpChain[0];
    if (simple->cElement == 0)
        return false;
    // The last element of the first simple chain is its root; CERT_FIND_EXISTING looks for that
    // same certificate in `files`.
    const CERT_CONTEXT *root = simple->rgpElement[simple->cElement - 1]->pCertContext;
    const Certificate anchor(CertFindCertificateInStore(files.get(), X509_ASN_ENCODING, 0,
                                                        CERT_FIND_EXISTING, root, nullptr));
    return anchor != nullptr;
}

} // namespace

std::optional<std::string> signerName(const std::uint8_t *data, std::size_t size)
{
    // The signer is named whether or not the signature is trusted; nothing beyond finding the
    // certificate is checked.
    const auto der = signedData(pe::Bytes(data, size));
    if (!der)
        return std::nullopt;
    const SignedMessage message(*der);
    const Certificate signer = message.isValid() ? firstSignerCertificate(message) : nullptr;
    if (!signer)
        return std::nullopt;
    // The first call returns the length including the terminating NUL; the text is then cut at its
    // first NUL, so no NUL is carried into the UTF-8 result.
    const DWORD length =
        CertGetNameStringW(signer.get(), CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
    std::wstring name(length, L'\0');
    if (length > 0)
        CertGetNameStringW(signer.get(), CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name.data(),
                           length);
    name.resize(std::min(name.size(), name.find(L'\0')));
    return win32::toUtf8(name);
}

bool isSignatureTrusted(const std::uint8_t *data, std::size_t size, const TrustAnchors &anchors)
{
    // The checks stop at the first false: the message signature is verified against the signer's
    // public key before the image is hashed, then key usage is checked, and the chain, which may
    // read anchor files, comes last.
    const pe::Bytes file(data, size);
    const auto der = signedData(file);
    if (!der)
        return false;
    const SignedMessage message(*der);
    const Certificate signer = message.isValid() ? firstSignerCertificate(message) : nullptr;
    return signer && carriesIndirectData(message) &&
           CryptMsgControl(message.message(), 0, CMSG_CTRL_VERIFY_SIGNATURE, signer->pCertInfo) &&
           imageDigestMatches(file, message) && mayCodeSign(signer.get()) &&
           chainsToAnchors(message, signer.get(), anchors);
}

} // namespace platform::authenticode
