#pragma once
// The E-mail page: alarm mail on or off, the server, the connection's
// security and the login, the account, the sender and the header rows, and a
// test mail with the values typed here.

#include "ui/SettingsPage.h"

#include <cstdint>
#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;

class CSettingsEmail : public CSettingsPage {
public:
    static constexpr int kTextChars = 80;
    static constexpr int kMaxPort = 65535;
    static constexpr int kPathChars = 255;

    // The mail manager's test mail: the settings with this page's values as
    // typed, and the recipient.
    using SendTestMail = std::function<void(const SettingsValues& typed, const std::string& recipient)>;

    explicit CSettingsEmail(SendTestMail sendTestMail, QWidget* parent = nullptr);

    void Load(const SettingsValues& values) override;
    void Store(SettingsValues& values) const override;
    bool OnKillActive() override;

    // "Send TestMail": asks for the address and sends a test mail with the
    // server, port, security, login, account and sender typed on the page,
    // saved or not.
    void OnSendTestMail();

    QPushButton* SendTestMailButton() const { return sendButton; }

protected:
    void Translate() override;

private:
    SendTestMail sendTestMail;

    QGroupBox* alarmGroup = nullptr;
    QGroupBox* serverGroup = nullptr;
    QGroupBox* securityGroup = nullptr;
    QGroupBox* accountGroup = nullptr;
    QGroupBox* identificationGroup = nullptr;
    QGroupBox* headerGroup = nullptr;
    QCheckBox* mailEnabled = nullptr;
    QPushButton* sendButton = nullptr;
    QLineEdit* server = nullptr;
    QLineEdit* port = nullptr;
    QComboBox* security = nullptr;
    QLineEdit* userName = nullptr;
    QLineEdit* password = nullptr;
    QLineEdit* caFile = nullptr;
    // The values last loaded: the test mail takes them for whatever is not
    // on this page.
    SettingsValues shown;
    QLineEdit* account = nullptr;
    QLineEdit* sender = nullptr;
    QLineEdit* header1 = nullptr;
    QLineEdit* header2 = nullptr;
};
