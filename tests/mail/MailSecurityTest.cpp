// Mail through a server that wants TLS and a login, as provider relays do:
// STARTTLS and TLS from the first byte, AUTH PLAIN and AUTH LOGIN, against a
// real SMTP server (aiosmtpd) with a certificate from a throw-away authority.
// Every failure ends the mail with its own step and reason, nothing goes out
// in plain text when TLS was asked for, and no credential reaches the log.

#include "mail/MailHandler.h"

#include "LoopbackPeer.h"
#include "SmtpSink.h"
#include "TestPki.h"
#include "core/ThreadQueue.h"
#include "mail/MailEncoding.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fstream>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr const char* kUser = "desk1@relay.example";
constexpr const char* kPassword = "s3cret-Pa55word";

struct Inbox : CMsgReceiver {
    void ReceiveMsg(std::unique_ptr<CMsg> msg) override { queue.Add(std::move(msg)); }
    CThreadQueue queue;
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// An IPv4 address of this machine that is not on the loopback, if any.
std::optional<std::string> OutsideAddress()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return std::nullopt;
    std::optional<std::string> found;
    for (ifaddrs* a = list; a != nullptr && !found; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET)
            continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        if (std::string(text).rfind("127.", 0) != 0)
            found = text;
    }
    freeifaddrs(list);
    return found;
}

class MailSecurity : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        pkiDir = new TempDir;
        station = MakeTestPki(pkiDir->Path(), "relay");
        other = MakeTestPki(pkiDir->Path(), "other");
    }
    static void TearDownTestSuite()
    {
        delete pkiDir;
        pkiDir = nullptr;
    }

    void SetUp() override { dir.WorkIn(); }

    // One mail through a fresh handler to the server; the result.
    std::unique_ptr<CMailHandlerMsg> Deliver(SmtpSink& sink, uint8_t security, const std::string& caFile,
                                             const std::string& password = kPassword,
                                             const std::string& server = "localhost")
    {
        Inbox inbox;
        CMailHandler handler;
        handler.SetOwner(&inbox);
        handler.ResetState();
        EXPECT_EQ(handler.Start(), HNDRET_STARTED);
        auto request = std::make_unique<CMailHandlerMsg>(MAIL_REQUEST);
        request->Server = server;
        request->Port = sink.Port();
        request->HeloName = "station.example.test";
        request->Sender = "orva@example.test";
        request->Recipients = "alice@example.test";
        request->Subject = "Alarm";
        request->Body = "Alarm\r\n";
        request->Security = security;
        request->UserName = kUser;
        request->Password = password;
        request->CaFile = caFile;
        handler.ReceiveMsg(std::move(request));
        std::unique_ptr<CMailHandlerMsg> result;
        Poll(
            [&] {
                while (std::unique_ptr<CMsg> msg = inbox.queue.Get()) {
                    auto status = MsgCast<CMailHandlerMsg>(msg);
                    if (status && (status->code == MHM_STATUS_SEND_OK || status->code == MHM_STATUS_SEND_ERROR))
                        result = std::move(status);
                }
                return result != nullptr;
            },
            40s);
        EXPECT_EQ(handler.Stop(), HNDRET_STOPPED);
        return result;
    }

    static TempDir* pkiDir;
    static TestPki station;
    static TestPki other;
    TempDir dir;
};

TempDir* MailSecurity::pkiDir = nullptr;
TestPki MailSecurity::station;
TestPki MailSecurity::other;

TEST_F(MailSecurity, SecuredMailsAreDeliveredOrFailWithTheirOwnStep)
{
    const std::string auth = std::string(kUser) + ":" + kPassword;
    struct Case {
        const char* name;
        std::vector<std::string> server;  // options of the SMTP server
        uint8_t security;
        bool trustOther;       // the station trusts another authority
        std::string password;  // the station's
        uint16_t errorStep;    // 0: delivered
        std::string reason;    // what the result's text must hold
    };
    std::vector<Case> cases = {
        {"STARTTLS and AUTH PLAIN", {"--starttls", "--auth", auth}, MAIL_SECURITY_STARTTLS, false, kPassword, 0, ""},
        {"TLS from the start and AUTH LOGIN",
         {"--implicit-tls", "--auth", auth, "--no-plain"},
         MAIL_SECURITY_TLS,
         false,
         kPassword,
         0,
         ""},
        {"wrong password",
         {"--starttls", "--auth", auth},
         MAIL_SECURITY_STARTTLS,
         false,
         "wrong",
         MAILHND_ERR_LOGIN,
         "535"},
        {"certificate from another authority",
         {"--starttls", "--auth", auth},
         MAIL_SECURITY_STARTTLS,
         true,
         kPassword,
         MAILHND_ERR_TLS,
         "certificate not trusted for localhost"},
        {"certificate from another authority, TLS from the start",
         {"--implicit-tls", "--auth", auth},
         MAIL_SECURITY_TLS,
         true,
         kPassword,
         MAILHND_ERR_TLS,
         "certificate not trusted for localhost"},
        {"no STARTTLS offered while it is required",
         {"--auth", auth},
         MAIL_SECURITY_STARTTLS,
         false,
         kPassword,
         MAILHND_ERR_STARTTLS,
         "STARTTLS required but not offered"},
        {"login over plain SMTP to this machine", {"--auth", auth}, MAIL_SECURITY_NONE, false, kPassword, 0, ""},
    };
    int delivered = 0;
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = c.server;
        if (c.security != MAIL_SECURITY_NONE) {
            const std::vector<std::string> tls = {"--cert", station.certFile, "--key", station.keyFile};
            options.insert(options.end(), tls.begin(), tls.end());
        }
        SmtpSink sink(0, options);
        ASSERT_NE(sink.Port(), 0) << "the SMTP server (python3-aiosmtpd) did not start";
        const auto result = Deliver(sink, c.security, c.trustOther ? other.caFile : station.caFile, c.password);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->ErrorStep, c.errorStep) << result->ErrorText << "\n" << ReadFile("MailHandler.log");
        EXPECT_NE(result->ErrorText.find(c.reason), std::string::npos) << result->ErrorText;
        if (c.errorStep == 0) {
            ++delivered;
            ASSERT_TRUE(sink.WaitForMail(1));
            EXPECT_EQ(sink.Part(1, "tls"), c.security == MAIL_SECURITY_NONE ? "0" : "1");
            EXPECT_EQ(sink.Part(1, "login"), kUser);
        } else {
            EXPECT_EQ(result->code, MHM_STATUS_SEND_ERROR);
            EXPECT_FALSE(sink.HasMail(1));
        }
    }
    EXPECT_EQ(delivered, 3);

    // The mail handler's log shows the dialogue, never a credential.
    const std::string log = ReadFile("MailHandler.log");
    EXPECT_NE(log.find("AUTH PLAIN (credentials not logged)"), std::string::npos) << log;
    EXPECT_NE(log.find("certificate not trusted for localhost"), std::string::npos) << log;
    for (const std::string& secret :
         {std::string(kPassword), MailEncoding::EncodeBase64(kPassword),
          MailEncoding::EncodeBase64(std::string(1, '\0') + kUser + std::string(1, '\0') + kPassword),
          MailEncoding::EncodeBase64(kUser)})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

// A login is never sent in plain text to a server elsewhere: the station
// refuses before AUTH, whatever the server would accept.
TEST_F(MailSecurity, ALoginIsNotSentUnencryptedToAnotherMachine)
{
    const std::optional<std::string> address = OutsideAddress();
    if (!address)
        GTEST_SKIP() << "this machine has no address outside the loopback";
    SmtpSink sink(0, {"--host", "0.0.0.0", "--auth", std::string(kUser) + ":" + kPassword});
    ASSERT_NE(sink.Port(), 0);
    const auto result = Deliver(sink, MAIL_SECURITY_NONE, "", kPassword, *address);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->ErrorStep, MAILHND_ERR_PLAIN_LOGIN) << result->ErrorText;
    EXPECT_NE(result->ErrorText.find("not encrypted"), std::string::npos) << result->ErrorText;
    EXPECT_FALSE(sink.HasMail(1));
    EXPECT_EQ(ReadFile("MailHandler.log").find("Send: AUTH"), std::string::npos);
}

}  // namespace
