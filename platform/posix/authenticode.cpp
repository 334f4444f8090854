#include "platform/authenticode.h"

#include <climits>
#include <cstring>
#include <memory>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "platform/peimage.h"

namespace platform::authenticode {

namespace {

constexpr const char *kSpcIndirectDataObjId = "1.3.6.1.4.1.311.2.1.4";

template <typename T, void (*Free)(T *)>
struct Deleter
{
    void operator()(T *object) const { Free(object); }
};

using Pkcs7Ptr = std::unique_ptr<PKCS7, Deleter<PKCS7, PKCS7_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;
using StoreContextPtr =
    std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX, X509_STORE_CTX_free>>;
using DigestInfoPtr = std::unique_ptr<X509_SIG, Deleter<X509_SIG, X509_SIG_free>>;
using DigestContextPtr = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;

using GeneralNamesPtr = std::unique_ptr<GENERAL_NAMES, Deleter<GENERAL_NAMES, GENERAL_NAMES_free>>;

// The SignedData of the image's first signature; null when there is none or it is not DER.
Pkcs7Ptr readPkcs7(const pe::Bytes &file)
{
    const auto der = signedData(file);
    if (!der || der->size() > std::size_t(LONG_MAX))
        return nullptr;
    const unsigned char *cursor = der->data();
    Pkcs7Ptr pkcs7(d2i_PKCS7(nullptr, &cursor, long(der->size())));
    if (!pkcs7 || !PKCS7_type_is_signed(pkcs7.get()) || !pkcs7->d.sign)
        return nullptr;
    return pkcs7;
}

// The certificate of the first signer, looked up by issuer and serial number among the
// certificates the signature carries. Owned by the PKCS#7 object.
X509 *firstSignerCertificate(PKCS7 *pkcs7)
{
    STACK_OF(PKCS7_SIGNER_INFO) *signers = PKCS7_get_signer_info(pkcs7);
    PKCS7_SIGNER_INFO *signer =
        sk_PKCS7_SIGNER_INFO_num(signers) > 0 ? sk_PKCS7_SIGNER_INFO_value(signers, 0) : nullptr;
    if (!signer || !signer->issuer_and_serial || !pkcs7->d.sign->cert)
        return nullptr;
    return X509_find_by_issuer_and_serial(pkcs7->d.sign->cert, signer->issuer_and_serial->issuer,
                                          signer->issuer_and_serial->serial);
}

// The text of an ASN.1 string as UTF-8, up to its first zero character.
std::optional<std::string> utf8Text(const ASN1_STRING *value)
{
    unsigned char *utf8 = nullptr;
    const int length = value ? ASN1_STRING_to_UTF8(&utf8, value) : -1;
    if (length < 0)
        return std::nullopt;
    std::string text(reinterpret_cast<const char *>(utf8), std::size_t(length));
    OPENSSL_free(utf8);
    return text.substr(0, text.find('\0'));
}

std::optional<std::string> subjectAttribute(const X509_NAME *subject, int nid)
{
    const int index = X509_NAME_get_index_by_NID(subject, nid, -1);
    if (index < 0)
        return std::nullopt;
    return utf8Text(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index)));
}

std::optional<std::string> alternativeEmail(const X509 *certificate)
{
    GeneralNamesPtr names(static_cast<GENERAL_NAMES *>(
        X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr)));
    for (int i = 0; names && i < sk_GENERAL_NAME_num(names.get()); ++i) {
        const GENERAL_NAME *name = sk_GENERAL_NAME_value(names.get(), i);
        if (name->type == GEN_EMAIL)
            return utf8Text(name->d.rfc822Name);
    }
    return std::nullopt;
}

std::string simpleDisplayName(const X509 *certificate)
{
    const X509_NAME *subject = X509_get_subject_name(certificate);
    for (const int nid : {NID_commonName, NID_organizationalUnitName, NID_organizationName,
                          NID_pkcs9_emailAddress}) {
        if (const auto text = subjectAttribute(subject, nid))
            return *text;
    }
    if (const auto email = alternativeEmail(certificate))
        return *email;
    if (X509_NAME_entry_count(subject) > 0) {
        if (const auto text = utf8Text(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, 0))))
            return *text;
    }
    return std::string();
}

// The content octets of the signed SpcIndirectDataContent: what the signer's message digest
// covers (the DER without its outer tag and length).
std::optional<pe::Bytes> indirectDataContent(PKCS7 *pkcs7)
{
    // The content type decides which member of the content's union is set, so it comes first.
    PKCS7 *contents = pkcs7->d.sign->contents;
    char oid[64] = {};
    if (!contents || !contents->type || OBJ_obj2txt(oid, sizeof oid, contents->type, 1) <= 0 ||
        std::strcmp(oid, kSpcIndirectDataObjId) != 0 || !contents->d.other ||
        contents->d.other->type != V_ASN1_SEQUENCE || !contents->d.other->value.sequence)
        return std::nullopt;
    const ASN1_STRING *sequence = contents->d.other->value.sequence;
    const unsigned char *cursor = ASN1_STRING_get0_data(sequence);
    long length = 0;
    int tag = 0;
    int objectClass = 0;
    const int flags =
        ASN1_get_object(&cursor, &length, &tag, &objectClass, ASN1_STRING_length(sequence));
    if ((flags & 0x80) || tag != V_ASN1_SEQUENCE || !(flags & V_ASN1_CONSTRUCTED))
        return std::nullopt;
    const pe::Bytes whole(ASN1_STRING_get0_data(sequence),
                          std::size_t(ASN1_STRING_length(sequence)));
    const std::size_t header = std::size_t(cursor - ASN1_STRING_get0_data(sequence));
    return whole.part(header, std::size_t(length));
}

// The DigestInfo that follows the SpcAttributeTypeAndOptionalValue in the indirect data.
DigestInfoPtr signedDigest(const pe::Bytes &content)
{
    const unsigned char *cursor = content.data();
    long length = 0;
    int tag = 0;
    int objectClass = 0;
    const int flags = ASN1_get_object(&cursor, &length, &tag, &objectClass, long(content.size()));
    if ((flags & 0x80) || tag != V_ASN1_SEQUENCE)
        return nullptr;
    const std::size_t skipped = std::size_t(cursor - content.data()) + std::size_t(length);
    if (skipped >= content.size())
        return nullptr;
    const unsigned char *digest = content.data() + skipped;
    return DigestInfoPtr(d2i_X509_SIG(nullptr, &digest, long(content.size() - skipped)));
}

// Digests weaker than these do not count as a signature.
const EVP_MD *acceptedDigest(const ASN1_OBJECT *algorithm)
{
    switch (OBJ_obj2nid(algorithm)) {
    case NID_sha1:
        return EVP_sha1();
    case NID_sha256:
        return EVP_sha256();
    case NID_sha384:
        return EVP_sha384();
    case NID_sha512:
        return EVP_sha512();
    default:
        return nullptr;
    }
}

bool imageDigestMatches(const pe::Bytes &file, const X509_SIG *digestInfo)
{
    const X509_ALGOR *algorithm = nullptr;
    const ASN1_OCTET_STRING *expected = nullptr;
    X509_SIG_get0(digestInfo, &algorithm, &expected);
    const ASN1_OBJECT *object = nullptr;
    X509_ALGOR_get0(&object, nullptr, nullptr, algorithm);
    const EVP_MD *md = acceptedDigest(object);
    const auto ranges = digestRanges(file.data(), file.size());
    DigestContextPtr context(EVP_MD_CTX_new());
    if (!md || ranges.empty() || !context || EVP_DigestInit_ex(context.get(), md, nullptr) != 1)
        return false;
    for (const auto &range : ranges) {
        if (EVP_DigestUpdate(context.get(), file.data() + range.first,
                             range.second - range.first) != 1)
            return false;
    }
    unsigned char actual[EVP_MAX_MD_SIZE];
    unsigned int actualSize = 0;
    return EVP_DigestFinal_ex(context.get(), actual, &actualSize) == 1 &&
           int(actualSize) == ASN1_STRING_length(expected) &&
           std::memcmp(actual, ASN1_STRING_get0_data(expected), actualSize) == 0;
}

StorePtr trustStore(const TrustAnchors &anchors)
{
    StorePtr store(X509_STORE_new());
    if (!store || (anchors.systemStore && X509_STORE_set_default_paths(store.get()) != 1))
        return nullptr;
    for (const std::string &file : anchors.certificateFiles) {
        if (X509_STORE_load_file(store.get(), file.c_str()) != 1)
            return nullptr;
    }
    X509_STORE_set_flags(store.get(), X509_V_FLAG_NO_CHECK_TIME);
    return store;
}

bool chainsToAnchors(PKCS7 *pkcs7, X509 *signer, const TrustAnchors &anchors)
{
    const std::uint32_t usage = X509_get_extended_key_usage(signer);
    if (!(usage & (XKU_CODE_SIGN | XKU_ANYEKU)))
        return false;
    const StorePtr store = trustStore(anchors);
    StoreContextPtr context(X509_STORE_CTX_new());
    return store && context &&
           X509_STORE_CTX_init(context.get(), store.get(), signer, pkcs7->d.sign->cert) == 1 &&
           X509_verify_cert(context.get()) == 1;
}

// Whether OpenSSL can compute every digest the signature lists, found as PKCS7_verify finds them.
// One it cannot is no valid signature, and is refused before PKCS7_verify, which then loses the
// copy it makes of the content's memory BIO (OpenSSL 3.0).
bool digestsKnown(PKCS7 *pkcs7)
{
    const STACK_OF(X509_ALGOR) *algorithms = pkcs7->d.sign->md_algs;
    for (int i = 0; i < sk_X509_ALGOR_num(algorithms); ++i) {
        const X509_ALGOR *algorithm = sk_X509_ALGOR_value(algorithms, i);
        const char *name = algorithm ? OBJ_nid2sn(OBJ_obj2nid(algorithm->algorithm)) : nullptr;
        EVP_MD *fetched = name ? EVP_MD_fetch(nullptr, name, nullptr) : nullptr;
        const bool known = fetched || (name && EVP_get_digestbyname(name));
        EVP_MD_free(fetched);
        if (!known)
            return false;
    }
    return true;
}

// The PKCS#7 signature of every signer over `content`, without the chain (checked apart, for
// code signing rather than e-mail).
bool signatureVerifies(PKCS7 *pkcs7, const pe::Bytes &content)
{
    if (!digestsKnown(pkcs7))
        return false;
    BioPtr data(BIO_new_mem_buf(content.data(), int(content.size())));
    return data && PKCS7_verify(pkcs7, nullptr, nullptr, data.get(), nullptr,
                                PKCS7_NOVERIFY | PKCS7_BINARY) == 1;
}

} // namespace

std::optional<std::string> signerName(const std::uint8_t *data, std::size_t size)
{
    const Pkcs7Ptr pkcs7 = readPkcs7(pe::Bytes(data, size));
    X509 *signer = pkcs7 ? firstSignerCertificate(pkcs7.get()) : nullptr;
    std::optional<std::string> name;
    if (signer)
        name = simpleDisplayName(signer);
    // A rejected signature leaves errors on the thread's queue, where the next user of OpenSSL on
    // this thread (a TLS connection) would take them for its own.
    ERR_clear_error();
    return name;
}

bool isSignatureTrusted(const std::uint8_t *data, std::size_t size, const TrustAnchors &anchors)
{
    const pe::Bytes file(data, size);
    const Pkcs7Ptr pkcs7 = readPkcs7(file);
    X509 *signer = pkcs7 ? firstSignerCertificate(pkcs7.get()) : nullptr;
    const auto content = signer ? indirectDataContent(pkcs7.get()) : std::nullopt;
    const DigestInfoPtr digest = content ? signedDigest(*content) : nullptr;
    const bool trusted = digest && content->size() <= std::size_t(INT_MAX) &&
                         signatureVerifies(pkcs7.get(), *content) &&
                         imageDigestMatches(file, digest.get()) &&
                         chainsToAnchors(pkcs7.get(), signer, anchors);
    ERR_clear_error();
    return trusted;
}

} // namespace platform::authenticode
