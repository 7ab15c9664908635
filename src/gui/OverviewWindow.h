#pragma once

#include "system/UnitOverview.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QWidget>

#include <array>
#include <string>
#include <vector>

class CTabDlg;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// The overview's rows as a table model; what each cell says and how it is marked comes from
// the core's rows (UnitOverview.h).
class OverviewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Takes the rows; only the cells whose text or mark changed are told to the view.
    void SetRows(std::vector<OverviewRow>& rows);
    const std::vector<OverviewRow>& Rows() const { return m_rows; }

private:
    std::vector<OverviewRow> m_rows;
    // The rows' cell texts, laid out once a refresh rather than at every paint.
    std::vector<std::array<QString, kOverviewColumns>> m_texts;
    std::vector<std::array<QStaticText, kOverviewColumns>> m_layouts;
    std::array<QString, kOverviewColumns> m_headers;

    friend class OverviewDelegate;
};

// Draws a cell of the overview from its laid-out text, its colour and, in the first column,
// its state's icon.
class OverviewDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    OverviewDelegate(const OverviewModel& model, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const QStaticText* Layout(const QModelIndex& index) const;
    const OverviewModel& m_model;
};

// How the overview draws a cell of a row in this state, for the roles other than its text: the
// state column's icon, the background (out of limits or the state's colour), black text, left
// aligned; none for other roles. The plant overview draws its rows alike.
QVariant OverviewCellLook(OverviewState state, bool stateColumn, bool outOfLimits, int role);

// The View menu's "Overview": one row per unit, refreshed whenever readings come in, a unit
// in trouble marked by an icon, its state's text and a colour. A double-click on a row selects
// that unit's tab. Below the table the per-user limits: outside the temperature or the input
// voltage band a row is marked "out of limits".
class OverviewWindow : public QWidget {
    Q_OBJECT
public:
    OverviewWindow(CTabDlg& system, QWidget* parent = nullptr);

    // Builds the rows anew now.
    void Refresh();
    // Builds them once the event loop turns, however often it is asked until then.
    void ScheduleRefresh();

    QTableView* Table() const { return m_table; }
    const OverviewModel& Model() const { return m_model; }
    // Temperature low and high, input voltage low and high.
    QLineEdit* LimitBox(int i) const { return m_limitBoxes[static_cast<std::size_t>(i)]; }
    QPushButton* ApplyLimitsButton() const { return m_applyLimits; }
    const OverviewLimits& Limits() const { return m_limits; }

private:
    void ShowLimits();
    void ApplyLimits();

    CTabDlg& m_system;
    std::string m_profilePath;
    OverviewLimits m_limits;
    OverviewModel m_model{this};
    QTableView* m_table = nullptr;
    std::array<QLineEdit*, 4> m_limitBoxes{};
    QPushButton* m_applyLimits = nullptr;
    QLabel* m_limitsMessage = nullptr;
    std::vector<OverviewRow> m_rows;
    bool m_scheduled = false;
};
