#pragma once

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <string>
#include <vector>

struct PageControls;

// The page's log entries as a list model: rows are appended in constant time and read
// straight from the page's control state, so a log of any length costs one string per line.
// Each row also gives its arrival time (ArrivalTimeRole, "HH:MM:SS.mmm").
class LogModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int ArrivalTimeRole = Qt::UserRole + 1;

    explicit LogModel(const PageControls& controls, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : m_rows;
    }
    QVariant data(const QModelIndex& index, int role) const override;

    // The entries grew at their end.
    void Appended();
    // The entries were cleared or replaced.
    void Reset();
    // The entries are going away: the model shows none from now on.
    void Detach();

private:
    const std::vector<std::string>& m_entries;
    const std::vector<std::int32_t>& m_arrivals;
    int m_rows;
    bool m_detached = false;
};

// Draws a log line with its arrival time in a column before the text while the page's
// "Show arrival times" is checked.
class LogLineDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    LogLineDelegate(const PageControls& controls, QObject* parent = nullptr);

    bool ShowsArrivalTimes() const;
    // The width of the time column, the gap after it included.
    int TimeColumnWidth(const QFontMetrics& metrics) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const PageControls& m_controls;
};
