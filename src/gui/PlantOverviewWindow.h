#pragma once

#include "telemetry/PlantModel.h"
#include "telemetry/RemoteCommands.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class MosquittoSession;
class Pause;
class Prompter;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class QTimer;
class TrendsWindow;
class WaitHook;
class WaitIndicator;

// The plant's rows as a table model over the core's PlantModel: a message changes the rows it
// touched, a new unit resets the table.
class PlantTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit PlantTableModel(PlantModel& plant, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Tells the view what the plant changed since the last call.
    void Update();
    // The ages of the readings moved on: their column is drawn again.
    void AgesMoved();

private:
    PlantModel& m_plant;
    int m_rows = 0;
};

struct PlantOverviewOptions {
    // The per-user profile the overview's limits are read from; empty: none.
    std::string ProfilePath;
    // "mqtt://host:port" or "mqtts://..."; connected at once when not empty.
    std::string BrokerUrl;
    std::string Username;
    std::string Password;
    std::string CaFile;
    PlantSettings Plant;
    // How often staleness and ages are judged again.
    int TickMs = 1000;
    // How long a command waits for its answer.
    int CommandBudgetMs = 15000;
};

// The View menu's "Plant overview": the units of every station that publishes to a broker,
// one row each, grouped by station, marked as the local overview marks its rows. A row's
// context menu opens its trends and, where its agent takes them, sends it commands.
class PlantOverviewWindow : public QWidget {
    Q_OBJECT
public:
    PlantOverviewWindow(PlantOverviewOptions options, Prompter& prompter, WaitHook* waits,
                        Pause& pause, QWidget* parent = nullptr);
    ~PlantOverviewWindow() override;

    // Connects to the broker the URL box names; false, with the reason shown, when it names
    // none.
    bool Connect();
    bool Connected() const;

    // Applies messages as if they had come from the broker, then tells the view.
    void Apply(const std::vector<std::pair<std::string, std::string>>& messages);
    // Judges staleness and ages now.
    void Tick();

    // The context menu of a row, made anew; null for no row.
    QMenu* RowMenu(int row);
    // The rows' trends window, opened on the readings received so far.
    TrendsWindow* ShowTrends(int row);

    const PlantModel& Plant() const { return m_plant; }
    QTableView* Table() const { return m_table; }
    QLineEdit* UrlBox() const { return m_url; }
    QPushButton* ConnectButton() const { return m_connect; }
    QLabel* StatusLine() const { return m_status; }
    std::vector<TrendsWindow*> TrendsWindows() const;

private:
    void Deliver(std::string topic, std::string payload);
    void Drain();
    // The row's unit; null for no row.
    const PlantRow* RowAt(int row) const;
    void ShowStatus(const QString& text);
    void SendCurrent(int row, int channel);
    void SendSwitch(int row, int channel, bool on);
    void SendStationOff(int row);
    void Send(const std::vector<RemoteRequest>& requests);

    PlantOverviewOptions m_options;
    Prompter& m_prompter;
    WaitHook* m_waits;
    // Where the waits go when the window was given no hook: the event loop must run for the
    // answers to come in.
    std::unique_ptr<WaitIndicator> m_ownWaits;
    Pause& m_pause;
    PlantModel m_plant;
    PlantTableModel m_model{m_plant};
    RemoteCommands m_commands;
    std::unique_ptr<MosquittoSession> m_session;
    QLineEdit* m_url = nullptr;
    QPushButton* m_connect = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_problems = nullptr;
    QTableView* m_table = nullptr;
    QTimer* m_ticker = nullptr;
    std::vector<QPointer<TrendsWindow>> m_trends;
    std::vector<std::shared_ptr<const ReadingHistory>> m_trendHistories;
    std::uint64_t m_notUnderstood = 0;
    bool m_sending = false;

    // Filled on the broker session's thread, emptied on the window's.
    std::mutex m_inboxMutex;
    std::vector<std::pair<std::string, std::string>> m_inbox;
    bool m_drainPosted = false;
};
