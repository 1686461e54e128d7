// Makes a certificate authority and a server certificate with OpenSSL.

#include "local_backend/certificates.h"

#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace LocalBackend {

namespace {

// The type is long because X509_gmtime_adj takes its offset as one. A year of 365 days comes to
// 31,536,000 seconds, which fits even where long has 32 bits.
constexpr long DAY_SECONDS = long{24} * 60 * 60;
constexpr long LIFETIME_SECONDS = 365 * DAY_SECONDS;

// Turns OpenSSL's results into exceptions. An int that is passed here counts as success unless it
// is 0, so a result that could be negative has to be compared with 0 by the caller first.
void Check(bool succeeded)
{
    if (!succeeded)
        throw std::runtime_error("OpenSSL could not make the certificates");
}

// Takes ownership of a new OpenSSL object together with the function that frees it. Null throws,
// so a holder made here starts out with an object. Result is a parameter because some of these
// functions return int, as BIO_free does, and others void.
template <class T, class Result>
std::unique_ptr<T, Result (*)(T*)> Own(T* object, Result (*release)(T*))
{
    Check(object != nullptr);
    return {object, release};
}

// Lets a PEM writer fill a memory BIO. The BIO still owns the bytes that text points to, so they
// are copied into the string before the BIO is freed on return.
template <class Write>
std::string ToText(Write write)
{
    const auto memory = Own(BIO_new(BIO_s_mem()), BIO_free);
    Check(write(memory.get()));
    char* text = nullptr;
    const long size = BIO_get_mem_data(memory.get(), &text);
    return {text, static_cast<std::size_t>(size)};
}

/// A fresh key and its certificate.
class Identity
{
public:
    // Leaves the certificate without issuer, extensions and signature until SignBy. The public key
    // has to be in place by then, because the "hash" extension is computed from it.
    Identity(const char* name, long serial_number)
        : _key(Own(EVP_EC_gen("P-256"), EVP_PKEY_free)), _certificate(Own(X509_new(), X509_free))
    {
        X509* certificate = _certificate.get();
        Check(X509_set_version(certificate, X509_VERSION_3));
        Check(ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial_number));
        // Both times count from now. Starting a day back lets a client whose clock is somewhat
        // behind accept the certificate, so the whole span is 366 days.
        Check(X509_gmtime_adj(X509_getm_notBefore(certificate), -DAY_SECONDS));
        Check(X509_gmtime_adj(X509_getm_notAfter(certificate), LIFETIME_SECONDS));
        Check(X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_ASC,
                                         reinterpret_cast<const unsigned char*>(name), -1, -1, 0));
        Check(X509_set_pubkey(certificate, _key.get()));
    }

    struct Extension
    {
        int id;
        std::string value;
    };

    // The issuer may be this same identity, which makes the certificate self-signed. Signing comes
    // last because the signature covers the issuer name and every extension: a change made
    // afterwards would invalidate it.
    void SignBy(const Identity& issuer, std::initializer_list<Extension> extensions)
    {
        X509V3_CTX context{};
        // The context tells the extension code where to look: "hash" uses the subject's public
        // key, and "keyid" copies the key identifier out of the issuer's certificate.
        X509V3_set_ctx(&context, issuer._certificate.get(), _certificate.get(), nullptr, nullptr, 0);
        for (const auto& [id, value] : extensions)
        {
            // X509_add_ext stores a copy, so this one is still ours to free.
            const auto extension = Own(X509V3_EXT_nconf_nid(nullptr, &context, id, value.c_str()), X509_EXTENSION_free);
            Check(X509_add_ext(_certificate.get(), extension.get(), -1));
        }
        Check(X509_set_issuer_name(_certificate.get(), X509_get_subject_name(issuer._certificate.get())));
        // Some verifiers that the DLL meets under Wine refuse a valid signature whose r or s is shorter than the
        // curve's 32 bytes, which happens to about one signature in a hundred. Signing anew costs nothing.
        do
            Check(X509_sign(_certificate.get(), issuer._key.get(), EVP_sha256()) > 0);
        while (!HasFullLengthSignature());
    }

    std::string CertificateText() const
    {
        return ToText([this](BIO* out) { return PEM_write_bio_X509(out, _certificate.get()); });
    }

    std::string KeyText() const
    {
        return ToText([this](BIO* out) {
            return PEM_write_bio_PrivateKey(out, _key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        });
    }

private:
    // BN_num_bytes leaves out leading zero bytes, so an r whose top byte is 0 counts 31 and fails
    // the test. ECDSA draws a new random number for each signature, so signing the same content
    // again gives other values and the caller's loop comes to an end.
    bool HasFullLengthSignature() const
    {
        constexpr int CURVE_BYTES = 32;
        const ASN1_BIT_STRING* signature = nullptr;
        X509_get0_signature(&signature, nullptr, _certificate.get());
        const unsigned char* der = ASN1_STRING_get0_data(signature);
        // d2i_ECDSA_SIG moves the pointer that it is given past what it has read, so der no longer
        // marks the start after this call.
        const auto parsed = Own(d2i_ECDSA_SIG(nullptr, &der, ASN1_STRING_length(signature)), ECDSA_SIG_free);
        return BN_num_bytes(ECDSA_SIG_get0_r(parsed.get())) == CURVE_BYTES &&
               BN_num_bytes(ECDSA_SIG_get0_s(parsed.get())) == CURVE_BYTES;
    }

    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> _key;
    std::unique_ptr<X509, void (*)(X509*)> _certificate;
};

} // namespace

// The authority has to be signed first, since the server's "keyid" needs the identifier that this
// adds. The authority's private key is not returned and goes with the local object, so nothing
// more can be signed by it later.
Certificates MakeCertificates()
{
    Identity authority("velda5 local authority", 1);
    authority.SignBy(authority, {{NID_basic_constraints, "critical,CA:TRUE"},
                                 {NID_key_usage, "critical,keyCertSign"},
                                 {NID_subject_key_identifier, "hash"}});

    Identity server("velda5 local backend", 2);
    server.SignBy(authority, {{NID_subject_alt_name, std::string("DNS:") + HOST_NAME},
                              {NID_ext_key_usage, "serverAuth"},
                              {NID_authority_key_identifier, "keyid"}});

    return {authority.CertificateText(), server.CertificateText(), server.KeyText()};
}

TemporaryFile::TemporaryFile(const std::string& contents)
    : _path(std::filesystem::temp_directory_path() / "velda5-XXXXXX")
{
    // mkstemp overwrites the six X's in place, so from here on _path holds the name of the real
    // file.
    const int file = mkstemp(_path.data());
    if (file < 0)
        throw std::runtime_error("cannot create " + _path);

    // A write that stores only part of the contents counts as a failure too. The file is then
    // removed here, because a destructor does not run for an object whose constructor throws.
    const bool written = write(file, contents.data(), contents.size()) == std::ssize(contents);
    close(file);
    if (!written)
    {
        std::remove(_path.c_str());
        throw std::runtime_error("cannot write " + _path);
    }
}

TemporaryFile::~TemporaryFile()
{
    std::remove(_path.c_str());
}

} // namespace LocalBackend
