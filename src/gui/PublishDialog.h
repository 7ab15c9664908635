#pragma once

#include "platform/PublishProfile.h"

#include <QDialog>

#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;

// System Control's "Publish to broker...": the broker, the station's name, the login, the CA
// file, and publishing on or off. OK keeps the settings through save, which answers "" or why
// they could not be kept; what is wrong stays shown in the dialog until it is mended.
class PublishDialog : public QDialog {
    Q_OBJECT
public:
    using Save = std::function<std::string(const PublishProfile&)>;
    PublishDialog(const PublishProfile& profile, const std::string& hostName, Save save,
                  QWidget* parent = nullptr);

    PublishProfile Chosen() const;

    QCheckBox* Enabled = nullptr;
    QLineEdit* BrokerUrl = nullptr;
    QLineEdit* Station = nullptr;
    QLineEdit* Username = nullptr;
    QLineEdit* Password = nullptr;
    QLineEdit* CaFile = nullptr;
    QLabel* Problem = nullptr;

public slots:
    void accept() override;

private:
    Save m_save;
};
