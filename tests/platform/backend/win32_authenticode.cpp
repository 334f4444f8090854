/*
 * Checks the Windows signature reader against image files read from a signedimages folder beside
 * the test program. Each case reads a fixture's bytes whole and requires them to be non-empty, so
 * a missing fixture fails the case instead of passing as an unsigned image. It then compares
 * signerName or isSignatureTrusted with the expected answer. Most trust rows build their anchors
 * only from certificate files in that folder; one row uses a default-constructed TrustAnchors
 * instead.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/authenticode.h"
#include "platform/systeminfo.h"
#include "tests/platform/backend/check.h"

namespace authenticode = platform::authenticode;

// The Windows reading of signatures, on images signed for the run by signedimages.sh (with
// osslsigncode, natively, before the test). The file-backed reader answers the same cases in
// the QtTest test_authenticode.
namespace {

const char kVendorName[] = "Marrendell Quenlow Office Software Co.,Ltd";

std::filesystem::path fixture(const std::string &name)
{
    return std::filesystem::path(platform::system::executablePath()).parent_path() /
           "signedimages" / name;
}

// Reads the whole file; an absent or unreadable file gives an empty vector, which every case
// rejects through REQUIRE before calling the reader.
std::vector<std::uint8_t> bytes(const std::string &name)
{
    std::ifstream in(fixture(name), std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>());
}

authenticode::TrustAnchors anchorFiles(const std::vector<std::string> &names)
{
    authenticode::TrustAnchors anchors;
    // With the system store off, only the listed files count as anchors, so a row's verdict cannot
    // depend on what the machine itself trusts.
    anchors.systemStore = false;
    for (const std::string &name : names)
        anchors.certificateFiles.push_back(fixture(name).u8string());
    return anchors;
}

} // namespace

TEST_CASE(signerNameAsTheSystemGivesIt)
{
    struct Case
    {
        const char *image;
        std::optional<std::string> name;
    };
    // A name comes back whether or not the signature would be trusted: the self-signed and
    // tampered images still give the vendor name, and only the unsigned image gives none.
    const Case cases[] = {
        {"vendor.dll", std::string(kVendorName)},
        {"vendor-sha1.dll", std::string(kVendorName)},
        {"organisation.dll", std::string("Only An Organisation")}, // no common name
        {"selfsigned.dll", std::string(kVendorName)},              // a name alone proves nothing
        {"tampered.dll", std::string(kVendorName)}, // nor does it say the file is unchanged
        {"unsigned.dll", std::nullopt},
    };
    for (const Case &c : cases) {
        ROW(c.image);
        const std::vector<std::uint8_t> image = bytes(c.image);
        REQUIRE(!image.empty());
        CHECK(authenticode::signerName(image.data(), image.size()) == c.name);
    }
}

TEST_CASE(trustedOnlyWhenSignatureDigestAndChainHold)
{
    struct Case
    {
        const char *row;
        const char *image;
        authenticode::TrustAnchors anchors;
        bool trusted;
    };
    authenticode::TrustAnchors systemOnly;
    // Each row changes one thing against the first: the digest, the anchor set, the signer
    // certificate or its use, or the bytes after signing. A missing or non-certificate anchor file
    // makes the check fail even when ca.pem is also listed.
    const Case cases[] = {
        {"signed by the test authority", "vendor.dll", anchorFiles({"ca.pem"}), true},
        {"SHA-1 digest", "vendor-sha1.dll", anchorFiles({"ca.pem"}), true},
        {"among several anchors", "organisation.dll", anchorFiles({"other.pem", "ca.pem"}), true},
        {"authority not an anchor", "vendor.dll", anchorFiles({"other.pem"}), false},
        {"authority unknown to the system", "vendor.dll", systemOnly, false},
        {"anchor file missing", "vendor.dll", anchorFiles({"ca.pem", "missing.pem"}), false},
        {"anchor file not a certificate", "vendor.dll", anchorFiles({"ca.key"}), false},
        {"self-signed vendor name", "selfsigned.dll", anchorFiles({"ca.pem"}), false},
        {"certificate for e-mail only", "mail.dll", anchorFiles({"ca.pem"}), false},
        {"code changed after signing", "tampered.dll", anchorFiles({"ca.pem"}), false},
        {"data appended after signing", "appended.dll", anchorFiles({"ca.pem"}), false},
        {"not signed", "unsigned.dll", anchorFiles({"ca.pem"}), false},
    };
    for (const Case &c : cases) {
        ROW(c.row);
        const std::vector<std::uint8_t> image = bytes(c.image);
        REQUIRE(!image.empty());
        CHECK(authenticode::isSignatureTrusted(image.data(), image.size(), c.anchors) == c.trusted);
    }
}
