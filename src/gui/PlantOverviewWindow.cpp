/*
 * Shows one row per unit across all stations and keeps the rows current from broker messages. The
 * broker session calls Deliver on its own thread. Deliver queues each message under a mutex and
 * posts a single Drain to the window's thread. Drain hands the batch to Apply, which feeds it to
 * the PlantModel. PlantTableModel::Update then tells the view which rows changed, or resets it
 * when the row count moves. A timer advances the plant and repaints the age column. A row's
 * context menu builds remote requests, asks the user to confirm, publishes them and waits for the
 * answers, and a double-click opens or raises that unit's trends window.
 */
#include "gui/PlantOverviewWindow.h"

#include "gui/Icons.h"
#include "gui/OverviewWindow.h"
#include "gui/TrendsWindow.h"
#include "gui/WaitIndicator.h"
#include "platform/Prompter.h"
#include "telemetry/CommandRequest.h"
#include "telemetry/MosquittoSession.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <unistd.h>

namespace {

// Converts from std::string, which Qt reads as UTF-8.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

// The table reads every row from the referenced plant, so the plant must outlive the table.
PlantTableModel::PlantTableModel(PlantModel& plant, QObject* parent)
    : QAbstractTableModel(parent), m_plant(plant) {}

// Returns m_rows, the count the view was last told in Update, not the plant's current count. Rows
// the plant has added since then stay hidden until the next reset.
int PlantTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int PlantTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kPlantColumns;
}

QVariant PlantTableModel::data(const QModelIndex& index, int role) const {
    const auto& rows = m_plant.Rows();
    // Both bounds are checked: the view may ask for a row it was told of before the plant's rows
    // were replaced.
    if (!index.isValid() || index.row() >= m_rows || index.row() >= static_cast<int>(rows.size())) {
        return {};
    }
    const auto r = static_cast<std::size_t>(index.row());
    const PlantRow& row = rows[r];
    const auto column = static_cast<PlantColumn>(index.column());
    switch (role) {
    case Qt::DisplayRole:
        // A station's name heads its group only.
        if (column == PlantColumn::Station && r > 0 && rows[r - 1].Station == row.Station) {
            return QString();
        }
        // Apart from that blank, the displayed text and the tooltip are the same text, formatted
        // against the plant's current time.
        [[fallthrough]];
    case Qt::ToolTipRole:
        return Q(row.Cell(column, m_plant.Now()));
    default:
        // Icon, background, text colour and alignment come from the same function the per-unit
        // overview uses, so both windows mark a state alike. Only the State column carries the
        // icon.
        return OverviewCellLook(row.Overview.State, column == PlantColumn::State,
                                row.CellOutOfLimits(column), role);
    }
}

// The vertical header numbers rows from 1. A horizontal section outside the plant's columns gets
// no header.
QVariant PlantTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) {
        return {};
    }
    if (orientation == Qt::Vertical) {
        return section + 1;
    }
    if (section < 0 || section >= kPlantColumns) {
        return {};
    }
    return Q(PlantColumnHeader(static_cast<PlantColumn>(section)));
}

// Tells the view about the plant's changes: a reset when a row was added or the count differs from
// what the view knows, otherwise one dataChanged per changed row across all columns.
void PlantTableModel::Update() {
    const PlantModel::Changes changes = m_plant.TakeChanges();
    const int rows = static_cast<int>(m_plant.Rows().size());
    // For example, if the view knows 5 rows and the plant now has 6, the model resets and the view
    // rereads all 6. The list of changed rows is not used in that case.
    if (changes.RowsAdded || rows != m_rows) {
        // A new unit is rare: the rows after it move, so the view takes them all anew.
        beginResetModel();
        m_rows = rows;
        endResetModel();
        return;
    }
    for (const std::size_t row : changes.Rows) {
        const int r = static_cast<int>(row);
        emit dataChanged(index(r, 0), index(r, kPlantColumns - 1));
    }
}

// The age text depends on the current time, so it changes on every tick even without messages.
// Only the display role of the age column is signalled, for all rows.
void PlantTableModel::AgesMoved() {
    if (m_rows > 0) {
        const int age = static_cast<int>(PlantColumn::Age);
        emit dataChanged(index(0, age), index(m_rows - 1, age), {Qt::DisplayRole});
    }
}

PlantOverviewWindow::PlantOverviewWindow(PlantOverviewOptions options, Prompter& prompter,
                                         WaitHook* waits, Pause& pause, QWidget* parent)
    : QWidget(parent, Qt::Window), m_options(std::move(options)), m_prompter(prompter),
      m_waits(waits), m_pause(pause),
      m_plant(
          [&] {
              // A profile path replaces the limits in the given plant settings with the ones read
              // from the profile. This lambda reads m_options, so m_options must be initialized
              // before m_plant.
              PlantSettings settings = m_options.Plant;
              if (!m_options.ProfilePath.empty()) {
                  settings.Limits = ReadOverviewLimits(m_options.ProfilePath);
              }
              return settings;
          }(),
          SystemUtcMilliseconds),
      m_commands("overview-" + std::to_string(::getpid()) + "-" +
                 std::to_string(SystemUtcMilliseconds())) {
    // Without a wait hook from the caller, the window creates its own indicator, which Send uses
    // while it waits for answers.
    if (m_waits == nullptr) {
        m_ownWaits = std::make_unique<WaitIndicator>(this);
    }
    setWindowTitle(QStringLiteral("Lumatrel - Plant overview"));
    setWindowIcon(ProgramIcon());
    resize(1250, 520);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Broker:"), this));
    m_url = new QLineEdit(this);
    m_url->setPlaceholderText(QStringLiteral("mqtt://127.0.0.1:1883"));
    m_url->setText(Q(m_options.BrokerUrl));
    top->addWidget(m_url, 1);
    m_connect = new QPushButton(QStringLiteral("Connect"), this);
    m_connect->setAutoDefault(false);
    top->addWidget(m_connect);
    m_status = new QLabel(QStringLiteral("Not connected."), this);
    m_status->setTextFormat(Qt::PlainText);
    top->addWidget(m_status, 2);
    layout->addLayout(top);

    m_table = new QTableView(this);
    m_table->setModel(&m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height of two text lines plus 10 pixels, and word wrap is off.
    m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() * 2 + 10);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    layout->addWidget(m_table, 1);

    m_problems = new QLabel(this);
    m_problems->setTextFormat(Qt::PlainText);
    m_problems->hide();
    layout->addWidget(m_problems);

    connect(m_connect, &QPushButton::clicked, this, [this] { Connect(); });
    connect(m_url, &QLineEdit::returnPressed, this, [this] { Connect(); });
    // A right-click on empty table space opens nothing. Each menu deletes itself on close, so
    // repeated right-clicks do not accumulate menus.
    connect(m_table, &QTableView::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = m_table->indexAt(at);
        if (!index.isValid()) {
            return;
        }
        QMenu* menu = RowMenu(index.row());
        if (menu != nullptr) {
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(m_table->viewport()->mapToGlobal(at));
        }
    });
    connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) {
            ShowTrends(index.row());
        }
    });

    // Each timeout advances the plant model and refreshes the ages, so rows age even when no
    // messages arrive.
    m_ticker = new QTimer(this);
    m_ticker->setInterval(m_options.TickMs);
    connect(m_ticker, &QTimer::timeout, this, [this] { Tick(); });
    m_ticker->start();

    // New units bring new names: the columns fit them, a long error text giving way to the
    // readings (the whole text is in the tooltip).
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_table->resizeColumnsToContents();
        const int error = static_cast<int>(PlantColumn::Error);
        // Caps the error column at 160 pixels, even when its content is wider.
        m_table->setColumnWidth(error, std::min(m_table->columnWidth(error), 160));
    });
    // Shows any rows the plant already holds. The explicit resize covers the case where Update
    // emits no reset.
    m_model.Update();
    m_table->resizeColumnsToContents();
    // With a broker URL in the options, the window connects at once.
    if (!m_options.BrokerUrl.empty()) {
        Connect();
    }
}

PlantOverviewWindow::~PlantOverviewWindow() {
    // The session's thread posts to this window: it ends before the window does.
    if (m_session) {
        // Stops the session with a zero-millisecond timeout.
        m_session->Stop(std::chrono::milliseconds(0));
    }
}

bool PlantOverviewWindow::Connected() const {
    return m_session && m_session->Connected();
}

// Returns false and leaves any running session untouched when the URL does not parse. Otherwise it
// replaces the old session with a new one, subscribes before starting, and returns true as soon as
// the session starts, not when it is connected.
bool PlantOverviewWindow::Connect() {
    const std::string url = m_url->text().trimmed().toStdString();
    std::string error;
    const std::optional<BrokerAddress> address = ParseBrokerUrl(url, error);
    if (!address) {
        ShowStatus(QStringLiteral("Not connected: ") + Q(error));
        m_url->setFocus();
        return false;
    }
    if (m_session) {
        m_session->Stop(std::chrono::milliseconds(0));
        m_session.reset();
    }
    BrokerSettings settings;
    settings.Address = *address;
    // The client id joins the process id with the last six digits of the current millisecond time.
    settings.ClientId = "lumatrel-overview-" + std::to_string(::getpid()) + "-" +
                        std::to_string(SystemUtcMilliseconds() % 1000000);
    settings.Username = m_options.Username;
    settings.Password = m_options.Password;
    settings.CaFile = m_options.CaFile;
    BrokerHandlers handlers;
    // Log lines come from the session's thread, so the status label is updated through a queued
    // call on the window's thread.
    handlers.Log = [this](const std::string& line) {
        QMetaObject::invokeMethod(
            this, [this, text = Q(line)] { ShowStatus(text); }, Qt::QueuedConnection);
    };
    // Runs on the session's thread. Deliver only queues the message under a lock, and the GUI is
    // touched later by Drain.
    handlers.Message = [this](const std::string& topic, const std::string& payload) {
        Deliver(topic, payload);
    };
    m_session = std::make_unique<MosquittoSession>(settings, handlers);
    for (const std::string& filter : PlantModel::Filters()) {
        m_session->Subscribe(filter);
    }
    ShowStatus(QStringLiteral("Connecting to ") + Q(url) + QStringLiteral("..."));
    m_session->Start();
    return true;
}

void PlantOverviewWindow::ShowStatus(const QString& text) {
    m_status->setText(text);
    m_status->setToolTip(text);
}

// Only the first message since the last drain posts a Drain. For example, three messages that
// arrive before the event loop turns are all handled by one Drain.
void PlantOverviewWindow::Deliver(std::string topic, std::string payload) {
    bool post = false;
    {
        std::lock_guard<std::mutex> lock(m_inboxMutex);
        m_inbox.emplace_back(std::move(topic), std::move(payload));
        post = !m_drainPosted;
        m_drainPosted = true;
    }
    if (post) {
        QMetaObject::invokeMethod(
            this, [this] { Drain(); }, Qt::QueuedConnection);
    }
}

// The inbox is swapped out and the flag cleared under the same lock. A message that arrives
// afterwards therefore posts a fresh Drain rather than being left waiting.
void PlantOverviewWindow::Drain() {
    std::vector<std::pair<std::string, std::string>> messages;
    {
        std::lock_guard<std::mutex> lock(m_inboxMutex);
        messages.swap(m_inbox);
        m_drainPosted = false;
    }
    Apply(messages);
}

// Handles a batch in arrival order and updates the table model once per batch.
void PlantOverviewWindow::Apply(const std::vector<std::pair<std::string, std::string>>& messages) {
    std::string error;
    bool readings = false;
    for (const auto& [topic, payload] : messages) {
        // Answers to this window's own requests are taken by m_commands first. 11 is the length of
        // "/cmd/result".
        if (m_commands.TakeResult(topic, payload)) {
            continue;
        }
        if (topic.size() > 11 && topic.compare(topic.size() - 11, 11, "/cmd/result") == 0) {
            continue; // the answer to another window's request
        }
        // Messages the plant cannot apply are counted over the window's lifetime. The label shows
        // the count and the last error.
        if (!m_plant.Apply(topic, payload, &error)) {
            ++m_notUnderstood;
            m_problems->setText(QStringLiteral("Messages not understood: %1 (the last: %2)")
                                    .arg(m_notUnderstood)
                                    .arg(Q(error)));
            m_problems->show();
        }
        readings = readings || topic.ends_with("/readings");
    }
    m_model.Update();
    if (readings) {
        // m_trends and m_trendHistories are paired by index. Entries whose window pointer is null
        // are skipped.
        for (std::size_t i = 0; i < m_trends.size(); ++i) {
            if (m_trends[i] != nullptr) {
                m_trends[i]->ReadingsRecorded(*m_trendHistories[i]);
            }
        }
    }
}

void PlantOverviewWindow::Tick() {
    m_plant.Tick();
    m_model.Update();
    m_model.AgesMoved();
}

// Returns null for an index outside the plant's rows. The pointer refers into the plant's row
// storage.
const PlantRow* PlantOverviewWindow::RowAt(int row) const {
    const auto& rows = m_plant.Rows();
    if (row < 0 || row >= static_cast<int>(rows.size())) {
        return nullptr;
    }
    return &rows[static_cast<std::size_t>(row)];
}

std::vector<TrendsWindow*> PlantOverviewWindow::TrendsWindows() const {
    return TrendsWindow::StillOpen(m_trends);
}

TrendsWindow* PlantOverviewWindow::ShowTrends(int row) {
    const PlantRow* const found = RowAt(row);
    if (found == nullptr) {
        return nullptr;
    }
    const PlantRow& unit = *found;
    // A unit whose history already has a window gets that window shown and raised instead of a
    // second one.
    for (std::size_t i = 0; i < m_trends.size(); ++i) {
        if (m_trends[i] != nullptr && m_trendHistories[i] == unit.History) {
            m_trends[i]->show();
            m_trends[i]->raise();
            return m_trends[i];
        }
    }
    TrendView view;
    view.Title = unit.Station + " / " + unit.Unit;
    view.Sources.push_back(TrendSource{unit.History, unit.Unit, {true, true, true, true}});
    // The history is appended before Open receives m_trends, keeping the pairing by index that
    // Apply and the loop above rely on.
    m_trendHistories.push_back(unit.History);
    return TrendsWindow::Open(std::move(view), unit.History, m_trends, this);
}

// Returns null for a row outside the plant. Each action captures the row index and looks the row
// up again when chosen.
QMenu* PlantOverviewWindow::RowMenu(int row) {
    const PlantRow* const found = RowAt(row);
    if (found == nullptr) {
        return nullptr;
    }
    const PlantRow& unit = *found;
    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("Trends"), this, [this, row] { ShowTrends(row); });
    menu->addSeparator();
    // Requests go only where the agent takes them and the unit is there to run them.
    const bool commands = unit.CommandsAllowed && unit.Overview.Connected && Connected();
    QMenu* current = menu->addMenu(QStringLiteral("Set current"));
    QMenu* on = menu->addMenu(QStringLiteral("Switch on"));
    QMenu* off = menu->addMenu(QStringLiteral("Switch off"));
    // Channels 0 to 3 are labelled A to D.
    for (int c = 0; c < 4; ++c) {
        const QString channel = QStringLiteral("Channel %1").arg(QChar('A' + c));
        current->addAction(channel + QStringLiteral("..."), this,
                           [this, row, c] { SendCurrent(row, c); });
        on->addAction(channel, this, [this, row, c] { SendSwitch(row, c, true); });
        off->addAction(channel, this, [this, row, c] { SendSwitch(row, c, false); });
    }
    QAction* stationOff = menu->addAction(
        QStringLiteral("Switch all channels of station %1 off").arg(Q(unit.Station)), this,
        [this, row] { SendStationOff(row); });
    for (QMenu* sub : {current, on, off}) {
        sub->menuAction()->setEnabled(commands && !m_sending);
    }
    // The station-wide switch-off needs only a connection, because SendStationOff itself skips
    // units that cannot take commands.
    stationOff->setEnabled(Connected() && !m_sending);
    if (!unit.CommandsAllowed) {
        menu->addSeparator();
        menu->addAction(QStringLiteral("(the station's agent takes no commands)"))
            ->setEnabled(false);
    }
    return menu;
}

void PlantOverviewWindow::SendCurrent(int row, int channel) {
    const PlantRow* const unit = RowAt(row);
    if (unit == nullptr) {
        return;
    }
    // Copies: the dialog's event loop may take messages that add rows.
    const std::string station = unit->Station;
    const std::string name = unit->Unit;
    const std::string set = unit->Overview.Channels[static_cast<std::size_t>(channel)].SetCurrent;
    bool ok = false;
    // The dialog starts at the channel's current set value when that value parses as an integer,
    // otherwise at 200. For example, "350" opens at 350, and an empty text opens at 200.
    const int now = QString::fromStdString(set).toInt(&ok);
    bool accepted = false;
    const int milliamps =
        QInputDialog::getInt(this, QStringLiteral("Set current"),
                             QStringLiteral("Current of channel %1 of unit %2 at station %3 in mA:")
                                 .arg(QChar('A' + channel))
                                 .arg(Q(name), Q(station)),
                             ok ? now : 200, 0, kMaxRequestMilliamps, 1, &accepted);
    if (!accepted) {
        return;
    }
    Send({m_commands.Current(station, name, channel, milliamps)});
}

void PlantOverviewWindow::SendSwitch(int row, int channel, bool on) {
    const PlantRow* const unit = RowAt(row);
    if (unit == nullptr) {
        return;
    }
    Send({m_commands.Switch(unit->Station, unit->Unit, channel, on)});
}

// Builds four switch-off requests for each unit of the row's station that is connected and takes
// commands. The units that are skipped are listed in a warning after sending.
void PlantOverviewWindow::SendStationOff(int row) {
    const PlantRow* const found = RowAt(row);
    if (found == nullptr) {
        return;
    }
    const std::string station = found->Station;
    std::vector<RemoteRequest> requests;
    std::vector<std::string> skipped;
    for (const PlantRow& unit : m_plant.Rows()) {
        if (unit.Station != station) {
            continue;
        }
        if (!unit.CommandsAllowed || !unit.Overview.Connected) {
            skipped.push_back(unit.Unit);
            continue;
        }
        for (int c = 0; c < 4; ++c) {
            requests.push_back(m_commands.Switch(station, unit.Unit, c, false));
        }
    }
    if (requests.empty()) {
        m_prompter.ShowMessage("No unit of station " + station +
                                   " is connected and takes commands.",
                               MessageIcon::Warning);
        return;
    }
    std::string note;
    for (const std::string& unit : skipped) {
        // For example, if unit U1 is reachable and U2 is not, U1 gets four requests and the note
        // reads "Not reached (not connected or no commands): U2". substr(1) drops the leading
        // newline.
        note += (note.empty() ? "\nNot reached (not connected or no commands): " : ", ") + unit;
    }
    Send(requests);
    if (!note.empty()) {
        m_prompter.ShowMessage(note.substr(1), MessageIcon::Warning);
    }
}

// Does nothing without a session or while another send is waiting for answers.
void PlantOverviewWindow::Send(const std::vector<RemoteRequest>& requests) {
    if (!m_session || m_sending) {
        return;
    }
    if (!m_prompter.AskYesNo(RemoteCommands::Question(requests))) {
        // The requests are not sent: their waits are dropped at once.
        m_commands.Wait(requests, nullptr, m_pause, 0);
        return;
    }
    m_sending = true;
    for (const RemoteRequest& request : requests) {
        // Every request is published before any answer is awaited.
        m_session->PublishEvent(OutboundMessage{request.Topic, request.Payload, 1, false});
    }
    bool stopped = false;
    // Waits up to CommandBudgetMs, using the caller's hook or the window's own. stopped is
    // reported back by Wait.
    const std::vector<RemoteAnswer> answers =
        m_commands.Wait(requests, m_waits != nullptr ? m_waits : m_ownWaits.get(), m_pause,
                        m_options.CommandBudgetMs, &stopped);
    m_sending = false;
    // The message shows the information icon only when every answer is OK. An empty list of
    // answers also counts as all OK.
    const bool allOk = std::all_of(answers.begin(), answers.end(),
                                   [](const RemoteAnswer& answer) { return answer.Ok; });
    m_prompter.ShowMessage(
        RemoteCommands::AnswerText(requests, answers, stopped, m_options.CommandBudgetMs),
        allOk ? MessageIcon::Information : MessageIcon::Error);
}
