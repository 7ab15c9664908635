/*
 * Presents a page's log as list rows read by reference from the LogEntries and LogArrivals of
 * PageControls. The model keeps only a row count, m_rows, which Appended and Reset bring into line
 * with the vectors after they change. Detach empties the model for good so that views stop reading
 * the vectors. LogLineDelegate draws each row, and while arrival times are shown it splits the row
 * into a greyed time column and the text.
 */
#include "gui/LogModel.h"

#include "platform/LocalTime.h"
#include "unit/PageControls.h"

#include <QApplication>
#include <QPainter>

LogModel::LogModel(const PageControls& controls, QObject* parent)
    : QAbstractListModel(parent), m_entries(controls.LogEntries), m_arrivals(controls.LogArrivals),
      m_rows(static_cast<int>(controls.LogEntries.size())) {}

QVariant LogModel::data(const QModelIndex& index, int role) const {
    // Both bounds are checked because the vector may already have shrunk before Reset brings
    // m_rows down to its size.
    if (m_detached || !index.isValid() || index.row() >= m_rows ||
        static_cast<std::size_t>(index.row()) >= m_entries.size()) {
        return {};
    }
    const auto row = static_cast<std::size_t>(index.row());
    if (role == Qt::DisplayRole) {
        return QString::fromStdString(m_entries[row]);
    }
    if (role == ArrivalTimeRole) {
        // An arrival missing from the vector or marked kUnknownArrival leaves the time column
        // blank.
        if (row >= m_arrivals.size() || m_arrivals[row] == PageControls::kUnknownArrival) {
            return QString();
        }
        return QString::fromStdString(FormatTimeOfDay(m_arrivals[row]));
    }
    return {};
}

void LogModel::Appended() {
    if (m_detached) {
        return;
    }
    const int now = static_cast<int>(m_entries.size());
    // A shorter vector means the entries were cleared or replaced, which row inserts cannot
    // describe, so the model resets.
    if (now < m_rows) {
        Reset();
        return;
    }
    if (now > m_rows) {
        // With m_rows at 10 and 13 entries now, rows 10 to 12 are announced as inserted.
        beginInsertRows(QModelIndex(), m_rows, now - 1);
        m_rows = now;
        endInsertRows();
    }
}

void LogModel::Reset() {
    if (m_detached) {
        return;
    }
    beginResetModel();
    m_rows = static_cast<int>(m_entries.size());
    endResetModel();
}

void LogModel::Detach() {
    beginResetModel();
    // The flag is set inside the reset, so views drop every row before data starts returning
    // nothing.
    m_detached = true;
    m_rows = 0;
    endResetModel();
}

LogLineDelegate::LogLineDelegate(const PageControls& controls, QObject* parent)
    : QStyledItemDelegate(parent), m_controls(controls) {}

bool LogLineDelegate::ShowsArrivalTimes() const {
    return m_controls.ArrivalTimesShown;
}

int LogLineDelegate::TimeColumnWidth(const QFontMetrics& metrics) const {
    // The column is as wide as a time "00:00:00.000" plus three spaces.
    return metrics.horizontalAdvance(QStringLiteral("00:00:00.000")) +
           metrics.horizontalAdvance(QLatin1Char(' ')) * 3;
}

void LogLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    if (!ShowsArrivalTimes()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const int width = TimeColumnWidth(option.fontMetrics);
    QStyleOptionViewItem text = option;
    initStyleOption(&text, index);
    // The selection spans the whole line; the time stands in its own column, greyed.
    const QWidget* widget = option.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    // The background and selection are drawn first with no text, across the whole line including
    // the time column.
    QStyleOptionViewItem background = text;
    background.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    painter->save();
    painter->setPen(
        option.palette.color(selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
    // The time starts 3 pixels in and stops at the column's width, leaving the spaces as a gap
    // before the text.
    const QRect timeRect(option.rect.left() + 3, option.rect.top(), width - 3,
                         option.rect.height());
    painter->drawText(timeRect, Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(LogModel::ArrivalTimeRole).toString());
    painter->restore();
    text.rect.setLeft(option.rect.left() + width);
    // The brush and the focus flag are cleared, so the second draw paints only the text over the
    // background already drawn, without painting the background or a focus frame a second time.
    text.backgroundBrush = Qt::NoBrush;
    text.state &= ~QStyle::State_HasFocus;
    style->drawControl(QStyle::CE_ItemViewItem, &text, painter, widget);
}

QSize LogLineDelegate::sizeHint(const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (ShowsArrivalTimes()) {
        // The hint is widened by the same column width so that a view sizing to contents does not
        // clip the text.
        size.rwidth() += TimeColumnWidth(option.fontMetrics);
    }
    return size;
}
