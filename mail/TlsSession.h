#pragma once
// TLS over the mail handler's non-blocking socket (OpenSSL). The server's
// certificate is verified against the system's store or the given file of
// trusted certificates, and against the server's name (or address); only
// TLS 1.2 and newer are spoken. Nothing here waits: the handshake, reads and
// writes return at once and say which socket event they wait for.
//
// Used only on the mail handler's thread.

#include <cstddef>
#include <memory>
#include <string>
#include <sys/types.h>

struct ssl_st;
struct ssl_ctx_st;

class CTlsSession {
public:
    // Results of Handshake.
    static constexpr int kDone = 1;
    static constexpr int kUnderWay = 0;
    static constexpr int kFailed = -1;
    // Results of Read and Write besides a byte count.
    static constexpr ssize_t kWouldBlock = 0;
    static constexpr ssize_t kClosed = -1;

    CTlsSession();
    ~CTlsSession();
    CTlsSession(const CTlsSession&) = delete;
    CTlsSession& operator=(const CTlsSession&) = delete;

    // Prepares the session for the server `serverName` (a host name or an
    // IP address, checked against the certificate), trusting the
    // certificates in `caFile`, or the system's store when it is empty.
    // False when that is not possible (the file cannot be read), with the
    // reason in Error.
    bool Begin(const std::string& serverName, const std::string& caFile);
    // Moves the handshake on over the connected socket `fd` (not owned; the
    // same one on every call): kDone, kUnderWay or kFailed (reason in Error:
    // "certificate not trusted for <server>: <why>" when the verification
    // failed).
    int Handshake(int fd);
    bool IsEstablished() const { return established; }
    // Bytes written (all or part of `length`), kWouldBlock or kClosed.
    ssize_t Write(const char* bytes, std::size_t length);
    // Bytes read, kWouldBlock, or kClosed (the server closed or the session
    // broke).
    ssize_t Read(char* buffer, std::size_t length);
    // Decrypted bytes that wait inside the session: the socket shows no
    // event for them.
    bool HasBufferedInput() const;
    // The socket event the last call waited for (POLLIN or POLLOUT).
    short WantedEvents() const { return wanted; }
    // Sends the closing alert without waiting for the answer and lets go of
    // the session; the socket stays open.
    void End();
    const std::string& Error() const { return error; }
    // The protocol version agreed on ("TLSv1.3"); empty before.
    std::string Version() const;

private:
    // Notes what the call waits for; false when the session failed.
    bool Retry(int result);

    ssl_ctx_st* context = nullptr;
    ssl_st* ssl = nullptr;
    std::string server;
    std::string error;
    short wanted = 0;
    bool attached = false;  // the socket is given to the session
    bool established = false;
};
