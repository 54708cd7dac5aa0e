#include "mail/MailHandler.h"

#include "core/TickSource.h"
#include "core/Version.h"
#include "mail/MailEncoding.h"

#include <cerrno>
#include <exception>
#include <unistd.h>

namespace {

constexpr const char* kLogName = "MailHandler";
constexpr int16_t kLogLines = 1000;
constexpr const char* kSource = "MailHandler::ThreadMain";

// The error step of a dialogue that broke off in the state.
uint16_t StepOfState(int16_t state)
{
    if (state == MAILHND_ST_TLS || state == MAILHND_ST_TLS_WAIT)
        return MAILHND_ERR_TLS;
    if (state == MAILHND_ST_STARTTLS || state == MAILHND_ST_STARTTLS_WAITRESP)
        return MAILHND_ERR_STARTTLS;
    if (state >= MAILHND_ST_AUTH_PLAIN && state <= MAILHND_ST_AUTH_PASSWORD_WAITRESP)
        return MAILHND_ERR_LOGIN;
    if (state <= MAILHND_ST_CONNECT_WAITRESP)
        return MAILHND_ERR_CONNECT;
    if (state <= MAILHND_ST_HELO_WAITRESP)
        return MAILHND_ERR_HELO;
    if (state <= MAILHND_ST_MAIL_FROM_WAITRESP)
        return MAILHND_ERR_MAIL_FROM;
    if (state <= MAILHND_ST_RCPT_TO_WAITRESP)
        return MAILHND_ERR_RCPT_TO;
    if (state <= MAILHND_ST_DATA_WAITRESP)
        return MAILHND_ERR_DATA;
    if (state <= MAILHND_ST_MESSAGE_WAITRESP)
        return MAILHND_ERR_MESSAGE;
    return MAILHND_ERR_QUIT;
}

// A server on this machine: the only one a login may reach without TLS,
// and only when the operator chose no security.
bool IsLoopbackHost(const std::string& host)
{
    std::string name;
    for (const char c : host)
        name.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    return name == "localhost" || name == "::1" || name == "[::1]" || name.rfind("127.", 0) == 0;
}

// Before the data has gone out: a retry may still give way to a new mail.
bool BeforeData(int16_t state)
{
    return (state >= MAILHND_ST_CONNECT && state <= MAILHND_ST_DATA_WAITRESP) ||
           (state >= MAILHND_ST_TLS && state <= MAILHND_ST_AUTH_PASSWORD_WAITRESP);
}

}  // namespace

CMailHandler::~CMailHandler()
{
    // The thread uses every member below; it must end before they go.
    EndThread();
}

void CMailHandler::ResetState()
{
    mailInfo.Disconnect();
    current.reset();
    recipients.RemoveAll();
    state = MAILHND_ST_IDLE;
    lastReply = 0;
    waiting = 0;
    errorStep = MAILHND_ERR_NONE;
    failClass = MHM_FAIL_NONE;
    errorText.clear();
    endingReply = 0;
    pauseAfterRetry = false;
    recipientCount = 0;
    recipientIndex = 0;
}

void CMailHandler::FillRecipientList(const std::string& text, CStrList& list)
{
    list.RemoveAll();
    std::string address;
    for (const char c : text) {
        if (c == ' ' || c == '\t')
            continue;
        if (c == ',' || c == ';') {
            list.Add(address);
            address.clear();
        } else {
            address.push_back(c);
        }
    }
    if (!address.empty())
        list.Add(address);
}

// ---------------------------------------------------------------------------
// Thread

bool CMailHandler::OpenLog()
{
    log = std::make_unique<CLogFile>(kLogName, kLogLines);
    if (mailInfo.InitSockets(log.get()) == 0) {
        mailInfo.InitSockets(nullptr);
        log.reset();
        return false;
    }
    return true;
}

void CMailHandler::CloseLog()
{
    mailInfo.InitSockets(nullptr);  // the client must not keep the log past its end
    log.reset();
}

void CMailHandler::ThreadMain()
{
    if (!OpenLog()) {
        SetRun(0);
        SetStatus(HNDRET_START_FAILED);
        return;
    }
    SetStatus(HNDRET_STARTED);
    Log(std::string("Startup - Ver. ") + kProductVersion);

    while (IsRunning() == 1) {
        short events = 0;
        const int socket = mailInfo.WatchedFd(events);
        WaitForWork(socket, events);
        RunPass();
    }

    Log("Shutdown");
    // A mail in progress is abandoned without QUIT and without a result; the
    // connection closes and the next start begins afresh.
    ResetState();
    CloseLog();
    SetStatus(HNDRET_STOPPED);
}

void CMailHandler::RunPass()
{
    // One mail that breaks the dialogue must not end the thread: every alarm
    // mail after it would wait in the queue unseen.
    try {
        StepState();
        // The end of a TLS handshake is taken by its row before the server's
        // next reply is read: on TLS from the first byte the greeting follows
        // at once and would otherwise take its place.
        if (lastReply == MAILINFO_RESP_TLS_READY)
            return;
        const int16_t reply = mailInfo.Receive();
        // Class 5 (no reply number) is no answer to anything; it leaves the
        // last reply as it was. The end of a TLS handshake counts as a reply.
        if (reply >= MAILINFO_RESP_POSITIVE && reply <= MAILINFO_RESP_TLS_FAILED && reply != MAILINFO_RESP_OTHER)
            lastReply = reply;
    } catch (const std::exception& e) {
        FailAfterFault(e.what());
    } catch (...) {
        FailAfterFault("unknown");
    }
}

void CMailHandler::FailAfterFault(const std::string& reason)
{
    try {
        Log("Exception: " + reason);
        if (!current) {
            ResetState();
            return;
        }
        // The same mail would break the same way again: it is not retried.
        // The connection is in an unknown state and goes without QUIT.
        const uint16_t step = StepOfState(state);
        Fail(step, MHM_FAIL_PERMANENT);
        FinishMail();
    } catch (...) {
        // Not even the report could be made; start over clean.
        ResetState();
    }
}

int16_t CMailHandler::WaitResponse(int16_t expected, uint32_t timeoutMs)
{
    if (waiting == 0) {
        timer.Start(timeoutMs);
        waiting = 1;
        return MAILHND_WRRET_PENDING;
    }
    const int16_t reply = lastReply;
    lastReply = 0;
    if (reply == expected) {
        waiting = 0;
        return MAILHND_WRRET_EXPECTED;
    }
    if (timer.Expired()) {
        waiting = 0;
        return MAILHND_WRRET_TIMEOUT;
    }
    // A closed connection will never bring the reply: fail the step now
    // rather than hold every mail queued behind this one for 30 seconds.
    if (reply != 0 || mailInfo.IsConnectionLost()) {
        waiting = 0;
        endingReply = reply;
        return MAILHND_WRRET_OTHER;
    }
    return MAILHND_WRRET_PENDING;
}

// ---------------------------------------------------------------------------
// State machine

void CMailHandler::BeforeMailStep(int16_t, const CMailHandlerMsg&)
{
}

bool CMailHandler::GiveWayToNewMail()
{
    if (InputQueue().GetCount() == 0)
        return false;
    if (state == MAILHND_ST_PAUSE && pauseAfterRetry) {
        state = MAILHND_ST_IDLE;
        pauseAfterRetry = false;
        return false;
    }
    if (!current || !current->Retry)
        return false;
    if (BeforeData(state)) {
        // Nothing of the message has gone out: the server forgets the
        // transaction with the connection, and the retry comes again later.
        SetAside();
        return true;
    }
    if (state == MAILHND_ST_QUIT || state == MAILHND_ST_QUIT_WAITRESP) {
        // The outcome is known; the QUIT reply is not worth a wait.
        waiting = 0;
        state = MAILHND_ST_DISCONNECT;
    }
    // With the message sent, its reply decides: the retry runs to its end.
    return false;
}

void CMailHandler::SetAside()
{
    Log("Retry set aside for a new mail");
    mailInfo.Disconnect();
    current->code = MHM_STATUS_SET_ASIDE;
    current->ErrorStep = MAILHND_ERR_NONE;
    current->FailClass = MHM_FAIL_NONE;
    current->SetType(MAIL_STATUS);
    PostMsg(GetOwner(), std::move(current));
    current.reset();
    recipients.RemoveAll();
    waiting = 0;
    lastReply = 0;
    // Nothing was delivered, so no pause: the new mail goes now.
    state = MAILHND_ST_IDLE;
}

// Every command of the dialogue, with the reply it waits for. A failure
// before the connection is up closes it without QUIT; a later one still
// sends QUIT, whose own failure then becomes the step reported.
const SmtpStep CMailHandler::kDialogue[] = {
    {.sendState = MAILHND_ST_CONNECT,
     .waitState = MAILHND_ST_CONNECT_WAITRESP,
     .send = &CMailHandler::Connect,
     .timeoutMs = kReplyTimeoutMs,
     .next = MAILHND_ST_HELO,
     .failText = "MAILHND_ST_CONNECT_WAITRESP: Error/Timeout",
     .errorStep = MAILHND_ERR_CONNECT,
     .failState = MAILHND_ST_DISCONNECT},
    // TLS from the first byte: the handshake comes before the greeting. After
    // STARTTLS: the handshake, then EHLO again.
    {.sendState = MAILHND_ST_TLS,
     .waitState = MAILHND_ST_TLS_WAIT,
     .send = &CMailHandler::AwaitHandshake,
     .expected = MAILINFO_RESP_TLS_READY,
     .timeoutMs = kReplyTimeoutMs,
     .onReply = &CMailHandler::AfterHandshake,
     .next = MAILHND_ST_HELO,
     .failText = "MAILHND_ST_TLS_WAIT: Error/Timeout",
     .errorStep = MAILHND_ERR_TLS,
     .failClass = MHM_FAIL_TRANSIENT,
     .failState = MAILHND_ST_DISCONNECT},
    // EHLO instead of HELO when TLS or a login is asked for; its reply says
    // what the server offers, and the dialogue goes on accordingly.
    {.sendState = MAILHND_ST_HELO,
     .waitState = MAILHND_ST_HELO_WAITRESP,
     .statusOnSend = MHM_STATUS_AUTHORIZING,
     .send = &CMailHandler::SendHelo,
     .timeoutMs = kReplyTimeoutMs,
     .onReply = &CMailHandler::AfterHello,
     .next = MAILHND_ST_MAIL_FROM,
     .failText = "MAILHND_ST_HELO_WAITRESP: Error/Timeout",
     .errorStep = MAILHND_ERR_HELO,
     .failState = MAILHND_ST_QUIT},
    {.sendState = MAILHND_ST_STARTTLS,
     .waitState = MAILHND_ST_STARTTLS_WAITRESP,
     .send = &CMailHandler::SendStartTls,
     .timeoutMs = kReplyTimeoutMs,
     .onReply = &CMailHandler::BeginTls,
     .next = MAILHND_ST_TLS,
     .failText = "MAILHND_ST_STARTTLS_WAITRESP: Error/Timeout",
     .errorStep = MAILHND_ERR_STARTTLS,
     .failState = MAILHND_ST_QUIT},
    // The login: AUTH PLAIN in one command, or AUTH LOGIN with the user
    // name and the password asked for one after the other.
    {.sendState = MAILHND_ST_AUTH_PLAIN,
     .waitState = MAILHND_ST_AUTH_PLAIN_WAITRESP,
     .send = &CMailHandler::SendAuthPlain,
     .timeoutMs = kReplyTimeoutMs,
     .next = MAILHND_ST_MAIL_FROM,
     .failText = "MAILHND_ST_AUTH_PLAIN_WAITRESP: Error/Timeout",
     .errorStep = MAILHND_ERR_LOGIN,
     .failState = MAILHND_ST_QUIT},
    {.sendState = MAILHND_ST_AUTH_LOGIN,
     .waitState = MAILHND_ST_AUTH_LOGIN_WAITRESP,
     .send = &CMailHandler::SendAuthLogin,
     .expected = MAILINFO_RESP_INTERMEDIATE,
     .timeoutMs = kReplyTimeoutMs,
     .next = MAILHND_ST_AUTH_USER,
     .failText = "MAILHND_ST_AUTH_LOGIN_WAITRESP: Error/Timeout",
     .errorStep = MAILHND_ERR_LOGIN,
     .failState = MAILHND_ST_QUIT},
    {.sendState = MAILHND_ST_AUTH_USER,
     .waitState = MAILHND_ST_AUTH_USER_WAITRESP,
     .send = &CMailHandler::SendUserName,
     .expected = MAILINFO_RESP_INTERMEDIATE,
     .timeoutMs = kReplyTimeoutMs,
     .next = MAILHND_ST_AUTH_PASSWORD,
     .failText = "MAILHND_ST_AUTH_USER_WAITRESP: Error/Timeout",
     .errorStep = MAILHND_ERR_LOGIN,
     .failState = MAILHND_ST_QUIT},
    {.sendState = MAILHND_ST_AUTH_PASSWORD,
     .waitState = MAILHND_ST_AUTH_PASSWORD_WAITRESP,
     .send = &CMailHandler::SendPassword,
     .timeoutMs = kReplyTimeoutMs,
     .next = MAILHND_ST_MAIL_FROM,
     .failText = "MAILHND_ST_AUTH_PASSWORD_WAITRESP: Error/Timeout",
     .errorStep = MAILHND_ERR_LOGIN,
     .failState = MAILHND_ST_QUIT},
    {.sendState = MAILHND_ST_MAIL_FROM,
     .waitState = MAILHND_ST_MAIL_FROM_WAITRESP,
     .send = &CMailHandler::SendMailFrom,
     .timeoutMs = kReplyTimeoutMs,
     .onReply = &CMailHandler::FirstRecipient,
     .next = MAILHND_ST_RCPT_TO,
     .failText = "MAILHND_ST_MAIL_FROM_WAITRESP: Error/Timeout",
     .errorStep = MAILHND_ERR_MAIL_FROM,
     .failState = MAILHND_ST_QUIT},
    // One RCPT TO per address: the row comes round again until the last
    // address has been taken.
    {.sendState = MAILHND_ST_RCPT_TO,
     .waitState = MAILHND_ST_RCPT_TO_WAITRESP,
     .send = &CMailHandler::SendRecipient,
     .timeoutMs = kReplyTimeoutMs,
     .onReply = &CMailHandler::NextRecipient,
     .next = MAILHND_ST_DATA,
     .failText = "MAILHND_ST_RCPT_TO_WAITRESP: Error/Timeout",
     .errorStep = MAILHND_ERR_RCPT_TO,
     .failState = MAILHND_ST_QUIT},
    {.sendState = MAILHND_ST_DATA,
     .waitState = MAILHND_ST_DATA_WAITRESP,
     .send = &CMailHandler::SendData,
     .expected = MAILINFO_RESP_INTERMEDIATE,
     .timeoutMs = kReplyTimeoutMs,
     .statusOnReply = MHM_STATUS_SENDING,
     .next = MAILHND_ST_MESSAGE,
     .failText = "MAILHND_ST_DATA_WAITRESP: Error/Timeout",
     .errorStep = MAILHND_ERR_DATA,
     .failState = MAILHND_ST_QUIT},
    {.sendState = MAILHND_ST_MESSAGE,
     .waitState = MAILHND_ST_MESSAGE_WAITRESP,
     .send = &CMailHandler::SendMessage,
     .timeoutMs = kReplyTimeoutMs,
     .onReply = &CMailHandler::Delivered,
     .next = MAILHND_ST_QUIT,
     .failText = "MAILHND_ST_MESSAGE_WAITRESP: Error/Timeout",
     .errorStep = MAILHND_ERR_MESSAGE,
     .failState = MAILHND_ST_QUIT},
    // Once the server has taken the message, a failed QUIT must never have
    // the mail sent twice.
    {.sendState = MAILHND_ST_QUIT,
     .waitState = MAILHND_ST_QUIT_WAITRESP,
     .send = &CMailHandler::SendQuit,
     .timeoutMs = kReplyTimeoutMs,
     .next = MAILHND_ST_DISCONNECT,
     .failText = "MAILHND_ST_QUIT_WAITRESP: Error/Timeout",
     .errorStep = MAILHND_ERR_QUIT,
     .failClass = MHM_FAIL_PERMANENT,
     .failState = MAILHND_ST_DISCONNECT},
};

void CMailHandler::StepState()
{
    if (GiveWayToNewMail())
        return;
    if (current)
        BeforeMailStep(state, *current);
    if (const SmtpStep* step = SmtpStep::Find(kDialogue, state)) {
        RunStep(*step);
        return;
    }
    switch (state) {
    case MAILHND_ST_IDLE:
        TakeRequest();
        break;
    case MAILHND_ST_DISCONNECT:
        FinishMail();
        break;
    case MAILHND_ST_PAUSE:
        if (timer.Expired())
            state = MAILHND_ST_IDLE;
        break;
    default:
        // Unknown state: drop whatever is in progress and start over.
        ResetState();
        break;
    }
}

void CMailHandler::TakeRequest()
{
    std::unique_ptr<CMsg> msg = GetMsg();
    if (!msg || msg->GetType() != MAIL_REQUEST)
        return;  // anything else is not for this handler and ends here
    std::unique_ptr<CMailHandlerMsg> request = MsgCast<CMailHandlerMsg>(msg);
    if (!request)
        return;
    current = std::move(request);

    PostStatus(MHM_STATUS_CONNECTING);
    errorStep = MAILHND_ERR_NONE;
    failClass = MHM_FAIL_NONE;
    errorText.clear();
    pauseAfterRetry = false;
    lastReply = 0;  // nothing of an earlier connection answers this mail
    waiting = 0;
    FillRecipientList(current->Recipients, recipients);
    state = MAILHND_ST_CONNECT;
}

void CMailHandler::RunStep(const SmtpStep& step)
{
    if (state == step.sendState) {
        if (step.statusOnSend != MHM_STATUS_IDLE)
            PostStatus(step.statusOnSend);
        state = (this->*step.send)(step);
        return;
    }
    const int16_t result = WaitResponse(step.expected, step.timeoutMs);
    if (result == MAILHND_WRRET_PENDING)
        return;
    if (result == MAILHND_WRRET_EXPECTED) {
        state = step.onReply != nullptr ? (this->*step.onReply)(step) : step.next;
        if (step.statusOnReply != MHM_STATUS_IDLE)
            PostStatus(step.statusOnReply);
        return;
    }
    Log(step.failText);
    Fail(step.errorStep, step.FailureClass(result, endingReply));
    if (errorText.empty() && step.errorStep == MAILHND_ERR_TLS)
        errorText =
            mailInfo.TlsError().empty() ? "no TLS handshake with " + current->Server + " in time" : mailInfo.TlsError();
    else if (errorText.empty() && endingReply != 0 &&
             (step.errorStep == MAILHND_ERR_LOGIN || step.errorStep == MAILHND_ERR_STARTTLS))
        errorText = mailInfo.LastReplyText();
    state = step.failState;
}

int16_t CMailHandler::FailWith(uint16_t step, uint8_t failureClass, const std::string& reason, int16_t nextState)
{
    Log(reason);
    Fail(step, failureClass);
    if (errorText.empty())
        errorText = reason;
    return nextState;
}

bool CMailHandler::WantsLogin() const
{
    return !current->UserName.empty();
}

bool CMailHandler::WantsEhlo() const
{
    return current->Security != MAIL_SECURITY_NONE || WantsLogin();
}

void CMailHandler::Fail(uint16_t step, uint8_t failureClass)
{
    if (errorStep == MAILHND_ERR_NONE)
        failClass = failureClass;
    errorStep = step;
}

// ---------------------------------------------------------------------------
// The rows' sends

int16_t CMailHandler::Connect(const SmtpStep& step)
{
    if (mailInfo.Connect(current->Server, current->Port) != 0) {
        if (current->Security != MAIL_SECURITY_TLS)
            return step.waitState;
        if (!mailInfo.StartTls(current->Server, current->CaFile))
            return FailWith(MAILHND_ERR_TLS, MHM_FAIL_TRANSIENT, mailInfo.TlsError(), MAILHND_ST_DISCONNECT);
        return MAILHND_ST_TLS;
    }
    // A name that does not resolve may be a name server that is down for the
    // moment as much as a wrong name.
    Log("MAILHND_ST_CONNECT: Connect Error");
    Fail(step.errorStep, MHM_FAIL_TRANSIENT);
    return step.failState;
}

int16_t CMailHandler::SendHelo(const SmtpStep& step)
{
    mailInfo.Send(WantsEhlo() ? MAILINFO_CMD_EHLO : MAILINFO_CMD_HELO, current->HeloName);
    return step.waitState;
}

int16_t CMailHandler::AwaitHandshake(const SmtpStep& step)
{
    // The handshake was started with the connection or after STARTTLS; the
    // passes move it on.
    return step.waitState;
}

int16_t CMailHandler::SendStartTls(const SmtpStep& step)
{
    mailInfo.Send(MAILINFO_CMD_STARTTLS, "");
    return step.waitState;
}

int16_t CMailHandler::SendAuthPlain(const SmtpStep& step)
{
    std::string credentials;
    credentials.push_back('\0');
    credentials += current->UserName;
    credentials.push_back('\0');
    credentials += current->Password;
    mailInfo.SendSecret("AUTH PLAIN " + MailEncoding::EncodeBase64(credentials), "AUTH PLAIN (credentials not logged)");
    return step.waitState;
}

int16_t CMailHandler::SendAuthLogin(const SmtpStep& step)
{
    mailInfo.SendSecret("AUTH LOGIN", "AUTH LOGIN");
    return step.waitState;
}

int16_t CMailHandler::SendUserName(const SmtpStep& step)
{
    mailInfo.SendSecret(MailEncoding::EncodeBase64(current->UserName), "(user name not logged)");
    return step.waitState;
}

int16_t CMailHandler::SendPassword(const SmtpStep& step)
{
    mailInfo.SendSecret(MailEncoding::EncodeBase64(current->Password), "(password not logged)");
    return step.waitState;
}

int16_t CMailHandler::SendMailFrom(const SmtpStep& step)
{
    mailInfo.Send(MAILINFO_CMD_MAIL_FROM, current->Sender);
    return step.waitState;
}

int16_t CMailHandler::SendRecipient(const SmtpStep& step)
{
    const std::string* address = recipients.GetNext();
    if (address == nullptr) {
        // A recipients text of blanks only leaves no address to send; the
        // mail fails as if the server had refused the recipient.
        Log("MAILHND_ST_RCPT_TO: No Recipient");
        Fail(step.errorStep, MHM_FAIL_PERMANENT);
        return step.failState;
    }
    mailInfo.Send(MAILINFO_CMD_RCPT_TO, *address);
    return step.waitState;
}

int16_t CMailHandler::SendData(const SmtpStep& step)
{
    mailInfo.Send(MAILINFO_CMD_DATA, "");
    return step.waitState;
}

int16_t CMailHandler::SendMessage(const SmtpStep& step)
{
    mailInfo.SendMail(*current, recipients);
    return step.waitState;
}

int16_t CMailHandler::SendQuit(const SmtpStep& step)
{
    // QUIT cannot travel over a connection the server has closed; waiting 30
    // seconds for its reply would only replace the step that really failed
    // by step 6.
    if (mailInfo.IsConnectionLost()) {
        Log("MAILHND_ST_QUIT: Connection closed");
        return step.next;
    }
    mailInfo.Send(MAILINFO_CMD_QUIT, "");
    return step.waitState;
}

// ---------------------------------------------------------------------------
// The rows' replies

int16_t CMailHandler::FirstRecipient(const SmtpStep& step)
{
    recipientCount = recipients.GetCount();
    recipientIndex = 0;
    recipients.Rewind();
    return step.next;
}

int16_t CMailHandler::NextRecipient(const SmtpStep& step)
{
    if (++recipientIndex < recipientCount)
        return step.sendState;
    return step.next;
}

int16_t CMailHandler::AfterHello(const SmtpStep& step)
{
    const SmtpCapabilities offered = mailInfo.LastCapabilities();
    if (current->Security == MAIL_SECURITY_STARTTLS && !mailInfo.IsTlsEstablished()) {
        // Never on in plain text when TLS was asked for.
        if (!offered.startTls)
            return FailWith(MAILHND_ERR_STARTTLS, MHM_FAIL_PERMANENT,
                            "STARTTLS required but not offered by " + current->Server, MAILHND_ST_QUIT);
        return MAILHND_ST_STARTTLS;
    }
    if (!WantsLogin())
        return step.next;
    if (!mailInfo.IsTlsEstablished() && !(current->Security == MAIL_SECURITY_NONE && IsLoopbackHost(current->Server)))
        return FailWith(MAILHND_ERR_PLAIN_LOGIN, MHM_FAIL_PERMANENT,
                        "login to " + current->Server + " refused: the connection is not encrypted", MAILHND_ST_QUIT);
    if (offered.authPlain)
        return MAILHND_ST_AUTH_PLAIN;
    if (offered.authLogin)
        return MAILHND_ST_AUTH_LOGIN;
    return FailWith(MAILHND_ERR_LOGIN, MHM_FAIL_PERMANENT, current->Server + " offers no login by PLAIN or LOGIN",
                    MAILHND_ST_QUIT);
}

int16_t CMailHandler::BeginTls(const SmtpStep& step)
{
    if (!mailInfo.StartTls(current->Server, current->CaFile))
        return FailWith(MAILHND_ERR_TLS, MHM_FAIL_TRANSIENT, mailInfo.TlsError(), MAILHND_ST_DISCONNECT);
    return step.next;
}

int16_t CMailHandler::AfterHandshake(const SmtpStep& step)
{
    // TLS from the first byte: now the server greets. After STARTTLS: EHLO
    // again, since what the server offered in plain text no longer counts.
    if (current->Security == MAIL_SECURITY_TLS)
        return MAILHND_ST_CONNECT_WAITRESP;
    return step.next;
}

int16_t CMailHandler::Delivered(const SmtpStep& step)
{
    if (errorStep == MAILHND_ERR_NONE)
        RemoveJobFile();
    return step.next;
}

void CMailHandler::RemoveJobFile()
{
    if (current->JobFile.empty())
        return;
    if (::unlink(current->JobFile.c_str()) != 0 && errno != ENOENT)
        Log("MAILHND_ST_MESSAGE_WAITRESP: Outbox file not removed, ErrCode: " + std::to_string(errno));
    current->JobFile.clear();
}

void CMailHandler::FinishMail()
{
    mailInfo.Disconnect();
    if (current) {
        if (errorStep != MAILHND_ERR_NONE) {
            Log("MHM_STATUS_SEND_ERROR");
            current->code = MHM_STATUS_SEND_ERROR;
            current->ErrorStep = errorStep;
            current->FailClass = failClass;
            current->ErrorText = errorText;
        } else {
            current->code = MHM_STATUS_SEND_OK;
            current->ErrorStep = MAILHND_ERR_NONE;
            current->FailClass = MHM_FAIL_NONE;
        }
        current->SetType(MAIL_STATUS);
        pauseAfterRetry = current->Retry;
        PostMsg(GetOwner(), std::move(current));
    }
    current.reset();
    recipients.RemoveAll();
    timer.Start(kPauseMs);
    state = MAILHND_ST_PAUSE;
}

void CMailHandler::PostStatus(int16_t statusCode)
{
    auto msg = std::make_unique<CMailHandlerMsg>(MAIL_STATUS);
    msg->code = statusCode;
    PostMsg(GetOwner(), std::move(msg));
}

void CMailHandler::Log(const std::string& text)
{
    if (log)
        log->Log(kSource, text);
}
