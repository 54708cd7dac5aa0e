#pragma once
// A throw-away certificate authority and a server certificate it signed, made
// by the test with OpenSSL and written as PEM files into a folder: the mail
// server in a test shows the certificate, the station trusts the authority's
// file.

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

struct TestPki {
    std::string caFile;    // the authority's certificate
    std::string certFile;  // the server's certificate
    std::string keyFile;   // the server's private key
};

namespace test_pki {

inline void Check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

inline void AddExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    Check(ext != nullptr && X509_add_ext(cert, ext, -1) == 1, "extension");
    X509_EXTENSION_free(ext);
}

inline X509* NewCertificate(EVP_PKEY* key, const std::string& commonName, long serial)
{
    X509* cert = X509_new();
    Check(cert != nullptr, "new");
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 7L * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                               -1, -1, 0);
    return cert;
}

template <typename Write>
inline void WriteFile(const std::string& path, Write write)
{
    FILE* file = std::fopen(path.c_str(), "w");
    Check(file != nullptr, "file");
    const bool ok = write(file);
    std::fclose(file);
    Check(ok, "PEM");
}

}  // namespace test_pki

// `names` is the subject alternative name list of the server certificate,
// for example "DNS:localhost" or "DNS:localhost,IP:127.0.0.1".
inline TestPki MakeTestPki(const std::filesystem::path& folder, const std::string& prefix,
                           const std::string& names = "DNS:localhost")
{
    using namespace test_pki;
    EVP_PKEY* caKey = EVP_EC_gen("P-256");
    EVP_PKEY* serverKey = EVP_EC_gen("P-256");
    Check(caKey != nullptr && serverKey != nullptr, "key");

    X509* ca = NewCertificate(caKey, prefix + " test authority", 1);
    X509_set_issuer_name(ca, X509_get_subject_name(ca));
    AddExtension(ca, ca, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExtension(ca, ca, NID_subject_key_identifier, "hash");
    Check(X509_sign(ca, caKey, EVP_sha256()) > 0, "sign authority");

    X509* server = NewCertificate(serverKey, "localhost", 2);
    X509_set_issuer_name(server, X509_get_subject_name(ca));
    AddExtension(server, ca, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(server, ca, NID_ext_key_usage, "serverAuth");
    AddExtension(server, ca, NID_subject_alt_name, names.c_str());
    AddExtension(server, ca, NID_authority_key_identifier, "keyid");
    Check(X509_sign(server, caKey, EVP_sha256()) > 0, "sign server");

    TestPki pki;
    pki.caFile = (folder / (prefix + "-ca.pem")).string();
    pki.certFile = (folder / (prefix + "-server.pem")).string();
    pki.keyFile = (folder / (prefix + "-server.key")).string();
    WriteFile(pki.caFile, [&](FILE* f) { return PEM_write_X509(f, ca) == 1; });
    WriteFile(pki.certFile, [&](FILE* f) { return PEM_write_X509(f, server) == 1; });
    WriteFile(pki.keyFile,
              [&](FILE* f) { return PEM_write_PrivateKey(f, serverKey, nullptr, nullptr, 0, nullptr, nullptr) == 1; });
    X509_free(server);
    X509_free(ca);
    EVP_PKEY_free(serverKey);
    EVP_PKEY_free(caKey);
    return pki;
}
