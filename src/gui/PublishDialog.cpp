/*
 * Builds the publishing settings dialog from a PublishProfile, one field per setting, and reads
 * the fields back into a new profile in Chosen. OK runs accept, which checks the chosen profile
 * with CheckPublishProfile and hands it to the save callback only when that finds nothing. Any
 * text either of them returns is shown in the red Problem label, and the dialog stays open.
 */
#include "gui/PublishDialog.h"

#include "telemetry/DesktopPublisher.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

PublishDialog::PublishDialog(const PublishProfile& profile, const std::string& hostName, Save save,
                             QWidget* parent)
    : QDialog(parent), m_save(std::move(save)) {
    setWindowTitle(QStringLiteral("Publish to broker"));
    auto* layout = new QVBoxLayout(this);
    Enabled = new QCheckBox(QStringLiteral("&Publish this window's units"), this);
    Enabled->setChecked(profile.Enabled);
    layout->addWidget(Enabled);

    auto* form = new QFormLayout;
    BrokerUrl = new QLineEdit(Q(profile.BrokerUrl), this);
    BrokerUrl->setPlaceholderText(QStringLiteral("mqtt://HOST[:PORT] or mqtts://HOST[:PORT]"));
    form->addRow(QStringLiteral("&Broker:"), BrokerUrl);
    Station = new QLineEdit(Q(profile.Station), this);
    // The host name is only a placeholder: with the field left empty, Chosen gives an empty
    // Station, not the host name.
    Station->setPlaceholderText(Q(hostName));
    form->addRow(QStringLiteral("&Station:"), Station);
    Username = new QLineEdit(Q(profile.Username), this);
    form->addRow(QStringLiteral("&User:"), Username);
    Password = new QLineEdit(Q(profile.Password), this);
    Password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Pass&word:"), Password);
    auto* caRow = new QHBoxLayout;
    CaFile = new QLineEdit(Q(profile.CaFile), this);
    CaFile->setPlaceholderText(QStringLiteral("the system's certificates"));
    auto* browse = new QPushButton(QStringLiteral("Br&owse..."), this);
    caRow->addWidget(CaFile, 1);
    caRow->addWidget(browse);
    auto* caLabel = new QLabel(QStringLiteral("&CA file:"), this);
    // The CA row's field sits in a layout rather than a single widget, so the label needs an
    // explicit buddy for its &C mnemonic to move the focus to the path field.
    caLabel->setBuddy(CaFile);
    form->addRow(caLabel, caRow);
    layout->addLayout(form);

    auto* note = new QLabel(
        QStringLiteral("The units' state, readings and log go to lumatrel/<station>/ as the "
                       "station agent sends them; commands from the broker are not taken. The "
                       "password is kept in a file of its own that only you may read."),
        this);
    note->setWordWrap(true);
    layout->addWidget(note);
    Problem = new QLabel(this);
    Problem->setWordWrap(true);
    Problem->setStyleSheet(QStringLiteral("color: #b00000"));
    // Hidden until accept has a problem to show; once shown it stays until the dialog closes, and
    // each later failure replaces its text.
    Problem->hide();
    layout->addWidget(Problem);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &PublishDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PublishDialog::reject);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(
            this, QStringLiteral("CA file"), CaFile->text(),
            QStringLiteral("Certificates (*.pem *.crt);;All files (*)"));
        // Cancelling the file dialog gives an empty path, which leaves the field as it was.
        if (!path.isEmpty()) {
            CaFile->setText(path);
        }
    });
    resize(520, sizeHint().height());
}

PublishProfile PublishDialog::Chosen() const {
    PublishProfile profile;
    profile.Enabled = Enabled->isChecked();
    // The URL, station and CA path lose surrounding spaces; the user name and password are kept
    // exactly as typed.
    profile.BrokerUrl = BrokerUrl->text().trimmed().toStdString();
    profile.Station = Station->text().trimmed().toStdString();
    profile.Username = Username->text().toStdString();
    profile.Password = Password->text().toStdString();
    profile.CaFile = CaFile->text().trimmed().toStdString();
    return profile;
}

void PublishDialog::accept() {
    const PublishProfile profile = Chosen();
    std::string problem = CheckPublishProfile(profile);
    // Saving is tried only for a profile that passes the check, and it is skipped when no save
    // callback was given, so a null Save makes OK a check alone.
    if (problem.empty() && m_save) {
        problem = m_save(profile);
    }
    if (!problem.empty()) {
        Problem->setText(Q(problem));
        Problem->show();
        // Returning without QDialog::accept keeps the dialog open with the person's entries, so
        // they can be mended and OK pressed again.
        return;
    }
    QDialog::accept();
}
