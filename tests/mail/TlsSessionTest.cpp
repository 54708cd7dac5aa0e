// TLS on the mail handler's socket: the handshake runs without waiting, the
// server's certificate must come from a trusted authority and name the
// server, only TLS 1.2 and newer are spoken, and after a failed handshake no
// byte of the dialogue goes out.

#include "mail/TcpIpProt.h"

#include "LoopbackPeer.h"
#include "TestPki.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <atomic>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>

namespace {

// The server's end on a thread of its own: the handshake with its
// certificate, a greeting, one line read and echoed with "250 ".
class TlsServer {
public:
    TlsServer(const TestPki& pki, int maxVersion = 0) : pki(pki), maxVersion(maxVersion)
    {
        thread = std::thread([this] { Run(); });
    }
    ~TlsServer()
    {
        if (thread.joinable())
            thread.join();
    }
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    uint16_t Port() const { return peer.Port(); }
    // Waits for the server's end; what it read after the handshake.
    std::string Finish()
    {
        if (thread.joinable())
            thread.join();
        return received;
    }
    bool Handshaken() const { return handshaken; }
    // What the client sent in plain text after a failed handshake.
    const std::string& PlainAfterFailure() const { return plainAfterFailure; }

private:
    void Run()
    {
        if (!peer.Accept())
            return;
        timeval limit{10, 0};
        setsockopt(peer.Connection(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_file(ctx, pki.certFile.c_str(), SSL_FILETYPE_PEM);
        SSL_CTX_use_PrivateKey_file(ctx, pki.keyFile.c_str(), SSL_FILETYPE_PEM);
        if (maxVersion != 0) {
            SSL_CTX_set_security_level(ctx, 0);
            SSL_CTX_set_min_proto_version(ctx, TLS1_VERSION);
            SSL_CTX_set_max_proto_version(ctx, maxVersion);
        }
        SSL* ssl = SSL_new(ctx);
        SSL_set_fd(ssl, peer.Connection());
        if (SSL_accept(ssl) == 1) {
            handshaken = true;
            const std::string greeting = "220 ready\r\n";
            SSL_write(ssl, greeting.data(), static_cast<int>(greeting.size()));
            char c = 0;
            while (received.size() < 1000 && SSL_read(ssl, &c, 1) == 1) {
                received += c;
                if (c == '\n')
                    break;
            }
            const std::string echo = "250 " + received;
            SSL_write(ssl, echo.data(), static_cast<int>(echo.size()));
            SSL_shutdown(ssl);
        } else {
            // Whatever the client sends after a failed handshake would be
            // plain text on the wire.
            char buffer[256];
            ssize_t n = 0;
            while ((n = recv(peer.Connection(), buffer, sizeof buffer, 0)) > 0)
                plainAfterFailure.append(buffer, static_cast<std::size_t>(n));
        }
        SSL_free(ssl);
        SSL_CTX_free(ctx);
        peer.CloseConnection();
    }

    TestPki pki;
    int maxVersion;
    LoopbackPeer peer;
    std::thread thread;
    std::atomic<bool> handshaken{false};
    std::string received;
    std::string plainAfterFailure;
};

int Handshake(CTcpIpProt& tcp)
{
    int result = CTlsSession::kUnderWay;
    Poll([&] { return (result = tcp.TlsHandshake()) != CTlsSession::kUnderWay; });
    return result;
}

std::string ReceiveLine(CTcpIpProt& tcp)
{
    std::string text;
    char buffer[256];
    Poll([&] {
        tcp.Flush();
        int16_t length = 0;
        if (tcp.Receive(buffer, length, sizeof buffer) == TCPIP_RCRET_DATA)
            text.append(buffer, static_cast<std::size_t>(length));
        return !text.empty() && text.back() == '\n';
    });
    return text;
}

class TlsSessionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new TempDir;
        station = MakeTestPki(dir->Path(), "station");
        other = MakeTestPki(dir->Path(), "other");
        withAddress = MakeTestPki(dir->Path(), "address", "DNS:localhost,IP:127.0.0.1");
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    static TempDir* dir;
    static TestPki station;
    static TestPki other;
    static TestPki withAddress;
};

TempDir* TlsSessionTest::dir = nullptr;
TestPki TlsSessionTest::station;
TestPki TlsSessionTest::other;
TestPki TlsSessionTest::withAddress;

TEST_F(TlsSessionTest, ATrustedServerCarriesTheDialogue)
{
    struct Case {
        const char* name;
        const TestPki& server;
        std::string host;
    };
    const Case cases[] = {
        {"host name", station, "localhost"},
        {"address named in the certificate", withAddress, "127.0.0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TlsServer server(c.server);
        CTcpIpProt tcp;
        ASSERT_NE(tcp.Connect(c.host, server.Port()), 0);
        // TLS from the first byte: started while the connection is under way.
        ASSERT_TRUE(tcp.StartTls(c.host, c.server.caFile)) << tcp.TlsError();
        ASSERT_EQ(Handshake(tcp), CTlsSession::kDone) << tcp.TlsError();
        EXPECT_TRUE(tcp.IsTlsEstablished());
        EXPECT_EQ(tcp.TlsVersion().rfind("TLSv1.", 0), 0u) << tcp.TlsVersion();
        EXPECT_EQ(ReceiveLine(tcp), "220 ready\r\n");
        const std::string ehlo = "EHLO station.example\r\n";
        ASSERT_EQ(tcp.Send(ehlo.data(), ehlo.size()), TCPIP_SDRET_SENT);
        EXPECT_EQ(ReceiveLine(tcp), "250 " + ehlo);
        EXPECT_EQ(server.Finish(), ehlo);
        EXPECT_TRUE(tcp.TlsError().empty());
    }
}

TEST_F(TlsSessionTest, AServerThatCannotBeTrustedGetsNothingOfTheDialogue)
{
    struct Case {
        const char* name;
        const TestPki& server;
        std::string trusted;  // the client's authority file
        std::string host;
        int serverMaxVersion;
        std::string error;  // how the reason starts
    };
    const Case cases[] = {
        {"another authority", station, other.caFile, "localhost", 0, "certificate not trusted for localhost: "},
        {"name not in the certificate", station, station.caFile, "127.0.0.1", 0,
         "certificate not trusted for 127.0.0.1: "},
        {"only TLS 1.1", station, station.caFile, "localhost", TLS1_1_VERSION, "TLS handshake with localhost failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TlsServer server(c.server, c.serverMaxVersion);
        CTcpIpProt tcp;
        ASSERT_NE(tcp.Connect(c.host, server.Port()), 0);
        ASSERT_TRUE(tcp.StartTls(c.host, c.trusted)) << tcp.TlsError();
        EXPECT_EQ(Handshake(tcp), CTlsSession::kFailed);
        EXPECT_EQ(tcp.TlsError().rfind(c.error, 0), 0u) << tcp.TlsError();
        EXPECT_FALSE(tcp.IsTlsEstablished());
        // The dialogue goes no further: not even in plain text.
        const std::string mailFrom = "MAIL FROM: <station@example.org>\r\n";
        EXPECT_EQ(tcp.Send(mailFrom.data(), mailFrom.size()), TCPIP_SDRET_FAILED);
        tcp.Close();
        EXPECT_TRUE(server.Finish().empty());
        EXPECT_FALSE(server.Handshaken());
        EXPECT_EQ(server.PlainAfterFailure().find("MAIL FROM"), std::string::npos);
    }
}

TEST_F(TlsSessionTest, AnUnreadableAuthorityFileIsNamedAndNothingStarts)
{
    LoopbackPeer peer;
    CTcpIpProt tcp;
    ASSERT_NE(tcp.Connect("127.0.0.1", peer.Port()), 0);
    const std::string missing = (dir->Path() / "no-such-ca.pem").string();
    EXPECT_FALSE(tcp.StartTls("localhost", missing));
    EXPECT_NE(tcp.TlsError().find(missing), std::string::npos) << tcp.TlsError();
    EXPECT_FALSE(tcp.IsTlsEstablished());
    EXPECT_EQ(tcp.TlsHandshake(), CTlsSession::kFailed);
}

}  // namespace
