/*
 * Implements the wait hook with a dialog that appears only once a wait or a stage has run for
 * kShowAfterMs. Waiting and Stage start their own clocks on the first call of a run, and each
 * calls Pump, which shows the dialog when due, refreshes it and runs the event loop once.
 * WaitEnded and StageEnded clear their own half and hide the dialog only when the other half is
 * idle too. The buttons and Escape only set flags: Waiting returns false once after a stop-waiting
 * request, and StopRequested reports the stop-after flag until StageEnded clears it.
 */
#include "gui/WaitIndicator.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// One decimal place: 1400 ms gives "1.4".
QString Seconds(int milliseconds) {
    // Always with a '.': the figures are the program's, not the locale's.
    return QString::number(milliseconds / 1000.0, 'f', 1);
}

// Escape and the window's close button stop the wait rather than hide the indicator.
class IndicatorDialog : public QDialog {
public:
    using QDialog::QDialog;
    // Set by Show; while it is empty, Escape and the close button do nothing.
    std::function<void()> OnDismiss;

protected:
    // QDialog::reject is not called, so the dialog never closes itself: only Hide removes it.
    void reject() override {
        if (OnDismiss) {
            OnDismiss();
        }
    }
    void closeEvent(QCloseEvent* event) override {
        // Ignored so the window stays; the close becomes the same request as Escape.
        event->ignore();
        reject();
    }
};

} // namespace

WaitIndicator::~WaitIndicator() {
    // Removes the dialog and gives back the cursor override if the indicator is still up when it
    // goes.
    Hide();
}

QString WaitIndicator::WaitText(const WaitProgress& progress) {
    return QStringLiteral("Waiting for %1: %2, %3 s of %4 s")
        .arg(QString::fromStdString(progress.Who), QString::fromStdString(progress.What),
             Seconds(progress.ElapsedMs), Seconds(progress.LimitMs));
}

// The clock starts only on the first report of a wait, so later reports of the same wait keep
// measuring from its start; a stop left over from before is dropped there.
bool WaitIndicator::Waiting(const WaitProgress& progress) {
    if (!m_waiting) {
        m_waiting = true;
        m_stopWaitRequested = false;
        m_waitClock.start();
    }
    m_waitText = WaitText(progress);
    Pump();
    // The request is used up: the next report of the same wait returns true again unless the
    // operator asks again.
    if (m_stopWaitRequested) {
        m_stopWaitRequested = false;
        return false;
    }
    return true;
}

void WaitIndicator::WaitEnded() {
    m_waiting = false;
    m_stopWaitRequested = false;
    m_waitText.clear();
    // A running stage keeps the dialog up, which then loses only its wait line.
    if (!m_staged) {
        Hide();
    } else {
        Update();
    }
}

void WaitIndicator::Stage(const std::string& text) {
    if (!m_staged) {
        m_staged = true;
        // The stop-after request is reset only when a new run of stages begins, so it holds across
        // every Stage call of that run.
        m_stopAfterRequested = false;
        m_stageClock.start();
    }
    m_stageText = QString::fromStdString(text);
    Pump();
}

void WaitIndicator::StageEnded() {
    m_staged = false;
    m_stopAfterRequested = false;
    m_stageText.clear();
    if (!m_waiting) {
        Hide();
    } else {
        Update();
    }
}

// The event loop runs only during a stage, so a button press can arrive; outside one no events are
// processed.
bool WaitIndicator::StopRequested() {
    if (m_staged) {
        Pump();
    }
    return m_stopAfterRequested;
}

void WaitIndicator::Pump() {
    // Due when either run has lasted 250 ms: a wait begun 300 ms ago shows the dialog even if a
    // stage began only 10 ms ago.
    const bool due = (m_waiting && m_waitClock.elapsed() >= kShowAfterMs) ||
                     (m_staged && m_stageClock.elapsed() >= kShowAfterMs);
    if (due && m_dialog == nullptr) {
        Show();
    }
    if (m_dialog != nullptr) {
        Update();
    }
    // The window repaints and the timers run; until the indicator blocks the windows behind
    // it, what the operator does there waits in the queue.
    QCoreApplication::processEvents(m_dialog != nullptr ? QEventLoop::AllEvents
                                                        : QEventLoop::ExcludeUserInputEvents);
}

void WaitIndicator::Show() {
    // Over the modal window in front (a setup dialog), else over the main window.
    QWidget* parent = QApplication::activeModalWidget();
    if (parent == nullptr) {
        // m_owner is a QPointer, so an owner already destroyed falls back to the active window.
        parent = m_owner != nullptr ? m_owner.data() : QApplication::activeWindow();
    }
    auto* dialog = new IndicatorDialog(parent);
    // A stop counts only while a wait runs; otherwise the flag stays false.
    dialog->OnDismiss = [this] { m_stopWaitRequested = m_waiting; };
    dialog->setProperty(kMarker, true);
    dialog->setObjectName(QStringLiteral("waitIndicator"));
    dialog->setWindowTitle(QStringLiteral("Lumatrel"));
    dialog->setWindowModality(Qt::ApplicationModal);
    // A title bar without the system's buttons, where the window manager honours these hints.
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* layout = new QVBoxLayout(dialog);
    m_waitLine = new QLabel(dialog);
    m_stageLine = new QLabel(dialog);
    for (QLabel* line : {m_waitLine, m_stageLine}) {
        // Plain text, so unit names and command text are shown as they are, never read as rich
        // text.
        line->setTextFormat(Qt::PlainText);
        line->setMinimumWidth(420);
        layout->addWidget(line);
    }
    auto* buttons = new QHBoxLayout;
    m_stopWaiting = new QPushButton(QStringLiteral("Stop waiting"), dialog);
    m_stopAfter = new QPushButton(QStringLiteral("Stop after this unit"), dialog);
    // Neither button is auto-default, so Enter in the dialog presses neither.
    m_stopWaiting->setAutoDefault(false);
    m_stopAfter->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(m_stopAfter);
    buttons->addWidget(m_stopWaiting);
    layout->addLayout(buttons);
    QObject::connect(m_stopWaiting, &QPushButton::clicked, dialog,
                     [this] { m_stopWaitRequested = m_waiting; });
    QObject::connect(m_stopAfter, &QPushButton::clicked, dialog, [this] {
        m_stopAfterRequested = m_staged;
        // Update disables the button once it is pressed, so a second press changes nothing.
        Update();
    });
    m_dialog = dialog;
    Update();
    // The busy cursor of the operation would stand over the indicator's buttons too.
    QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    // Remembered so that Hide restores only the one override this indicator set.
    m_cursorSet = true;
    dialog->show();
}

void WaitIndicator::Hide() {
    if (m_cursorSet) {
        m_cursorSet = false;
        QApplication::restoreOverrideCursor();
    }
    // Deleting the dialog deletes its labels and buttons with it, so their pointers are cleared as
    // well.
    delete m_dialog.data();
    m_dialog = nullptr;
    m_waitLine = nullptr;
    m_stageLine = nullptr;
    m_stopWaiting = nullptr;
    m_stopAfter = nullptr;
}

void WaitIndicator::Update() {
    if (m_dialog == nullptr) {
        return;
    }
    // Each line and button shows only for the half that is running; the stop-after button stays
    // visible but disabled after its press.
    m_waitLine->setText(m_waiting ? m_waitText : QString());
    m_waitLine->setVisible(m_waiting);
    m_stopWaiting->setEnabled(m_waiting);
    m_stageLine->setText(m_stageText);
    m_stageLine->setVisible(m_staged);
    m_stopAfter->setVisible(m_staged);
    m_stopAfter->setEnabled(!m_stopAfterRequested);
    FitText();
}

void WaitIndicator::FitText() {
    // A window once shown keeps its size: it widens by hand for a longer text, and past the
    // screen's width its lines wrap instead.
    const QScreen* screen = m_dialog->screen();
    // Without a screen the width limit is 1000 px.
    const int widest = screen != nullptr ? screen->availableGeometry().width() - 40 : 1000;
    m_waitLine->setWordWrap(false);
    m_stageLine->setWordWrap(false);
    // Activated so that sizeHint reflects the new text and wrapping.
    m_dialog->layout()->activate();
    int wanted = m_dialog->sizeHint().width();
    if (wanted > widest) {
        m_waitLine->setWordWrap(true);
        m_stageLine->setWordWrap(true);
        m_dialog->layout()->activate();
        wanted = widest;
    }
    // Never shrinks: a 500 px dialog whose text wants 450 stays at 500; one wanting 1300 on a 1280
    // px screen gets 1240 and wraps.
    const int width = std::max(m_dialog->width(), wanted);
    const int height = std::max(m_dialog->height(), m_dialog->layout()->totalHeightForWidth(width));
    if (width != m_dialog->width() || height != m_dialog->height()) {
        m_dialog->resize(width, height);
    }
}
