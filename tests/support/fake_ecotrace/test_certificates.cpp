/*
 * Creates a throwaway certificate authority and a server certificate it signs, both on fresh P-256
 * keys, and writes them as PEM files into `dir`, returning their three paths. `newCert` fills the
 * fields both certificates share, `addExt` attaches each extension against a given issuer, and
 * `check` turns every OpenSSL failure into a `std::runtime_error`. The `Key` and `Cert` owners
 * free keys and certificates on every path, including when a step throws half-way.
 */
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "fake_ecotrace.h"

namespace fakeecotrace {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// Each failure carries the prefix "test certificate: " and the failed step, so a test's error
// names what went wrong.
void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

void addExt(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The issuer goes into the context so extension values that refer to it can be resolved; for
    // the self-signed CA the issuer is the certificate itself.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    // X509_add_ext appends a copy, so the local extension is freed right after.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

Cert newCert(EVP_PKEY* key, const char* cn, long serial) {
    Cert c(X509_new());
    // Version 2 is the zero-based encoding of X.509 v3, the version that carries extensions.
    X509_set_version(c.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c.get()), serial);
    // Valid from one hour back, so a small clock skew does not make it "not yet valid", to seven
    // days ahead (7*24*3600 = 604800 s).
    X509_gmtime_adj(X509_getm_notBefore(c.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c.get()), 7L * 24 * 3600);
    X509_set_pubkey(c.get(), key);
    X509_NAME* name = X509_get_subject_name(c.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    return c;
}

void writePem(const std::string& path, X509* cert, EVP_PKEY* key) {
    FILE* f = std::fopen(path.c_str(), "wb");
    check(f != nullptr, "open file");
    // Exactly one of `cert` and `key` is expected: a certificate is written as such, otherwise the
    // private key unencrypted (no cipher, no passphrase).
    bool ok = cert ? PEM_write_X509(f, cert) == 1 : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    // The file is closed before the result is checked, so a failed write does not leave it open.
    std::fclose(f);
    check(ok, "write pem");
}

}  // namespace

TestCertificates makeTestCertificates(const std::string& dir, const std::string& subjectAltName) {
    Key caKey(EVP_EC_gen("P-256"));
    Key srvKey(EVP_EC_gen("P-256"));
    check(caKey && srvKey, "key generation");

    Cert ca = newCert(caKey.get(), "Valto Test CA", 1);
    // Issuer name equal to subject name: the CA is self-signed.
    X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
    addExt(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExt(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    addExt(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    check(X509_sign(ca.get(), caKey.get(), EVP_sha256()) > 0, "sign ca");

    Cert srv = newCert(srvKey.get(), "ecotrace test server", 2);
    X509_set_issuer_name(srv.get(), X509_get_subject_name(ca.get()));
    addExt(srv.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExt(srv.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    addExt(srv.get(), ca.get(), NID_subject_alt_name, subjectAltName.c_str());
    check(X509_sign(srv.get(), caKey.get(), EVP_sha256()) > 0, "sign server");

    // Fixed names inside `dir`; files of those names are overwritten ("wb").
    TestCertificates out{dir + "/ca.pem", dir + "/server.pem", dir + "/server.key"};
    writePem(out.caFile, ca.get(), nullptr);
    writePem(out.certFile, srv.get(), nullptr);
    writePem(out.keyFile, nullptr, srvKey.get());
    return out;
}

}  // namespace fakeecotrace
