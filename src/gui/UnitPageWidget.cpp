/*
 * Mirrors a CLumatrelDlg's control state (m_page.Controls) into Qt widgets and hands the user's
 * actions back to it. The constructor builds the menu bar, toolbar, four channel columns, unit
 * fields, command line and log list inside a scroll area, then registers with the page and syncs
 * once. User input writes the new value into m_page.Controls and then calls a page method, mostly
 * through RunCoreCall. Refresh, LogAppended and LogCleared merge into one SyncNow on the next
 * event-loop turn. SyncNow copies the state into the widgets while m_syncing is set, so the
 * signals that copying raises are not written back. After Detach the widget is disabled and
 * neither syncs nor handles keys.
 */
#include "gui/UnitPageWidget.h"

#include "gui/ChannelColumnsLayout.h"
#include "gui/CoreOperation.h"
#include "gui/ElidedLabel.h"
#include "gui/Icons.h"
#include "gui/LogModel.h"
#include "gui/MenuBarBuilder.h"
#include "unit/CLumatrelDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// QString::fromStdString reads the bytes as UTF-8.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Labels show device and file texts as they are, never as markup.
QLabel* PlainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The minimum width is in pixels. Callers raise it to 50, 64 or 150 for longer readings.
QLineEdit* ReadOnlyBox(QWidget* parent, int minimumWidth = 44) {
    auto* box = new QLineEdit(parent);
    box->setReadOnly(true);
    // A reading can be clicked into and copied, but Tab passes it by.
    box->setFocusPolicy(Qt::ClickFocus);
    box->setMinimumWidth(minimumWidth);
    return box;
}

// The page's buttons act when clicked (or when Enter reaches them through the page); none of
// them stands in for the system window's default button.
QPushButton* PageButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    return button;
}

// Text is set only when it differs. A sync that changes nothing leaves the user's cursor and
// selection alone, since setText would reset both.
void SetText(QLineEdit* edit, const std::string& text) {
    const QString value = Q(text);
    if (edit->text() != value) {
        edit->setText(value);
        // A reading too long for its box shows its beginning.
        if (edit->isReadOnly()) {
            edit->setCursorPosition(0);
        }
    }
}

// As for the line edit: unchanged text is not set again on every sync.
void SetText(QLabel* label, const std::string& text) {
    const QString value = Q(text);
    if (label->text() != value) {
        label->setText(value);
    }
}

// Compares the widget's own hidden flag, not isVisible. isVisible is false whenever an ancestor is
// hidden, so it would make a column's controls get setVisible on every sync while their group is
// hidden.
void SetVisible(QWidget* widget, bool visible) {
    if (!widget->isHidden() != visible) {
        widget->setVisible(visible);
    }
}

// A channel column never grows wider than this, so that one channel shown alone is not
// stretched over the whole page.
constexpr int kChannelMaxWidth = 330;

} // namespace

UnitPageWidget::UnitPageWidget(CLumatrelDlg& page, QWidget* parent)
    : QWidget(parent), m_page(page) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_menuBar = new QMenuBar(this);
    outer->setMenuBar(m_menuBar);
    m_toolbar = new QToolBar(this);
    m_toolbar->setIconSize(QSize(16, 16));
    outer->addWidget(m_toolbar);
    BuildMenus();
    BuildToolbar();

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Only the scroll area takes the extra height; the toolbar keeps its natural height.
    outer->addWidget(m_scroll, 1);
    auto* content = new QWidget(m_scroll);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->setSpacing(6);

    auto* channels = new ChannelColumnsLayout;
    // Four channel columns, the same fixed count that SyncChannels and FocusControl loop over.
    for (int c = 0; c < 4; ++c) {
        BuildChannel(c, content);
        channels->addWidget(m_channels[static_cast<std::size_t>(c)].Group);
    }
    layout->addLayout(channels);
    layout->addWidget(BuildUnitFields(content));
    layout->addWidget(BuildCommandLine(content));

    auto* logHeader = new QHBoxLayout;
    logHeader->addWidget(PlainLabel(QStringLiteral("Log window "), content));
    m_logFileText = new ElidedLabel(content);
    logHeader->addWidget(m_logFileText, 1);
    m_clearLog = PageButton(QStringLiteral("clear"), content);
    m_saveLog = PageButton(QStringLiteral("save"), content);
    logHeader->addWidget(m_clearLog);
    logHeader->addWidget(m_saveLog);
    layout->addLayout(logHeader);

    // The model belongs to the page widget and the delegate to the list view; both read the same
    // m_page.Controls.
    m_logModel = new LogModel(m_page.Controls, this);
    m_logView = new QListView(content);
    m_logView->setModel(m_logModel);
    m_logDelegate = new LogLineDelegate(m_page.Controls, m_logView);
    m_logView->setItemDelegate(m_logDelegate);
    // Uniform sizes let the list take every row's size from one row, so a long log does not
    // measure each line.
    m_logView->setUniformItemSizes(true);
    m_logView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_logView->setSelectionMode(QAbstractItemView::SingleSelection);
    // Long lines are not cut with an ellipsis; the horizontal scroll bar reaches their end
    // instead.
    m_logView->setTextElideMode(Qt::ElideNone);
    m_logView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_logView->setMinimumHeight(90);
    layout->addWidget(m_logView, 1);
    m_lastLog = PlainLabel(QString(), content);
    m_lastLog->setWordWrap(true);
    m_lastLog->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // The log list and the last-log label share the spare height equally.
    layout->addWidget(m_lastLog, 1);
    m_scroll->setWidget(content);

    connect(m_clearLog, &QPushButton::clicked, this,
            [this] { RunCoreCall([this] { m_page.ClearLogWindow(); }); });
    connect(m_saveLog, &QPushButton::clicked, this,
            [this] { RunCoreCall([this] { m_page.SaveLogWindowToFile(); }); });

    // The page learns of this view only once every widget SyncNow touches exists. The model is
    // then reset to the log as it stands, and SyncNow fills the widgets.
    m_page.SetView(this);
    m_logModel->Reset();
    SyncNow();
}

// Detach is guarded by m_detached, so a Detach made earlier makes this one do nothing.
UnitPageWidget::~UnitPageWidget() {
    Detach();
}

// The flag is set first. From then on SyncNow, the key filter, keyPressEvent and the Send handler
// return early, and the disabled page takes no input.
void UnitPageWidget::Detach() {
    if (!m_detached) {
        m_detached = true;
        m_logModel->Detach();
        m_page.SetView(nullptr);
        setEnabled(false);
    }
}

// The menu bar reads its state and sends its commands through these two lambdas. The command
// lambda calls the page directly, without RunCoreCall.
void UnitPageWidget::BuildMenus() {
    BuildMenuBar<UnitCommand>(
        m_menuBar, this, [this] { return m_page.MenuBarState(); },
        [this](UnitCommand id) { m_page.OnMenuCommand(id); });
}

void UnitPageWidget::BuildToolbar() {
    // Every button is enabled; the tenth gives no command and so does nothing.
    for (int i = 0; i < static_cast<int>(kUnitToolbarButtons); ++i) {
        // Actions start without text or icon. SyncNow gives each its icon and tooltip from
        // s.Toolbar, matched by index. i is captured by value so each action keeps its own number.
        QAction* action = m_toolbar->addAction(QString());
        connect(action, &QAction::triggered, this,
                [this, i] { RunCoreCall([this, i] { m_page.OnToolbarButton(i); }); });
    }
}

void UnitPageWidget::BuildChannel(int c, QWidget* parent) {
    ChannelWidgets& w = m_channels[static_cast<std::size_t>(c)];
    w.Group = new QGroupBox(parent);
    w.Group->setMaximumWidth(kChannelMaxWidth);
    auto* grid = new QGridLayout(w.Group);
    grid->setContentsMargins(6, 4, 6, 6);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(3);
    w.OnOff = new QCheckBox(QStringLiteral("on/off"), w.Group);
    auto* currentLabel = PlainLabel(QStringLiteral("Current/mA"), w.Group);
    w.Current = new QLineEdit(w.Group);
    w.Current->setMinimumWidth(50);
    w.Current->setMaximumWidth(90);
    w.Apply = PageButton(QStringLiteral("apply"), w.Group);
    w.Slider = new QSlider(Qt::Horizontal, w.Group);
    w.Slider->setTickPosition(QSlider::TicksBelow);
    w.MinLabel = PlainLabel(QString(), w.Group);
    w.MaxLabel = PlainLabel(QString(), w.Group);
    w.MaxLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* controllerLabel = PlainLabel(QStringLiteral("Controller"), w.Group);
    auto* tesselLabel = PlainLabel(QStringLiteral("Tessel"), w.Group);
    auto* temperatureLabel = PlainLabel(QString::fromUtf8("Temperature/°C"), w.Group);
    w.Temperature = ReadOnlyBox(w.Group);
    w.TesselTemperature = ReadOnlyBox(w.Group);
    auto* voltageLabel = PlainLabel(QStringLiteral("LED voltage/mV"), w.Group);
    w.Voltage = ReadOnlyBox(w.Group);
    // The two temperatures stand under their heading, a step in.
    controllerLabel->setIndent(12);
    tesselLabel->setIndent(12);

    // The column is two fields wide: a label and its box. The slider spans it, "apply" sits
    // between the slider's range labels.
    grid->addWidget(w.OnOff, 0, 0, 1, 2);
    grid->addWidget(currentLabel, 1, 0);
    grid->addWidget(w.Current, 1, 1);
    grid->addWidget(w.Slider, 2, 0, 1, 2);
    auto* range = new QHBoxLayout;
    range->setSpacing(4);
    range->addWidget(w.MinLabel);
    range->addStretch(1);
    range->addWidget(w.Apply);
    range->addStretch(1);
    range->addWidget(w.MaxLabel);
    grid->addLayout(range, 3, 0, 1, 2);
    grid->addWidget(temperatureLabel, 4, 0, 1, 2);
    grid->addWidget(controllerLabel, 5, 0);
    grid->addWidget(w.Temperature, 5, 1);
    grid->addWidget(tesselLabel, 6, 0);
    grid->addWidget(w.TesselTemperature, 6, 1);
    grid->addWidget(voltageLabel, 7, 0);
    grid->addWidget(w.Voltage, 7, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // Row 8 is empty and takes the spare height, so the rows above stay packed at the top of the
    // group.
    grid->setRowStretch(8, 1);

    // Order matters: the position here is the index into ch.Visible and ch.Enabled in
    // SyncChannels. For example, w.OnOff is element 0, w.Current element 2 and w.Slider element 4.
    w.Controls = {w.OnOff,      currentLabel,     w.Current,     w.Apply,
                  w.Slider,     w.MinLabel,       w.MaxLabel,    controllerLabel,
                  tesselLabel,  temperatureLabel, w.Temperature, w.TesselTemperature,
                  voltageLabel, w.Voltage};

    // The clicked state is stored in the control state before SwitchChannel runs, so the page acts
    // on the value just clicked.
    connect(w.OnOff, &QCheckBox::clicked, this, [this, c](bool checked) {
        RunCoreCall([&] {
            m_page.Controls.Channels[static_cast<std::size_t>(c)].SetOnOff(checked);
            m_page.SwitchChannel(c);
        });
    });
    // textEdited fires only for the user's typing, not for SetText in SyncChannels, so a sync
    // never writes back into CurrentEdit.
    connect(w.Current, &QLineEdit::textEdited, this, [this, c](const QString& text) {
        m_page.Controls.Channels[static_cast<std::size_t>(c)].CurrentEdit = text.toStdString();
    });
    connect(w.Apply, &QPushButton::clicked, this, [this, c] { ApplyFromBox(c); });
    // A move by the keyboard (or a click beside the knob) is over at once and acts as the
    // release of a drag does; during a drag only the release acts.
    connect(w.Slider, &QSlider::valueChanged, this, [this, c](int value) {
        // setRange and setValue in SyncChannels also emit valueChanged. Without this guard, a sync
        // would store the position and act as if the user had moved the slider.
        if (m_syncing) {
            return;
        }
        m_page.Controls.Channels[static_cast<std::size_t>(c)].SliderPos = value;
        if (!m_channels[static_cast<std::size_t>(c)].Slider->isSliderDown()) {
            RunCoreCall([&] { m_page.OnCurrentSliderReleased(c); });
        }
    });
    // The position is read again at release, and OnCurrentSliderReleased then acts on the final
    // value of the drag.
    connect(w.Slider, &QSlider::sliderReleased, this, [this, c] {
        RunCoreCall([&] {
            ChannelWidgets& cw = m_channels[static_cast<std::size_t>(c)];
            m_page.Controls.Channels[static_cast<std::size_t>(c)].SliderPos = cw.Slider->value();
            m_page.OnCurrentSliderReleased(c);
        });
    });
}

// Shared by the "apply" button and by Enter in that channel's current box (keyPressEvent).
void UnitPageWidget::ApplyFromBox(int c) {
    RunCoreCall([&] { m_page.ApplyCurrent(c); });
}

// Five grid columns. Column 0 holds the readings above the error text, column 1 the device ID
// above the operating mode, and columns 2 and 3 the device info and connection groups, each
// spanning both rows.
QWidget* UnitPageWidget::BuildUnitFields(QWidget* parent) {
    auto* fields = new QWidget(parent);
    auto* grid = new QGridLayout(fields);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);

    auto* readings = new QGridLayout;
    readings->setHorizontalSpacing(6);
    m_inputVoltage = ReadOnlyBox(fields, 64);
    m_analogVoltage = ReadOnlyBox(fields, 64);
    readings->addWidget(PlainLabel(QStringLiteral("Input voltage / mV"), fields), 0, 0);
    readings->addWidget(m_inputVoltage, 0, 1);
    readings->addWidget(PlainLabel(QStringLiteral("External analog voltage/ mV"), fields), 1, 0);
    readings->addWidget(m_analogVoltage, 1, 1);
    // The empty third row takes spare height, so the two readings stay at the top.
    readings->setRowStretch(2, 1);
    grid->addLayout(readings, 0, 0);

    // The error text stands under the readings and wraps there rather than widening the page.
    auto* error = new QHBoxLayout;
    error->setSpacing(6);
    m_lastError = PlainLabel(QString(), fields);
    m_lastError->setWordWrap(true);
    m_lastError->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    error->addWidget(PlainLabel(QStringLiteral("Last error code"), fields), 0, Qt::AlignTop);
    error->addWidget(m_lastError, 1);
    grid->addLayout(error, 1, 0);

    auto* deviceId = new QGroupBox(QStringLiteral("Device-ID"), fields);
    auto* deviceIdLayout = new QVBoxLayout(deviceId);
    m_deviceId = ReadOnlyBox(deviceId, 50);
    deviceIdLayout->addWidget(m_deviceId);
    grid->addWidget(deviceId, 0, 1);

    auto* mode = new QGroupBox(QStringLiteral("Operating Mode"), fields);
    auto* modeLayout = new QVBoxLayout(mode);
    m_operatingMode = PlainLabel(QString(), mode);
    modeLayout->addWidget(m_operatingMode);
    grid->addWidget(mode, 1, 1);

    auto* info = new QGroupBox(QStringLiteral("Device Info"), fields);
    auto* infoGrid = new QGridLayout(info);
    m_serNr = ReadOnlyBox(info, 64);
    m_firmware = ReadOnlyBox(info, 64);
    infoGrid->addWidget(PlainLabel(QStringLiteral("S/N"), info), 0, 0);
    infoGrid->addWidget(m_serNr, 0, 1);
    infoGrid->addWidget(PlainLabel(QStringLiteral("FW-Rel."), info), 1, 0);
    infoGrid->addWidget(m_firmware, 1, 1);
    grid->addWidget(info, 0, 2, 2, 1);

    auto* connection = new QGroupBox(QStringLiteral("Connection status"), fields);
    auto* connectionGrid = new QGridLayout(connection);
    m_interface = ReadOnlyBox(connection, 64);
    m_status = ReadOnlyBox(connection, 150);
    connectionGrid->addWidget(PlainLabel(QStringLiteral("Interf"), connection), 0, 0);
    connectionGrid->addWidget(m_interface, 0, 1);
    connectionGrid->addWidget(PlainLabel(QStringLiteral("Status"), connection), 1, 0);
    connectionGrid->addWidget(m_status, 1, 1);
    grid->addWidget(connection, 0, 3, 2, 1);
    // The groups keep the width they ask for; what is left stays free at the right.
    grid->setColumnStretch(4, 1);
    return fields;
}

QWidget* UnitPageWidget::BuildCommandLine(QWidget* parent) {
    auto* line = new QWidget(parent);
    auto* command = new QHBoxLayout(line);
    command->setContentsMargins(0, 0, 0, 0);
    m_commandLabel = PlainLabel(QStringLiteral("Enter RKM5-Command"), line);
    m_commandBox = new QComboBox(line);
    m_commandBox->setEditable(true);
    // The list is not changed by the box itself; its entries come only from the core's list in
    // SyncCommandBox.
    m_commandBox->setInsertPolicy(QComboBox::NoInsert);
    // No completion: typing "LC" must send "LC", not the entry "LC 0" it would complete to.
    m_commandBox->setCompleter(nullptr);
    m_commandBox->setMinimumWidth(200);
    m_commandBox->lineEdit()->setPlaceholderText(Q(CLumatrelDlg::CommandHintText));
    // "Send" is the page's default button: Enter anywhere on the page (keyPressEvent) gives
    // it, so it does not stand in for the system window's default as well.
    m_send = PageButton(QStringLiteral("Send"), line);
    command->addWidget(m_commandLabel);
    command->addWidget(m_commandBox, 1);
    command->addWidget(m_send);

    // setEditText and clear in SyncCommandBox also emit editTextChanged. The guard keeps a sync
    // from writing the text it just set back into the state.
    connect(m_commandBox, &QComboBox::editTextChanged, this, [this](const QString& text) {
        if (!m_syncing) {
            m_page.Controls.CommandBox.Text = text.toStdString();
        }
    });
    // Typing marks the text as typed, so that sending it adds it to the history; choosing an
    // entry from the list clears the mark again.
    connect(m_commandBox->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        m_page.Controls.CommandBox.Text = text.toStdString();
        m_page.OnCommandTextEdited();
    });
    // activated fires only for the user's choice, not for items set by a sync. The index and the
    // chosen text are stored before OnCommandChosen runs.
    connect(m_commandBox, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        m_page.Controls.CommandBox.Selection = index;
        m_page.Controls.CommandBox.Text = m_commandBox->itemText(index).toStdString();
        m_page.OnCommandChosen();
    });
    connect(m_send, &QPushButton::clicked, this, [this] {
        // The box text is stored again right before sending, so the text sent is what the box
        // shows at the click.
        const bool sent = RunCoreCall([this] {
            m_page.Controls.CommandBox.Text = m_commandBox->currentText().toStdString();
            m_page.SendCommandLine();
        });
        // A failed call, or a page detached during it, skips the sync and focus handling below.
        if (!sent || m_detached) {
            return;
        }
        // The text sent stays, selected: typing replaces it, Enter sends it again.
        SyncNow();
        if (QApplication::focusWidget() == m_send) {
            m_commandBox->setFocus(Qt::OtherFocusReason);
        }
        m_commandBox->lineEdit()->selectAll();
    });
    // The box hands keys to its edit field, which may also have the focus itself.
    m_commandBox->installEventFilter(this);
    m_commandBox->lineEdit()->installEventFilter(this);
    return line;
}

// Gives the channel 0–3 whose current box is widget, or -1 for null or any other widget.
int UnitPageWidget::ChannelOfCurrentBox(const QWidget* widget) const {
    for (std::size_t c = 0; c < m_channels.size(); ++c) {
        if (widget != nullptr && widget == m_channels[c].Current) {
            return static_cast<int>(c);
        }
    }
    return -1;
}

// Only unmodified Up and Down in the box or its edit field are taken over. All other keys, and
// Shift+Up and the like, reach the box as usual.
bool UnitPageWidget::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == m_commandBox || watched == m_commandBox->lineEdit()) &&
        event->type() == QEvent::KeyPress && !m_detached) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) &&
            key->modifiers() == Qt::NoModifier) {
            // Up and Down walk the history as the core keeps it, not the list's order.
            if (RunCoreCall([&] { m_page.StepCommandHistory(key->key() == Qt::Key_Up); })) {
                SyncNow();
                // The cursor goes to the end of the recalled command with no selection, ready for
                // the user to keep typing.
                m_commandBox->lineEdit()->end(false);
            }
            // The key is consumed even when the core call fails, so the box never steps through
            // its own list instead.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Enter arrives here from a focused child that leaves it unhandled.
void UnitPageWidget::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Always accepted, even when nothing acts below, so Enter goes no further up to a parent
    // window.
    event->accept();
    if (m_detached) {
        return;
    }
    QWidget* focus = QApplication::focusWidget();
    // A focus outside the page, such as in another window, triggers nothing here.
    if (focus == nullptr || !isAncestorOf(focus)) {
        return;
    }
    // Priority order: a channel's current box applies that channel; a focused push button clicks
    // itself; otherwise Send is clicked.
    if (const int c = ChannelOfCurrentBox(focus); c >= 0) {
        ApplyFromBox(c);
        return;
    }
    if (auto* button = qobject_cast<QPushButton*>(focus)) {
        button->click();
        return;
    }
    // isVisibleTo(this) asks whether Send would be shown with the page, so it answers the same
    // whether or not the page itself is on screen.
    if (m_send->isVisibleTo(this) && m_send->isEnabled()) {
        m_send->click();
    }
}

void UnitPageWidget::Refresh() {
    ScheduleSync();
}

// For example, twenty state changes in one turn of the event loop give one SyncNow. The timer has
// this as its context, so it is dropped if the widget is destroyed first.
void UnitPageWidget::ScheduleSync() {
    // Many control-state changes come in a burst; the widgets are brought up to date once.
    if (m_syncScheduled) {
        return;
    }
    m_syncScheduled = true;
    QTimer::singleShot(0, this, [this] { SyncNow(); });
}

// The two counts are not used: the model is told of an append, and the rest follows in the next
// sync.
void UnitPageWidget::LogAppended(std::size_t, std::size_t) {
    m_logModel->Appended();
    ScheduleSync();
}

void UnitPageWidget::LogCleared() {
    m_logModel->Reset();
    ScheduleSync();
}

// Syncs and paints at once, without waiting for the event loop; a detached or hidden page is
// synced but not painted.
void UnitPageWidget::RedrawNow() {
    SyncNow();
    if (!m_detached && isVisible()) {
        repaint();
    }
}

// controlId is compared with each channel's CurrentEdit id. The matching box gets the focus with
// its text selected; an id that matches no channel does nothing.
void UnitPageWidget::FocusControl(int controlId) {
    for (std::size_t c = 0; c < 4; ++c) {
        if (kChannelControlIds[c].Controls[static_cast<std::size_t>(PanelControl::CurrentEdit)] ==
            controlId) {
            m_channels[c].Current->setFocus(Qt::OtherFocusReason);
            m_channels[c].Current->selectAll();
        }
    }
}

void UnitPageWidget::SyncChannels() {
    const PageControls& s = m_page.Controls;
    for (std::size_t c = 0; c < 4; ++c) {
        ChannelWidgets& w = m_channels[c];
        const ChannelControls& ch = s.Channels[c];
        w.Group->setTitle(Q(ch.Caption));
        // A column with nothing in it takes no room: before a unit reports its modules, and
        // for channels the module view does not show.
        const bool anyShown =
            std::find(ch.Visible.begin(), ch.Visible.end(), true) != ch.Visible.end();
        SetVisible(w.Group, ch.GroupVisible && anyShown);
        for (std::size_t k = 0; k < w.Controls.size(); ++k) {
            SetVisible(w.Controls[k], ch.Visible[k]);
            // isEnabledTo(w.Group) reads the control's own flag relative to its group, so a
            // disabled ancestor does not make every control look changed.
            if (w.Controls[k]->isEnabledTo(w.Group) != ch.Enabled[k]) {
                w.Controls[k]->setEnabled(ch.Enabled[k]);
            }
        }
        // Once the state is known, tristate is switched off, so a later click cannot cycle back to
        // the partial state.
        if (ch.OnOffKnown) {
            w.OnOff->setCheckState(ch.OnOff ? Qt::Checked : Qt::Unchecked);
            w.OnOff->setTristate(false);
        } else {
            // A click on the unknown state switches on.
            w.OnOff->setCheckState(Qt::PartiallyChecked);
        }
        SetText(w.Current, ch.CurrentEdit);
        // The range is set before the value, so the value is not clamped to the old range. For
        // example, with an old range of 0..100, a new range of 0..500 and SliderPos 300, setting
        // the value first would leave the knob at 100.
        w.Slider->setRange(ch.SliderMin, ch.SliderMax);
        w.Slider->setTickInterval(ch.SliderTickStep);
        // A sync during a drag leaves the knob where the user holds it.
        if (!w.Slider->isSliderDown()) {
            w.Slider->setValue(ch.SliderPos);
        }
        SetText(w.MinLabel, ch.MinLabel);
        SetText(w.MaxLabel, ch.MaxLabel);
        SetText(w.Temperature, ch.Temperature);
        SetText(w.TesselTemperature, ch.TesselTemperature);
        SetText(w.Voltage, ch.Voltage);
    }
}

// The list is rebuilt only when its count or any entry's text differs from box.Entries. Rebuilding
// clears the edit text, which the comparison after it then restores.
void UnitPageWidget::SyncCommandBox() {
    const CommandBoxControl& box = m_page.Controls.CommandBox;
    bool sameEntries = m_commandBox->count() == static_cast<int>(box.Entries.size());
    for (int i = 0; sameEntries && i < m_commandBox->count(); ++i) {
        sameEntries = m_commandBox->itemText(i) == Q(box.Entries[static_cast<std::size_t>(i)]);
    }
    if (!sameEntries) {
        m_commandBox->clear();
        for (const std::string& entry : box.Entries) {
            m_commandBox->addItem(Q(entry));
        }
    }
    if (m_commandBox->currentText() != Q(box.Text)) {
        m_commandBox->setEditText(Q(box.Text));
    }
}

void UnitPageWidget::SyncNow() {
    // Cleared even when detached, so a sync asked for directly also lets the next ScheduleSync set
    // a timer again.
    m_syncScheduled = false;
    if (m_detached) {
        return;
    }
    // The loop covers only indices present in both the actions and s.Toolbar, so a shorter state
    // list leaves the extra buttons as they are.
    m_syncing = true;
    const PageControls& s = m_page.Controls;
    const QList<QAction*> buttons = m_toolbar->actions();
    for (int i = 0; i < buttons.size() && i < static_cast<int>(s.Toolbar.size()); ++i) {
        const auto& button = s.Toolbar[static_cast<std::size_t>(i)];
        // A picture is drawn anew only when its button's image changed.
        if (buttons[i]->property("image").toInt() != button.Image) {
            buttons[i]->setIcon(UnitToolbarIcon(button.Image));
            buttons[i]->setProperty("image", button.Image);
        }
        buttons[i]->setToolTip(Q(button.Tooltip));
    }
    SyncChannels();
    SetText(m_inputVoltage, s.InputVoltage);
    m_inputVoltage->setEnabled(s.InputVoltageEnabled);
    SetText(m_analogVoltage, s.AnalogVoltage);
    m_analogVoltage->setEnabled(s.AnalogVoltageEnabled);
    SetText(m_lastError, s.LastError);
    m_lastError->setEnabled(s.LastErrorEnabled);
    SetText(m_deviceId, s.DeviceId);
    SetText(m_serNr, s.SerNr);
    SetText(m_firmware, s.Firmware);
    SetText(m_interface, s.Interface);
    SetText(m_status, s.Status);
    SetText(m_operatingMode, s.OperatingMode);
    m_logFileText->SetText(Q(s.LogFileText));
    SetText(m_lastLog, s.LastLog);

    SetVisible(m_logView, s.LogListVisible);
    // Uniform item sizes keep the first row's size. When the time column is shown or hidden, the
    // list must lay out and repaint every row anew.
    if (m_arrivalTimesShown != s.ArrivalTimesShown) {
        // The rows change their width with the time column: the list lays them out anew.
        m_arrivalTimesShown = s.ArrivalTimesShown;
        m_logView->doItemsLayout();
        m_logView->viewport()->update();
    }
    SetVisible(m_lastLog, s.LastLogVisible);
    SetVisible(m_clearLog, s.ClearLogVisible);
    SetVisible(m_saveLog, s.SaveLogVisible);
    SetVisible(m_commandLabel, s.CommandLineVisible);
    SetVisible(m_commandBox, s.CommandLineVisible);
    SetVisible(m_send, s.CommandLineVisible);
    SyncCommandBox();

    // A selection outside the model's rows is ignored. The current index is set, and the list
    // scrolled, only when it differs, so a sync does not scroll the list back while the user reads
    // elsewhere.
    if (s.LogSelection >= 0 && s.LogSelection < m_logModel->rowCount()) {
        const QModelIndex last = m_logModel->index(s.LogSelection);
        if (m_logView->currentIndex() != last) {
            m_logView->setCurrentIndex(last);
            m_logView->scrollTo(last);
        }
    }
    m_syncing = false;
}
