/*
 * Draws the tab strip itself: each tab has a fixed height, a unit image at its left and its text
 * on a colour that the system object picks for each tab. tabSizeHint sizes a tab to its widest
 * text line in bold. paintEvent asks CTabDlg::TabItemDrawing for each tab's colour and weight, and
 * reads the image index from the system's TabCtrl.Items.
 */
#include "gui/UnitTabBar.h"

#include "gui/Icons.h"
#include "system/CTabDlg.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionTab>
#include <QStylePainter>

namespace {

constexpr int kTabHeight = 35;
constexpr int kImageSize = 30;

} // namespace

// Tabs keep their own widths rather than stretching over the bar, and text is never elided: a
// strip wider than the bar scrolls with its buttons.
UnitTabBar::UnitTabBar(CTabDlg& system, QWidget* parent) : QTabBar(parent), m_system(system) {
    setExpanding(false);
    setDrawBase(true);
    setUsesScrollButtons(true);
    setElideMode(Qt::ElideNone);
}

// Measured in bold, so a tab does not grow when its text turns bold.
QSize UnitTabBar::tabSizeHint(int index) const {
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    const QFontMetrics metrics(bold);
    int width = 0;
    for (const QString& line : tabText(index).split(QLatin1Char('\n'))) {
        width = std::max(width, metrics.horizontalAdvance(line));
    }
    // The widest line plus the image and 24 px of margin; a widest line of 100 px gives a tab of
    // 154 by 35.
    return {width + kImageSize + 24, kTabHeight};
}

void UnitTabBar::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    for (int i = 0; i < count(); ++i) {
        QStyleOptionTab option;
        initStyleOption(&option, i);
        const QRect rect = tabRect(i);
        const bool selected = i == currentIndex();
        painter.fillRect(rect, palette().button());
        const CTabDlg::TabItemLook look = m_system.TabItemDrawing(i, selected);
        const QColor fill(look.Red, look.Green, look.Blue);
        // Centred vertically, 2 px from the left edge: in a 35 px tab the image's top is (35 - 30)
        // / 2 = 2 px down.
        const QRect image(rect.left() + 2, rect.top() + (rect.height() - kImageSize) / 2,
                          kImageSize, kImageSize);
        // The coloured text area starts 4 px past the image's width and leaves a 1 px border on
        // the other sides.
        const QRect text = rect.adjusted(kImageSize + 4, 1, -1, -1);
        painter.fillRect(text, fill);
        // A tab with no entry in Items falls back to image 0.
        const int item = i < static_cast<int>(m_system.TabCtrl.Items.size())
                             ? m_system.TabCtrl.Items[static_cast<std::size_t>(i)].Image
                             : 0;
        painter.drawPixmap(image, TabPixmap(item, kImageSize, devicePixelRatioF()));
        QFont font = painter.font();
        font.setWeight(look.Bold ? QFont::Bold : QFont::Normal);
        painter.setFont(font);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(text, Qt::AlignCenter, tabText(i));
        // The selected tab is framed in the highlight colour, the others in the mid tone.
        painter.setPen(selected ? palette().color(QPalette::Highlight)
                                : palette().color(QPalette::Mid));
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
        // With the keyboard focus on the strip, the selected tab shows it: the arrow keys
        // move from there.
        if (selected && hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = text.adjusted(2, 2, -2, -2);
            focus.backgroundColor = fill;
            painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
            painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(focus.rect);
        }
    }
}
