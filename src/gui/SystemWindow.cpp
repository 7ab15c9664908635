#include "gui/SystemWindow.h"

#include "gui/AboutDialog.h"
#include "gui/CoreOperation.h"
#include "gui/ElidedLabel.h"
#include "gui/Icons.h"
#include "gui/KeyMap.h"
#include "gui/MenuBarBuilder.h"
#include "gui/OverviewWindow.h"
#include "gui/PlantOverviewWindow.h"
#include "gui/PublishDialog.h"
#include "gui/TrendsWindow.h"
#include "gui/UnitPageWidget.h"
#include "gui/UnitTabBar.h"
#include "platform/PublishProfile.h"
#include "system/CTabDlg.h"
#include "system/UnitTrends.h"
#include "telemetry/DesktopPublisher.h"
#include "unit/CLumatrelDlg.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

SystemWindow::SystemWindow(CTabDlg& system, QWidget* parent) : QDialog(parent), m_system(system) {
    setWindowTitle(QString::fromUtf8(CTabDlg::Caption));
    setWindowIcon(ProgramIcon());
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    setMinimumSize(450, 300);
    resize(1180, 900);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 4);
    m_menuBar = new QMenuBar(this);
    layout->setMenuBar(m_menuBar);
    m_toolbar = new QToolBar(this);
    m_toolbar->setIconSize(QSize(32, 32));
    layout->addWidget(m_toolbar);

    m_tabBar = new UnitTabBar(m_system, this);
    layout->addWidget(m_tabBar);
    m_pageArea = new QFrame(this);
    m_pageArea->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(m_pageArea, 1);

    auto* bottom = new QHBoxLayout;
    // The status line shows as much of the summary as fits; the whole is in its tooltip.
    m_status = new ElidedLabel(this);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_exit = new QPushButton(QStringLiteral("Exit"), this);
    m_exit->setDefault(true);
    bottom->addWidget(m_status, 1);
    bottom->addWidget(m_cancel);
    bottom->addWidget(m_exit);
    layout->addLayout(bottom);

    BuildMenus();
    BuildToolbar();

    connect(m_tabBar, &QTabBar::currentChanged, this, [this](int index) {
        if (!m_syncingTabs) {
            m_system.TabCtrl.OnSelChange(index);
        }
    });
    connect(m_exit, &QPushButton::clicked, this,
            [this] { RunCoreCall([this] { m_system.OnExitButton(); }); });
    connect(m_cancel, &QPushButton::clicked, this,
            [this] { RunCoreCall([this] { m_system.OnCancelButton(); }); });

    // The broker's session reports from its own thread; the status line is redrawn on this one.
    m_publisher = std::make_unique<DesktopPublisher>(m_system, [this] {
        QMetaObject::invokeMethod(
            this, [this] { Refresh(); }, Qt::QueuedConnection);
    });
    m_publisher->Apply(ReadPublishProfile(m_system.ProfileFilePath()));
    auto* publishTicks = new QTimer(this);
    connect(publishTicks, &QTimer::timeout, this, [this] { m_publisher->Tick(); });
    publishTicks->start(DesktopPublisher::kTickMs);

    qApp->installEventFilter(this);
    m_system.SetView(this);
    SyncTabs();
    Refresh();
}

SystemWindow::~SystemWindow() {
    // Its session's last words come while this window is still whole.
    m_publisher.reset();
    qApp->removeEventFilter(this);
    m_system.SetView(nullptr);
}

void SystemWindow::BuildMenus() {
    BuildMenuBar<SystemCommand>(
        m_menuBar, this, [this] { return m_system.MenuBarState(); },
        [this](SystemCommand id) { m_system.OnMenuCommand(id); });
}

void SystemWindow::BuildToolbar() {
    m_toolbar->clear();
    for (int i = 0; i < static_cast<int>(kSystemToolbarButtons); ++i) {
        QAction* action = m_toolbar->addAction(QString());
        action->setToolTip(Q(m_system.ToolbarTooltip(i)));
        connect(action, &QAction::triggered, this,
                [this, i] { RunCoreCall([this, i] { m_system.OnToolbarButton(i); }); });
    }
}

UnitPageWidget* SystemWindow::WidgetFor(CLumatrelDlg& page) {
    auto it = m_widgets.find(&page);
    if (it == m_widgets.end()) {
        auto* widget = new UnitPageWidget(page, this);
        widget->hide();
        it = m_widgets.emplace(&page, widget).first;
    }
    return it->second;
}

QRect SystemWindow::PageArea() const {
    return m_pageArea->geometry().adjusted(1, 1, -1, -1);
}

void SystemWindow::ShowPage(UnitPageWidget* widget) {
    if (m_shown != nullptr && m_shown != widget) {
        m_shown->hide();
    }
    m_shown = widget;
    if (widget != nullptr) {
        widget->setGeometry(PageArea());
        widget->show();
        widget->raise();
    }
}

void SystemWindow::SyncTabs() {
    m_syncingTabs = true;
    const CibTabCtrl& strip = m_system.TabCtrl;
    while (m_tabBar->count() > strip.GetCount()) {
        m_tabBar->removeTab(m_tabBar->count() - 1);
    }
    for (int i = 0; i < strip.GetCount(); ++i) {
        const QString title = Q(strip.Items[static_cast<std::size_t>(i)].Title);
        if (i >= m_tabBar->count()) {
            m_tabBar->addTab(title);
        } else if (m_tabBar->tabText(i) != title) {
            m_tabBar->setTabText(i, title);
        }
    }
    m_tabBar->setCurrentIndex(strip.GetCurSel());
    m_tabBar->update();
    const int shown = strip.ShownPage;
    if (shown >= 0 && shown < strip.GetCount() &&
        strip.Pages[static_cast<std::size_t>(shown)] != nullptr) {
        UnitPageWidget* widget = WidgetFor(*strip.Pages[static_cast<std::size_t>(shown)]);
        // A page shown anew goes over the page area; the page already shown stays where it
        // is, F7 may have placed it.
        if (widget != m_shown) {
            ShowPage(widget);
        }
    } else {
        ShowPage(nullptr);
    }
    m_syncingTabs = false;
}

void SystemWindow::TabsChanged() {
    SyncTabs();
    if (m_overview != nullptr) {
        m_overview->ScheduleRefresh();
    }
}

void SystemWindow::ReadingsRecorded(const ReadingHistory& history) {
    for (const QPointer<TrendsWindow>& trends : m_trends) {
        if (trends != nullptr) {
            trends->ReadingsRecorded(history);
        }
    }
    if (m_overview != nullptr) {
        m_overview->ScheduleRefresh();
    }
}

void SystemWindow::ShowTrends(CLumatrelDlg& page) {
    TrendView view = TrendsOf(&m_system, page);
    std::erase_if(m_trends, [](const QPointer<TrendsWindow>& w) { return w == nullptr; });
    // A unit's or a module's window comes up again rather than twice.
    for (const QPointer<TrendsWindow>& trends : m_trends) {
        if (trends->windowTitle() == QString::fromStdString(view.Title)) {
            trends->SetTrends(std::move(view));
            trends->show();
            trends->raise();
            trends->activateWindow();
            return;
        }
    }
    TrendsWindow::Open(std::move(view), page.History, m_trends, this);
}

std::vector<TrendsWindow*> SystemWindow::TrendsWindows() const {
    return TrendsWindow::StillOpen(m_trends);
}

OverviewWindow* SystemWindow::Overview() const {
    return m_overview;
}

void SystemWindow::ShowOverview() {
    if (m_overview == nullptr) {
        m_overview = new OverviewWindow(m_system, this);
    }
    m_overview->Refresh();
    m_overview->show();
    m_overview->raise();
    m_overview->activateWindow();
}

void SystemWindow::ShowPublishDialog() {
    const std::string profilePath = m_system.ProfileFilePath();
    PublishDialog dialog(
        m_publisher->Profile(), m_publisher->Station(),
        [&profilePath](const PublishProfile& profile) {
            std::string error;
            return WritePublishProfile(profilePath, profile, &error)
                       ? std::string()
                       : "The settings could not be kept: " + error;
        },
        this);
    if (dialog.exec() == QDialog::Accepted) {
        m_publisher->Apply(dialog.Chosen());
        Refresh();
    }
}

PlantOverviewWindow* SystemWindow::PlantOverview() const {
    return m_plantOverview;
}

void SystemWindow::ShowPlantOverview() {
    if (m_plantOverview == nullptr) {
        const UnitServices& services = m_system.Services();
        PlantOverviewOptions options;
        options.ProfilePath = m_system.ProfileFilePath();
        // The broker the window's own publishing names, if any.
        const PublishProfile broker = ReadPublishProfile(options.ProfilePath);
        options.BrokerUrl = broker.BrokerUrl;
        options.Username = broker.Username;
        options.Password = broker.Password;
        options.CaFile = broker.CaFile;
        m_plantOverview = new PlantOverviewWindow(options, services.prompter, services.waits,
                                                  services.pause, this);
    }
    m_plantOverview->show();
    m_plantOverview->raise();
    m_plantOverview->activateWindow();
}

void SystemWindow::Refresh() {
    const auto& toolbar = m_system.Controls.Toolbar;
    const QList<QAction*> actions = m_toolbar->actions();
    for (int i = 0; i < actions.size() && i < static_cast<int>(toolbar.size()); ++i) {
        const int image = toolbar[static_cast<std::size_t>(i)].Image;
        if (actions[i]->property("image").toInt() != image) {
            actions[i]->setIcon(SystemToolbarIcon(image));
            actions[i]->setProperty("image", image);
        }
    }
    QString status = Q(m_system.ErrorSummary);
    if (!m_system.SavedNote.empty()) {
        status += QStringLiteral("   |   ") + Q(m_system.SavedNote);
    }
    for (const std::string& note :
         {m_system.ReconnectNote,
          m_publisher != nullptr ? m_publisher->StatusNote() : std::string()}) {
        if (!note.empty()) {
            status += (status.isEmpty() ? QString() : QStringLiteral("   |   ")) + Q(note);
        }
    }
    m_status->SetText(status);
    m_tabBar->update();
    if (m_overview != nullptr) {
        m_overview->ScheduleRefresh();
    }
}

void SystemWindow::PageReleased(CLumatrelDlg& page) {
    const auto it = m_widgets.find(&page);
    if (it != m_widgets.end()) {
        // The widget may be handling the key that released its page: it lets go of the page
        // now and goes when the event is over.
        it->second->Detach();
        it->second->hide();
        it->second->deleteLater();
        if (m_shown == it->second) {
            m_shown = nullptr;
        }
        m_widgets.erase(it);
    }
}

void SystemWindow::PlacePageAtTabStrip(CLumatrelDlg& page) {
    UnitPageWidget* widget = WidgetFor(page);
    if (widget != m_shown) {
        ShowPage(widget);
    }
    // 15 pixels right of and 25 below the strip's top left corner, each side 100 pixels
    // shorter than it is now: each press shrinks the page again.
    const QPoint corner = m_tabBar->geometry().topLeft() + QPoint(15, 25);
    const QSize size = (widget->size() - QSize(100, 100)).expandedTo(QSize(0, 0));
    widget->setGeometry(QRect(corner, size));
    widget->raise();
    widget->repaint();
}

void SystemWindow::ShowAbout() {
    AboutDialog about(this);
    const AwaitingPerson person;
    about.exec();
}

void SystemWindow::EndModal(int result, bool exitProcess) {
    m_ending = true;
    m_exitProcess = exitProcess;
    done(result == 1 ? QDialog::Accepted : QDialog::Rejected);
}

void SystemWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the window's first showing selects the start tab; the window system showing it
    // again, as when it is restored from the task bar, leaves the selection alone.
    if (event->spontaneous() || m_shownOnce) {
        return;
    }
    m_shownOnce = true;
    m_system.OnShowWindow();
    // As a dialog does, the window starts with the focus on its default button.
    m_exit->setFocus();
}

void SystemWindow::closeEvent(QCloseEvent* event) {
    if (m_ending) {
        event->accept();
        return;
    }
    // Closing by the title bar saves and switches off like "Exit", then ends like "Cancel";
    // while an operation is in progress the window stays.
    event->ignore();
    RunCoreCall([this] { m_system.OnClose(); });
}

void SystemWindow::reject() {
    if (m_ending) {
        QDialog::reject();
        return;
    }
    // Escape asks before it ends the run like "Cancel".
    RunCoreCall([this] { m_system.OnEscapeKey(); });
}

QMenuBar* SystemWindow::MenusFor(QWidget* focus) const {
    // In a page the page's own menus are the ones at hand.
    UnitPageWidget* page = PageWidgetOf(focus);
    if (page != nullptr && !page->Detached() && page->Menus()->isVisibleTo(this)) {
        return page->Menus();
    }
    return m_menuBar;
}

void SystemWindow::OpenMenus(QWidget* focus) {
    QMenuBar* bar = MenusFor(focus);
    const QList<QAction*> menus = bar->actions();
    if (!menus.isEmpty()) {
        bar->setActiveAction(menus.first());
    }
}

void SystemWindow::StepTab(int step) {
    const int count = m_tabBar->count();
    if (count > 1) {
        m_tabBar->setCurrentIndex((m_tabBar->currentIndex() + step + count) % count);
    }
}

bool SystemWindow::NavigationKey(QWidget* focus, const QKeyEvent& key) {
    const bool press = key.type() == QEvent::KeyPress;
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (key.key() == Qt::Key_Alt) {
        if (press) {
            m_altAlone = !key.isAutoRepeat();
        } else if (m_altAlone) {
            m_altAlone = false;
            OpenMenus(focus);
        }
        return true;
    }
    if (!press) {
        return false;
    }
    m_altAlone = false;
    if (key.key() == Qt::Key_F10 && modifiers == Qt::NoModifier) {
        OpenMenus(focus);
        return true;
    }
    if (modifiers == Qt::ControlModifier &&
        (key.key() == Qt::Key_Tab || key.key() == Qt::Key_PageDown)) {
        StepTab(1);
        return true;
    }
    if ((modifiers == (Qt::ControlModifier | Qt::ShiftModifier) &&
         (key.key() == Qt::Key_Backtab || key.key() == Qt::Key_Tab)) ||
        (modifiers == Qt::ControlModifier && key.key() == Qt::Key_PageUp)) {
        StepTab(-1);
        return true;
    }
    return false;
}

UnitPageWidget* SystemWindow::PageWidgetOf(QObject* object) const {
    for (QObject* o = object; o != nullptr; o = o->parent()) {
        if (auto* page = qobject_cast<UnitPageWidget*>(o)) {
            return page;
        }
        if (o == this) {
            break;
        }
    }
    return nullptr;
}

bool SystemWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pageArea && m_shown != nullptr &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        // The window was resized (the application's filter sees the page area's events too):
        // the selected page goes over the page area again.
        m_shown->setGeometry(PageArea());
        return QDialog::eventFilter(watched, event);
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // Alt alone is the window's to act on (NavigationKey), not each menu bar's.
        const auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget != nullptr && widget->window() == this) {
            if (key->key() == Qt::Key_Alt) {
                return true;
            }
            // A shortcut (Alt+I) may take the key before its press is delivered.
            m_altAlone = false;
        }
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) {
        return QDialog::eventFilter(watched, event);
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    QWidget* modal = QApplication::activeModalWidget();
    if (widget == nullptr || widget->window() != this || (modal != nullptr && modal != this)) {
        return QDialog::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (NavigationKey(widget, *key)) {
        return true;
    }
    if (key->isAutoRepeat()) {
        return QDialog::eventFilter(watched, event);
    }
    // Qt offers a key to the focus widget and then to its parents; it is acted on once, at
    // its first receiver.
    const KeySeen seen{key, event->type(), key->timestamp(), key->key()};
    if (seen == m_lastKey) {
        return QDialog::eventFilter(watched, event);
    }
    m_lastKey = seen;
    // In a field that takes text, the editing keys edit it and reach no operation.
    if (IsTextEditingKey(*key) && IsEditableTextField(widget)) {
        return QDialog::eventFilter(watched, event);
    }
    // Keys on a unit page go to that page when pressed; the system window's own keys act
    // when released.
    if (UnitPageWidget* page = PageWidgetOf(watched)) {
        if (event->type() == QEvent::KeyPress) {
            // During an operation the key goes nowhere.
            bool goOn = false;
            RunCoreCall([&] { goOn = page->Page().OnKeyDown(CoreKey(*key), CtrlHeld(*key)); });
            return !goOn;
        }
        return false;
    }
    if (event->type() == QEvent::KeyRelease) {
        RunCoreCall([&] { m_system.OnKeyUp(CoreKey(*key), CtrlHeld(*key)); });
    }
    return QDialog::eventFilter(watched, event);
}
