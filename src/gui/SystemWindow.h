#pragma once

#include "system/SystemView.h"

#include <QDialog>
#include <QEvent>
#include <QPointer>

#include <map>
#include <memory>
#include <vector>

class CTabDlg;
class CLumatrelDlg;
class DesktopPublisher;
class ElidedLabel;
class OverviewWindow;
class PlantOverviewWindow;
class TrendsWindow;
class QFrame;
class QKeyEvent;
class QMenuBar;
class QPushButton;
class QToolBar;
class UnitPageWidget;
class UnitTabBar;

// The program's main window: menus, toolbar, the unit tabs with the selected unit's page,
// the status line, "Exit" and "Cancel". It draws the system window's state and forwards
// what the operator does.
//
// The unit pages are children of the window itself, placed over the page area below the tab
// strip whenever a tab is selected or the area changes, so that F7 can put a page elsewhere.
class SystemWindow : public QDialog, public SystemView {
    Q_OBJECT
public:
    explicit SystemWindow(CTabDlg& system, QWidget* parent = nullptr);
    ~SystemWindow() override;

    // SystemView
    void TabsChanged() override;
    void Refresh() override;
    void PageReleased(CLumatrelDlg& page) override;
    void PlacePageAtTabStrip(CLumatrelDlg& page) override;
    void ShowAbout() override;
    void EndModal(int result, bool exitProcess) override;
    void ReadingsRecorded(const ReadingHistory& history) override;
    void ShowTrends(CLumatrelDlg& page) override;
    void ShowOverview() override;
    void ShowPublishDialog() override;
    void ShowPlantOverview() override;

    UnitTabBar* TabBar() const { return m_tabBar; }
    QToolBar* Toolbar() const { return m_toolbar; }
    QMenuBar* Menus() const { return m_menuBar; }
    ElidedLabel* StatusLine() const { return m_status; }
    QPushButton* ExitButton() const { return m_exit; }
    QPushButton* CancelButton() const { return m_cancel; }
    // Where the selected page is placed, in the window's coordinates.
    QRect PageArea() const;
    // The widget of a page, made when the page is first shown.
    UnitPageWidget* WidgetFor(CLumatrelDlg& page);
    UnitPageWidget* ShownPageWidget() const { return m_shown; }

    bool ExitRequested() const { return m_exitProcess; }
    // The trends windows opened so far that are still there, and the overview once opened.
    std::vector<TrendsWindow*> TrendsWindows() const;
    OverviewWindow* Overview() const;
    // What publishes the units to a broker, as the profile or the publishing dialog says.
    DesktopPublisher& Publisher() const { return *m_publisher; }
    PlantOverviewWindow* PlantOverview() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildMenus();
    void BuildToolbar();
    void SyncTabs();
    void ShowPage(UnitPageWidget* widget);
    UnitPageWidget* PageWidgetOf(QObject* object) const;
    // F10 or Alt alone open the menus at hand, the page's when the focus is in a page;
    // Ctrl+Tab and Ctrl+PgDn select the next unit tab, with Shift or PgUp the one before.
    // True when the key was one of them.
    bool NavigationKey(QWidget* focus, const QKeyEvent& key);
    QMenuBar* MenusFor(QWidget* focus) const;
    void OpenMenus(QWidget* focus);
    void StepTab(int step);

    CTabDlg& m_system;
    QMenuBar* m_menuBar = nullptr;
    QToolBar* m_toolbar = nullptr;
    UnitTabBar* m_tabBar = nullptr;
    QFrame* m_pageArea = nullptr;
    ElidedLabel* m_status = nullptr;
    QPushButton* m_exit = nullptr;
    QPushButton* m_cancel = nullptr;
    std::map<CLumatrelDlg*, UnitPageWidget*> m_widgets;
    UnitPageWidget* m_shown = nullptr;
    std::vector<QPointer<TrendsWindow>> m_trends;
    QPointer<OverviewWindow> m_overview;
    std::unique_ptr<DesktopPublisher> m_publisher;
    QPointer<PlantOverviewWindow> m_plantOverview;
    struct KeySeen {
        const void* Event = nullptr;
        QEvent::Type Type = QEvent::None;
        quint64 Time = 0;
        int Key = 0;
        bool operator==(const KeySeen&) const = default;
    };
    KeySeen m_lastKey;
    bool m_syncingTabs = false;
    bool m_ending = false;
    bool m_exitProcess = false;
    bool m_shownOnce = false;
    bool m_altAlone = false; // Alt is down and no other key came since
};
