#include "mail/TlsSession.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>

namespace {

// The oldest error OpenSSL queued on this thread, as text; the queue is
// emptied, so that a later failure does not report this one.
std::string TakeQueuedError()
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return std::string();
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

bool IsAddress(const std::string& host)
{
    unsigned char bytes[16];
    return inet_pton(AF_INET, host.c_str(), bytes) == 1 || inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

// The name the server chooses its certificate by (what the library's
// SSL_set_tlsext_host_name macro does, without its C cast).
bool SetServerNameIndication(SSL* ssl, const std::string& name)
{
    return SSL_ctrl(ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                    static_cast<void*>(const_cast<char*>(name.c_str()))) == 1;
}

}  // namespace

CTlsSession::CTlsSession() = default;

CTlsSession::~CTlsSession()
{
    if (ssl != nullptr)
        SSL_free(ssl);
    if (context != nullptr)
        SSL_CTX_free(context);
}

bool CTlsSession::Begin(const std::string& serverName, const std::string& caFile)
{
    ERR_clear_error();
    End();
    server = serverName;
    error.clear();
    context = SSL_CTX_new(TLS_client_method());
    if (context == nullptr) {
        error = "TLS not available: " + TakeQueuedError();
        return false;
    }
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    // Output kept by the socket layer is offered again from where it stands.
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    const bool trusted = caFile.empty() ? SSL_CTX_set_default_verify_paths(context) == 1
                                        : SSL_CTX_load_verify_locations(context, caFile.c_str(), nullptr) == 1;
    if (!trusted) {
        error = caFile.empty() ? "the system's certificates cannot be read: " + TakeQueuedError()
                               : "the certificate file " + caFile + " cannot be read: " + TakeQueuedError();
        return false;
    }
    ssl = SSL_new(context);
    if (ssl == nullptr) {
        error = "TLS not available: " + TakeQueuedError();
        return false;
    }
    // The certificate must name the server the station was told to use.
    X509_VERIFY_PARAM* check = SSL_get0_param(ssl);
    X509_VERIFY_PARAM_set_hostflags(check, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    const bool named = IsAddress(serverName) ? X509_VERIFY_PARAM_set1_ip_asc(check, serverName.c_str()) == 1
                                             : X509_VERIFY_PARAM_set1_host(check, serverName.c_str(), 0) == 1 &&
                                                   SetServerNameIndication(ssl, serverName);
    if (!named) {
        error = "the server name " + serverName + " cannot be checked: " + TakeQueuedError();
        return false;
    }
    SSL_set_connect_state(ssl);
    return true;
}

bool CTlsSession::Retry(int result)
{
    switch (SSL_get_error(ssl, result)) {
    case SSL_ERROR_WANT_READ:
        wanted = POLLIN;
        return true;
    case SSL_ERROR_WANT_WRITE:
        wanted = POLLOUT;
        return true;
    default:
        return false;
    }
}

int CTlsSession::Handshake(int fd)
{
    if (ssl == nullptr)
        return kFailed;
    if (established)
        return kDone;
    ERR_clear_error();
    if (!attached) {
        if (SSL_set_fd(ssl, fd) != 1) {
            error = "TLS not available: " + TakeQueuedError();
            return kFailed;
        }
        attached = true;
    }
    const int result = SSL_do_handshake(ssl);
    if (result == 1) {
        established = true;
        wanted = POLLIN;
        return kDone;
    }
    if (Retry(result))
        return kUnderWay;
    const long verified = SSL_get_verify_result(ssl);
    if (verified != X509_V_OK)
        error = "certificate not trusted for " + server + ": " + X509_verify_cert_error_string(verified);
    else {
        const std::string reason = TakeQueuedError();
        error = "TLS handshake with " + server + " failed" + (reason.empty() ? std::string() : ": " + reason);
    }
    ERR_clear_error();
    return kFailed;
}

ssize_t CTlsSession::Write(const char* bytes, std::size_t length)
{
    if (!established || length == 0)
        return established ? 0 : kClosed;
    ERR_clear_error();
    std::size_t written = 0;
    if (SSL_write_ex(ssl, bytes, length, &written) == 1)
        return static_cast<ssize_t>(written);
    if (Retry(0))
        return kWouldBlock;
    error = "TLS write failed: " + TakeQueuedError();
    return kClosed;
}

ssize_t CTlsSession::Read(char* buffer, std::size_t length)
{
    if (!established || length == 0)
        return established ? 0 : kClosed;
    ERR_clear_error();
    std::size_t read = 0;
    if (SSL_read_ex(ssl, buffer, length, &read) == 1)
        return static_cast<ssize_t>(read);
    if (Retry(0))
        return kWouldBlock;
    if (SSL_get_error(ssl, 0) != SSL_ERROR_ZERO_RETURN)
        error = "TLS read failed: " + TakeQueuedError();
    ERR_clear_error();
    return kClosed;
}

bool CTlsSession::HasBufferedInput() const
{
    return established && SSL_pending(ssl) > 0;
}

void CTlsSession::End()
{
    if (ssl != nullptr) {
        if (established)
            SSL_shutdown(ssl);  // the alert only; the answer is not awaited
        ERR_clear_error();
        SSL_free(ssl);
        ssl = nullptr;
    }
    if (context != nullptr) {
        SSL_CTX_free(context);
        context = nullptr;
    }
    established = false;
    attached = false;
    wanted = 0;
}

std::string CTlsSession::Version() const
{
    return established ? SSL_get_version(ssl) : std::string();
}
