#pragma once

#include <QDialog>

class CTcpConfig;
class IpAddressEdit;
class QComboBox;
class QLabel;
class QLineEdit;

// The TCP/IP settings: an address of four parts, the units found on the network, a host name.
class TcpConfigDialog : public QDialog {
    Q_OBJECT
public:
    TcpConfigDialog(CTcpConfig& config, QWidget* parent = nullptr);

    IpAddressEdit* Address = nullptr;
    // Says why a typed address was refused; empty otherwise.
    QLabel* AddressNote = nullptr;
    QComboBox* FoundList = nullptr;
    QLineEdit* HostName = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowAddress();
    void ShowHostName();
    void TakeSelection();
    void ShowSelection();

    CTcpConfig& m_config;
};
