/*
 * Lets the operator set where a unit is reached over TCP/IP in three ways, a four-part address, a
 * unit chosen from those found on the network, or a host name, all kept in step through the
 * CTcpConfig it is given. Each edit writes the widget's value into the config and calls the
 * config's matching On… handler. It then shows the other fields back from the config, so the
 * config alone decides how one field changes the others. The found list is filled before the first
 * Show calls, so the config's selection index refers to rows that exist.
 */
#include "gui/TcpConfigDialog.h"

#include "dialogs/CTcpConfig.h"
#include "gui/IpAddressEdit.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Plain text keeps a label from reading markup in its text, such as the refusal messages shown in
// AddressNote.
QLabel* PlainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

TcpConfigDialog::TcpConfigDialog(CTcpConfig& config, QWidget* parent)
    : QDialog(parent), m_config(config) {
    setWindowTitle(QString::fromUtf8(CTcpConfig::Caption));
    auto* grid = new QGridLayout(this);
    grid->addWidget(PlainLabel(QStringLiteral("Enter either IP-Address or Hostname of RKM5"), this),
                    0, 0, 1, 2);

    grid->addWidget(PlainLabel(QStringLiteral("IP-Address"), this), 1, 0);
    Address = new IpAddressEdit(this);
    grid->addWidget(Address, 1, 1);
    // ShowAddress is not called after an address edit, so the field being typed in is left as it
    // is; only the host name and the selected unit follow the config.
    connect(Address, &IpAddressEdit::Edited, this, [this] {
        m_config.AddressFields = Address->Fields();
        m_config.OnAddressChanged();
        ShowHostName();
        ShowSelection();
    });
    AddressNote = PlainLabel(QString(), this);
    AddressNote->setWordWrap(true);
    AddressNote->setVisible(false);
    grid->addWidget(AddressNote, 2, 1);
    // An empty message hides the note again.
    connect(Address, &IpAddressEdit::Refused, this, [this](const QString& message) {
        AddressNote->setText(message);
        AddressNote->setVisible(!message.isEmpty());
    });

    grid->addWidget(PlainLabel(QStringLiteral("SerNr - IP-Address"), this), 3, 0);
    FoundList = new QComboBox(this);
    FoundList->setMinimumWidth(320);
    // The filter lets eventFilter see the list taking the focus.
    FoundList->installEventFilter(this);
    grid->addWidget(FoundList, 3, 1);
    // activated comes only from the operator's choice, not from setCurrentIndex in ShowSelection,
    // so showing the config's selection does not loop back into TakeSelection.
    connect(FoundList, qOverload<int>(&QComboBox::activated), this, [this] { TakeSelection(); });

    grid->addWidget(PlainLabel(QStringLiteral("Hostname"), this), 4, 0);
    HostName = new QLineEdit(this);
    grid->addWidget(HostName, 4, 1);
    // textEdited, unlike textChanged, is not sent by setText in ShowHostName, so showing the
    // config's host name does not come back here.
    connect(HostName, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_config.HostNameEdit = text.toStdString();
        m_config.OnHostNameChanged();
        ShowAddress();
        ShowSelection();
    });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(buttons, 5, 0, 1, 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    for (const std::string& line : m_config.FoundBox.Entries) {
        // Found units' lines come from datagrams: shown as plain text by the list.
        FoundList->addItem(QString::fromStdString(line).remove(QLatin1Char('\r')));
    }
    ShowSelection();
    ShowAddress();
    ShowHostName();
}

void TcpConfigDialog::ShowAddress() {
    Address->SetFields(m_config.AddressFields);
}

void TcpConfigDialog::ShowSelection() {
    // Only the unit whose address OK takes is highlighted.
    if (FoundList->currentIndex() != m_config.FoundBox.Selection) {
        FoundList->setCurrentIndex(m_config.FoundBox.Selection);
    }
}

void TcpConfigDialog::ShowHostName() {
    const QString text = QString::fromStdString(m_config.HostNameEdit);
    if (HostName->text() != text) {
        HostName->setText(text);
    }
}

// Stores the list's current row in the config, lets the config take that unit's address, and shows
// the address; the host name field is not refreshed here.
void TcpConfigDialog::TakeSelection() {
    m_config.FoundBox.Selection = FoundList->currentIndex();
    m_config.OnSelectUnit();
    ShowAddress();
}

bool TcpConfigDialog::eventFilter(QObject* watched, QEvent* event) {
    // The list taking the focus picks its selected unit, as a change of selection does.
    if (watched == FoundList && event->type() == QEvent::FocusIn) {
        TakeSelection();
    }
    return QDialog::eventFilter(watched, event);
}
