/*
 * Shows one table row per unit of the system, built by BuildOverview from CTabDlg and the alarm
 * limits, with four limit boxes below the table. OverviewModel holds the rows, their cell texts
 * and a prebuilt QStaticText for each cell. OverviewDelegate paints from those layouts, colouring
 * each cell by its row's state and by whether the cell broke a limit. Refresh builds new rows and
 * hands them to SetRows, which signals only the rows whose content changed, and ScheduleRefresh
 * merges requests into one refresh from the event loop. The limits are read from and written to
 * the profile file. Double-clicking a row passes it to SelectOverviewRow and, when that succeeds,
 * raises the parent window.
 */
#include "gui/OverviewWindow.h"

#include "gui/Icons.h"
#include "platform/UtcClock.h"
#include "system/CTabDlg.h"
#include "unit/CLumatrelDlg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

QIcon MakeStateIcon(OverviewState state) {
    QStyle* style = QApplication::style();
    switch (state) {
    case OverviewState::Lost:
    case OverviewState::Error:
        return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case OverviewState::OutOfLimits:
    case OverviewState::Silent:
        return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case OverviewState::Ok:
        return TabIcon(1);
    case OverviewState::NotConnected:
        break;
    }
    return TabIcon(0);
}

// Made once: a style builds its icons anew on every call.
const QIcon& StateIcon(OverviewState state) {
    // The array is indexed by the state's numeric value, so its order has to follow the enum's
    // declared order.
    static const std::array<QIcon, 6> icons = {
        MakeStateIcon(OverviewState::Lost),        MakeStateIcon(OverviewState::Error),
        MakeStateIcon(OverviewState::OutOfLimits), MakeStateIcon(OverviewState::Silent),
        MakeStateIcon(OverviewState::Ok),          MakeStateIcon(OverviewState::NotConnected)};
    return icons[static_cast<std::size_t>(state)];
}

QColor StateColour(OverviewState state) {
    switch (state) {
    case OverviewState::Lost:
    case OverviewState::Error:
        return QColor(255, 205, 205);
    case OverviewState::OutOfLimits:
        return QColor(255, 226, 170);
    case OverviewState::Silent:
        return QColor(255, 244, 190);
    case OverviewState::Ok:
        return QColor(222, 245, 222);
    case OverviewState::NotConnected:
        break;
    }
    return QColor(236, 236, 236);
}

// A limit box's text as a number read without the locale; empty is no limit, anything else
// that is no number is refused.
bool ReadLimit(const QString& text, std::optional<double>& value) {
    // Surrounding spaces are dropped: " 12.5 " reads as 12.5.
    const std::string trimmed = text.trimmed().toStdString();
    if (trimmed.empty()) {
        value.reset();
        return true;
    }
    double number = 0;
    // from_chars ignores the locale, so "12,5" is refused even where a comma is the decimal
    // separator. "12.5x" fails the end check, "inf" parses but fails isfinite, and "1e999" returns
    // an out-of-range error.
    const auto [end, error] =
        std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), number);
    if (error != std::errc() || end != trimmed.data() + trimmed.size() || !std::isfinite(number)) {
        return false;
    }
    value = number;
    return true;
}

QString LimitText(const std::optional<double>& value) {
    // The 'g' format with 10 significant digits shows 25.5 as "25.5" and 1200 as "1200". An unset
    // limit gives an empty box, which shows the "none" placeholder.
    return value ? QString::number(*value, 'g', 10) : QString();
}

} // namespace

QVariant OverviewCellLook(OverviewState state, bool stateColumn, bool outOfLimits, int role) {
    switch (role) {
    case Qt::DecorationRole:
        // Only the state column carries the icon.
        return stateColumn ? QVariant(StateIcon(state)) : QVariant();
    case Qt::BackgroundRole:
        // A cell that broke a limit is orange whatever its row's state colour.
        return outOfLimits ? QColor(255, 180, 110) : StateColour(state);
    case Qt::ForegroundRole:
        // The text is black because every background here is a light colour, whatever the palette.
        return QColor(Qt::black);
    case Qt::TextAlignmentRole:
        return static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

int OverviewModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int OverviewModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kOverviewColumns;
}

QVariant OverviewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size())) {
        return {};
    }
    const OverviewRow& row = m_rows[static_cast<std::size_t>(index.row())];
    const auto column = static_cast<OverviewColumn>(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // The texts are built once in SetRows, so painting and tooltips do not convert strings on
        // every call. The tooltip shows the whole text of a cell that is cut off.
        return m_texts[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(column)];
    default:
        return OverviewCellLook(row.State, column == OverviewColumn::State,
                                row.CellOutOfLimits(column), role);
    }
}

QVariant OverviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) {
        return {};
    }
    if (orientation == Qt::Vertical) {
        // Row numbers start at 1.
        return section + 1;
    }
    if (section < 0 || section >= kOverviewColumns) {
        return {};
    }
    return m_headers[static_cast<std::size_t>(section)];
}

void OverviewModel::SetRows(std::vector<OverviewRow>& rows) {
    // With the same row count, rows are updated in place and dataChanged is sent for each changed
    // row. A different count resets the whole model.
    const bool reset = rows.size() != m_rows.size();
    if (reset) {
        beginResetModel();
    }
    // After the swap, rows holds the previous rows. They are compared below, and the caller gets
    // that vector back to fill next time.
    m_rows.swap(rows);
    m_texts.resize(m_rows.size());
    m_layouts.resize(m_rows.size());
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        // Only a row whose cells changed is drawn again.
        bool same = !reset && m_rows[r].State == rows[r].State;
        for (int c = 0; c < kOverviewColumns; ++c) {
            const auto column = static_cast<OverviewColumn>(c);
            const QString text = Q(m_rows[r].Cell(column));
            QString& shown = m_texts[r][static_cast<std::size_t>(c)];
            same = same && shown == text &&
                   m_rows[r].CellOutOfLimits(column) == rows[r].CellOutOfLimits(column);
            // A layout is rebuilt only when its text changed, so an unchanged cell keeps its
            // laid-out QStaticText.
            if (reset || shown != text) {
                shown = text;
                QStaticText& layout = m_layouts[r][static_cast<std::size_t>(c)];
                layout.setTextFormat(Qt::PlainText);
                // Line breaks in a cell are given as QChar::LineSeparator, so the plain-text
                // layout breaks the line there.
                layout.setText(QString(text).replace(QLatin1Char('\n'), QChar::LineSeparator));
            }
        }
        // After a reset the views reload every row, so no per-row signal is needed.
        if (!same && !reset) {
            const int row = static_cast<int>(r);
            emit dataChanged(index(row, 0), index(row, kOverviewColumns - 1));
        }
    }
    if (reset) {
        endResetModel();
    }
    for (int c = 0; c < kOverviewColumns; ++c) {
        // A header can depend on the rows, since OverviewColumnHeader receives them. Only a
        // changed header is signalled, and the window widens that column in response.
        const QString header =
            QString::fromStdString(OverviewColumnHeader(static_cast<OverviewColumn>(c), m_rows));
        if (header != m_headers[static_cast<std::size_t>(c)]) {
            m_headers[static_cast<std::size_t>(c)] = header;
            emit headerDataChanged(Qt::Horizontal, c, c);
        }
    }
}

OverviewDelegate::OverviewDelegate(const OverviewModel& model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model) {}

const QStaticText* OverviewDelegate::Layout(const QModelIndex& index) const {
    const auto row = static_cast<std::size_t>(index.row());
    const auto column = static_cast<std::size_t>(index.column());
    // An invalid index has row -1, which converts to a huge size_t and fails the bound as well.
    if (!index.isValid() || row >= m_model.m_layouts.size() || column >= kOverviewColumns) {
        return nullptr;
    }
    return &m_model.m_layouts[row][column];
}

void OverviewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const QStaticText* text = Layout(index);
    if (text == nullptr) {
        return;
    }
    QColor background = index.data(Qt::BackgroundRole).value<QColor>();
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    if (selected) {
        // A selected cell is shown by darkening its own state colour instead of using the style's
        // highlight, so the state stays visible.
        background = background.darker(118);
    }
    painter->fillRect(option.rect, background);
    int x = option.rect.left() + 4;
    if (index.column() == static_cast<int>(OverviewColumn::State)) {
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        // The 16-pixel icon is centred vertically, and the text starts 20 pixels to its right.
        icon.paint(painter, QRect(x, option.rect.center().y() - 8, 16, 16));
        x += 20;
    }
    painter->setPen(Qt::black);
    painter->setFont(option.font);
    const int y =
        option.rect.top() + (option.rect.height() - static_cast<int>(text->size().height())) / 2;
    painter->save();
    // The clip keeps a long text inside its cell, and save and restore drop the clip again.
    painter->setClipRect(option.rect);
    painter->drawStaticText(x, y, *text);
    painter->restore();
    if (selected) {
        painter->setPen(QPen(background.darker(150), 1));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    }
}

QSize OverviewDelegate::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const QStaticText* text = Layout(index);
    if (text == nullptr) {
        return QStyledItemDelegate::sizeHint(option, index);
    }
    const QSizeF size = text->size();
    const int icon = index.column() == static_cast<int>(OverviewColumn::State) ? 20 : 0;
    // Text 83.2 pixels wide in the state column gives a width of 84 + 20 + 10 = 114.
    return QSize(static_cast<int>(std::ceil(size.width())) + icon + 10,
                 static_cast<int>(std::ceil(size.height())) + 8);
}

OverviewWindow::OverviewWindow(CTabDlg& system, QWidget* parent)
    : QWidget(parent, Qt::Window), m_system(system), m_profilePath(system.ProfileFilePath()) {
    setWindowTitle(QStringLiteral("Lumatrel - Overview"));
    setWindowIcon(ProgramIcon());
    resize(1150, 460);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);

    m_table = new QTableView(this);
    m_table->setModel(&m_model);
    m_table->setItemDelegate(new OverviewDelegate(m_model, m_table));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->setAlternatingRowColors(false);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height of two text lines plus 10 pixels.
    m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() * 2 + 10);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_table->horizontalHeader()->setStretchLastSection(false);
    layout->addWidget(m_table, 1);

    auto* limits = new QHBoxLayout;
    // The order of these labels matches the order of the limit ends in ShowLimits and ApplyLimits:
    // temperature low and high, then input voltage low and high.
    const char* const labels[] = {"Temperature °C from", "to", "Input voltage mV from", "to"};
    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(QString::fromUtf8(labels[i]), this);
        auto* box = new QLineEdit(this);
        box->setMaximumWidth(80);
        box->setPlaceholderText(QStringLiteral("none"));
        limits->addWidget(label);
        limits->addWidget(box);
        m_limitBoxes[static_cast<std::size_t>(i)] = box;
        // Enter in any one box applies all four boxes.
        connect(box, &QLineEdit::returnPressed, this, [this] { ApplyLimits(); });
    }
    m_applyLimits = new QPushButton(QStringLiteral("Apply limits"), this);
    m_applyLimits->setAutoDefault(false);
    limits->addWidget(m_applyLimits);
    m_limitsMessage = new QLabel(this);
    m_limitsMessage->setTextFormat(Qt::PlainText);
    limits->addWidget(m_limitsMessage, 1);
    layout->addLayout(limits);

    connect(m_applyLimits, &QPushButton::clicked, this, [this] { ApplyLimits(); });
    connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        const auto& rows = m_model.Rows();
        if (!index.isValid() || index.row() >= static_cast<int>(rows.size())) {
            return;
        }
        const OverviewRow row = rows[static_cast<std::size_t>(index.row())];
        if (SelectOverviewRow(m_system, row) && parentWidget() != nullptr) {
            parentWidget()->raise();
            parentWidget()->activateWindow();
        }
    });

    // The limits are loaded before the first Refresh, so the first rows are already judged against
    // them.
    m_limits = ReadOverviewLimits(m_profilePath);
    ShowLimits();
    Refresh();
    // Every column first fits the first rows; the rules for the unit and error columns are set on
    // top of that.
    m_table->resizeColumnsToContents();
    // The unit's name always fits: it grows with the tab title a connect brings.
    m_table->horizontalHeader()->setSectionResizeMode(static_cast<int>(OverviewColumn::Unit),
                                                      QHeaderView::ResizeToContents);
    // A long error text gives way to the readings; the whole text is in the tooltip.
    const int error = static_cast<int>(OverviewColumn::Error);
    // The error column is capped at 160 pixels but may be narrower.
    m_table->setColumnWidth(error, std::min(m_table->columnWidth(error), 160));
    // A channel's header names its modules anew: its column fits the new name.
    connect(&m_model, &QAbstractItemModel::headerDataChanged, this,
            [this](Qt::Orientation orientation, int first, int last) {
                if (orientation != Qt::Horizontal) {
                    return;
                }
                for (int section = first; section <= last; ++section) {
                    if (section != static_cast<int>(OverviewColumn::Unit)) {
                        const int before = m_table->columnWidth(section);
                        m_table->resizeColumnToContents(section);
                        // A column only grows here: when the new header is shorter, the earlier
                        // width stays.
                        m_table->setColumnWidth(section,
                                                std::max(before, m_table->columnWidth(section)));
                    }
                }
            });
}

void OverviewWindow::ShowLimits() {
    const std::array<const std::optional<double>*, 4> ends = {
        &m_limits.TemperatureLow, &m_limits.TemperatureHigh, &m_limits.InputVoltageLow,
        &m_limits.InputVoltageHigh};
    for (std::size_t i = 0; i < ends.size(); ++i) {
        m_limitBoxes[i]->setText(LimitText(*ends[i]));
    }
}

void OverviewWindow::ApplyLimits() {
    // The boxes are read into a fresh struct, so a box that is not a number leaves the previous
    // limits in force.
    OverviewLimits limits;
    std::array<std::optional<double>*, 4> ends = {&limits.TemperatureLow, &limits.TemperatureHigh,
                                                  &limits.InputVoltageLow,
                                                  &limits.InputVoltageHigh};
    for (std::size_t i = 0; i < ends.size(); ++i) {
        if (!ReadLimit(m_limitBoxes[i]->text(), *ends[i])) {
            m_limitsMessage->setText(QStringLiteral("Not a number: ") + m_limitBoxes[i]->text());
            m_limitBoxes[i]->setFocus();
            return;
        }
    }
    // The new limits take effect even when storing them fails; the message says so.
    m_limits = limits;
    std::string error;
    if (!WriteOverviewLimits(m_profilePath, m_limits, &error)) {
        m_limitsMessage->setText(QStringLiteral("Limits not stored: ") + Q(error));
    } else {
        m_limitsMessage->clear();
    }
    Refresh();
}

void OverviewWindow::Refresh() {
    // The flag is cleared first, so a request made during this refresh schedules another one.
    m_scheduled = false;
    std::int64_t now = SystemUtcMilliseconds();
    // Times are taken from the first unit page's history clock, so the rows are judged by the same
    // clock as that history. Without any page, the system's UTC time is used.
    for (const CLumatrelDlg* page : m_system.Units) {
        if (page != nullptr) {
            now = page->History->ClockNow();
            break;
        }
    }
    // m_rows holds the previous rows' vector, which SetRows's swap gave back, and BuildOverview
    // fills it again.
    BuildOverview(m_system, m_limits, now, m_rows);
    m_model.SetRows(m_rows);
}

void OverviewWindow::ScheduleRefresh() {
    if (m_scheduled) {
        return;
    }
    m_scheduled = true;
    // Any number of requests in one pass of the event loop lead to a single Refresh.
    QTimer::singleShot(0, this, [this] { Refresh(); });
}
