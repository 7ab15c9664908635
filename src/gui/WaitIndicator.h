#pragma once

#include "platform/WaitHook.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

class QDialog;
class QLabel;
class QPushButton;
class QWidget;

// The front end's wait hook. While the core waits on a unit the window keeps repainting;
// once one wait (or one operation over several units) has lasted kShowAfterMs, a small
// application-modal indicator names the unit and the wait, with "Stop waiting" and, during
// an operation over several units, "Stop after this unit". Its modality keeps the operator's
// input from the windows behind it, as a modal progress dialog does; before it shows, the
// input waits in the queue.
class WaitIndicator : public WaitHook {
public:
    static constexpr int kShowAfterMs = 250;
    // The property that marks the indicator's dialog, so that message boxes take its owner.
    static constexpr const char* kMarker = "lumatrelWaitIndicator";

    explicit WaitIndicator(QWidget* owner = nullptr) : m_owner(owner) {}
    WaitIndicator(const WaitIndicator&) = delete;
    WaitIndicator& operator=(const WaitIndicator&) = delete;
    ~WaitIndicator() override;
    // The window the indicator stands over when no other modal window is up.
    void SetOwner(QWidget* owner) { m_owner = owner; }

    bool Waiting(const WaitProgress& progress) override;
    void WaitEnded() override;
    void Stage(const std::string& text) override;
    void StageEnded() override;
    bool StopRequested() override;

    // The indicator while it is shown, and its parts; null while it is not.
    QDialog* Dialog() const { return m_dialog; }
    QLabel* WaitLine() const { return m_waitLine; }
    QLabel* StageLine() const { return m_stageLine; }
    QPushButton* StopWaitingButton() const { return m_stopWaiting; }
    QPushButton* StopAfterUnitButton() const { return m_stopAfter; }

    // "Waiting for RKM5 30001 (TCP 127.0.0.11): reply to TE, 1.4 s of 3.0 s".
    static QString WaitText(const WaitProgress& progress);

private:
    // Shows the indicator when it is due, brings its lines up to date and lets the event
    // loop run once.
    void Pump();
    void Show();
    void Hide();
    void Update();
    void FitText();

    QPointer<QWidget> m_owner;
    QPointer<QDialog> m_dialog;
    QLabel* m_waitLine = nullptr;
    QLabel* m_stageLine = nullptr;
    QPushButton* m_stopWaiting = nullptr;
    QPushButton* m_stopAfter = nullptr;
    bool m_cursorSet = false;

    bool m_waiting = false;
    QElapsedTimer m_waitClock;
    QString m_waitText;
    bool m_stopWaitRequested = false;

    bool m_staged = false;
    QElapsedTimer m_stageClock;
    QString m_stageText;
    bool m_stopAfterRequested = false;
};
