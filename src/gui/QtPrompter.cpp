/*
 * Shows the core's prompts with Qt: message boxes, yes/no questions, open and save file dialogs,
 * and documents opened through the desktop. Every box and dialog gets its owner from Owner, which
 * skips the busy indicator's window so that prompts stand over the window beneath it. File filters
 * arrive as '|'-separated pairs of description and pattern list, and NameFilters turns them into
 * Qt name filters. A save dialog refuses a chosen name that contains '*' or '?' and opens again
 * until a plain name is chosen or the person cancels.
 */
#include "gui/QtPrompter.h"

#include "gui/CoreOperation.h"
#include "gui/WaitIndicator.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

QWidget* QtPrompter::Owner() const {
    QWidget* active = QApplication::activeWindow();
    // A box that an operation shows while the busy indicator is up belongs to the window
    // the indicator stands over.
    if (active != nullptr && active->property(WaitIndicator::kMarker).toBool()) {
        // An indicator without a parent leaves active null, so the fallback owner is used.
        active = active->parentWidget();
    }
    return active != nullptr ? active : m_fallbackOwner;
}

void QtPrompter::ShowMessage(const std::string& text, MessageIcon icon) {
    // While TickUnderneath reports true, the message is not shown here. AfterOpenBoxes is given a
    // call back into ShowMessage, which checks the condition again when it runs.
    if (AwaitingPerson::TickUnderneath()) {
        AwaitingPerson::AfterOpenBoxes([this, text, icon] { ShowMessage(text, icon); });
        return;
    }
    ArrowCursor cursor;
    QMessageBox box(Owner());
    // Plain text, so a message containing '<' is shown as written rather than read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowTitle(QStringLiteral("Lumatrel"));
    box.setText(Q(text));
    box.setStandardButtons(QMessageBox::Ok);
    switch (icon) {
    case MessageIcon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case MessageIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MessageIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MessageIcon::None:
        break;
    }
    box.exec();
}

bool QtPrompter::AskYesNo(const std::string& text) {
    ArrowCursor cursor;
    QMessageBox box(Owner());
    box.setTextFormat(Qt::PlainText);
    box.setWindowTitle(QStringLiteral("Lumatrel"));
    box.setText(Q(text));
    box.setIcon(QMessageBox::Question);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // With No as the default, pressing Enter without choosing answers no; only the Yes button
    // returns true.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QStringList QtPrompter::NameFilters(const std::string& filter) {
    // Pairs of description and pattern list, separated by '|', as file dialogs of the
    // configuration and log operations give them.
    const QStringList parts = Q(filter).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    // For "Config (*.cfg)|*.cfg|All files (*.*)|*.*|", the trailing empty part is dropped, leaving
    // two pairs that become "Config (*.cfg)" and "All files (*)".
    QStringList filters;
    // The bound keeps i + 1 in range, so an odd last part without its pattern list is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
            // "*.*" means every file, also one without a dot in its name.
            if (pattern == QStringLiteral("*.*")) {
                pattern = QStringLiteral("*");
            }
        }
        const QString list = patterns.join(QLatin1Char(' '));
        // A description that names its patterns already, in brackets or as they stand,
        // shows them once.
        QString description = parts[i].trimmed();
        // A description equal to its pattern text, as in "*.txt|*.txt", is dropped, and the filter
        // is the pattern list alone, "*.txt".
        if (description == parts[i + 1].trimmed()) {
            description.clear();
        } else if (description.endsWith(QLatin1Char(')')) &&
                   description.lastIndexOf(QLatin1Char('(')) > 0) {
            // The bracketed tail is cut because the rebuilt list, with "*.*" already turned into
            // "*", is appended below. A '(' at the very start does not count, so such a
            // description is kept whole.
            description = description.left(description.lastIndexOf(QLatin1Char('('))).trimmed();
        }
        filters << (description.isEmpty()
                        ? list
                        : description + QStringLiteral(" (") + list + QLatin1Char(')'));
    }
    // An empty filter, or one with no complete pair, still gives the dialog a single all-files
    // filter.
    if (filters.isEmpty()) {
        filters << QStringLiteral("All files (*)");
    }
    return filters;
}

QString QtPrompter::PatternRefusal(const QString& path) {
    return QStringLiteral("\"%1\" is a pattern, not a file name: choose a name without '*' or "
                          "'?'.")
        .arg(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
}

bool QtPrompter::IsPatternName(const QString& path) {
    // Only the last path segment is checked, so a '*' or '?' in a folder name does not count.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

namespace {

std::optional<std::string> RunFileDialog(QWidget* owner, const FileDialogRequest& request,
                                         QFileDialog::AcceptMode mode) {
    ArrowCursor cursor;
    QString folder = Q(request.InitialFolder);
    for (;;) {
        // The dialog is built anew on each round, starting in the folder the previous round was
        // left in.
        QFileDialog dialog(owner, Q(request.Title));
        dialog.setAcceptMode(mode);
        dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                           : QFileDialog::ExistingFile);
        dialog.setNameFilters(QtPrompter::NameFilters(request.Filter));
        if (!request.DefaultExtension.empty()) {
            dialog.setDefaultSuffix(Q(request.DefaultExtension));
        }
        if (!folder.isEmpty()) {
            dialog.setDirectory(folder);
        }
        // A pattern given as the file name is not preselected, since saving under it would only be
        // refused.
        if (!request.FileName.empty() && !QtPrompter::IsPatternName(Q(request.FileName))) {
            dialog.selectFile(Q(request.FileName));
        }
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        const QString chosen = dialog.selectedFiles().first();
        // Only save mode refuses patterns; an open dialog returns whatever existing file was
        // chosen.
        if (mode != QFileDialog::AcceptSave || !QtPrompter::IsPatternName(chosen)) {
            return chosen.toStdString();
        }
        // A pattern is what the filter list is for: the name is refused and the dialog
        // offered again, in the folder it was left in.
        QMessageBox box(owner);
        box.setTextFormat(Qt::PlainText);
        box.setWindowTitle(QStringLiteral("Lumatrel"));
        box.setIcon(QMessageBox::Warning);
        box.setText(QtPrompter::PatternRefusal(chosen));
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        folder = dialog.directory().absolutePath();
    }
}

} // namespace

std::optional<std::string> QtPrompter::AskOpenFileName(const FileDialogRequest& request) {
    return RunFileDialog(Owner(), request, QFileDialog::AcceptOpen);
}

std::optional<std::string> QtPrompter::AskSaveFileName(const FileDialogRequest& request) {
    return RunFileDialog(Owner(), request, QFileDialog::AcceptSave);
}

bool QtPrompter::OpenDocument(const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(Q(path)));
}
