/*
 * Builds an IPv4 address editor from four frameless line edits in one sunken frame, with dot
 * labels between them. Every edit goes through FieldEdited. Text containing a dot is passed to
 * Spread, which writes its parts over this field and the ones after it. Other text is checked by
 * EntryProblem and is either stored in m_taken or replaced by the last stored value with a beep.
 * The event filter on each field handles ".", Backspace, Left and Right, so moving across the
 * fields works as in one box. Refused carries the reason for a refusal, or an empty string once an
 * entry is taken.
 */
#include "gui/IpAddressEdit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>

namespace {

bool AllDigits(const QString& text) {
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return true;
}

// A field's text that is a number of 0 to 255 (or nothing).
bool FieldValue(const QString& text) {
    // Examples: "255" passes; "256" has three digits but is above 255; "0001" is refused for its
    // length; "" counts as a value.
    return AllDigits(text) && text.size() <= 3 && (text.isEmpty() || text.toInt() <= 255);
}

// Why an entry cannot be a field's, or nothing when it can.
QString EntryProblem(const QString& entry) {
    // The digit check comes first, so "1a" gets the digits message and "300" gets RefusalText.
    if (!AllDigits(entry)) {
        return QStringLiteral("Only digits and \".\" go into an IP address.");
    }
    if (!FieldValue(entry)) {
        return IpAddressEdit::RefusalText(entry);
    }
    return {};
}

} // namespace

IpAddressEdit::IpAddressEdit(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(0);
    // Each field is as wide as four zeros plus 6 pixels, enough for three digits and the caret.
    const int width = fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 6;
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        auto* field = new QLineEdit(this);
        field->setFrame(false);
        field->setAlignment(Qt::AlignCenter);
        field->setFixedWidth(width);
        // Tab enters the address at its first field and leaves it from any field.
        field->setFocusPolicy(i == 0 ? Qt::StrongFocus : Qt::ClickFocus);
        // The filter sees every key on a field before the field does, which lets eventFilter move
        // between fields.
        field->installEventFilter(this);
        m_fields[i] = field;
        row->addWidget(field);
        if (i < 3) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setTextFormat(Qt::PlainText);
            row->addWidget(dot);
        }
        connect(field, &QLineEdit::textEdited, this,
                [this, i](const QString& text) { FieldEdited(static_cast<int>(i), text); });
    }
    row->addStretch(1);
    // Focus given to the frame, for example by a label's buddy or by setFocus, goes to the first
    // field.
    setFocusProxy(m_fields[0]);
}

QString IpAddressEdit::RefusalText(const QString& entry) {
    return QStringLiteral("%1 is not a field of an IP address: each of the four takes 0 to 255.")
        .arg(entry);
}

std::array<int, 4> IpAddressEdit::Fields() const {
    std::array<int, 4> fields{};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        fields[i] = m_fields[i]->text().toInt();
    }
    return fields;
}

void IpAddressEdit::SetFields(const std::array<int, 4>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // m_taken is updated too, so a later refused edit falls back to the number set here.
        m_taken[i] = QString::number(fields[i]);
        // The text is set only when it differs, so a field being edited keeps its caret.
        if (m_fields[i]->text() != m_taken[i]) {
            m_fields[i]->setText(m_taken[i]);
        }
    }
}

int IpAddressEdit::IndexOf(const QObject* field) const {
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i] == field) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void IpAddressEdit::Focus(int i, bool atEnd) {
    QLineEdit* field = m_fields[static_cast<std::size_t>(i)];
    field->setFocus(Qt::OtherFocusReason);
    if (atEnd) {
        field->deselect();
        // The caret goes after the last character with nothing selected. Otherwise the whole text
        // is selected, so the next digit typed replaces it.
        field->setCursorPosition(static_cast<int>(field->text().size()));
    } else {
        field->selectAll();
    }
}

void IpAddressEdit::FieldEdited(int i, const QString& text) {
    const auto at = static_cast<std::size_t>(i);
    QLineEdit* field = m_fields[at];
    // Surrounding spaces are dropped: " 12" becomes "12" and is written back below.
    const QString entry = text.trimmed();
    if (entry.contains(QLatin1Char('.'))) {
        if (Spread(i, entry)) {
            emit Refused(QString());
            emit Edited();
        } else {
            // Spread has said why.
            field->setText(m_taken[at]);
            QApplication::beep();
        }
        return;
    }
    if (const QString problem = EntryProblem(entry); !problem.isEmpty()) {
        // The field goes back to its last accepted value: a field holding "25" that becomes "256"
        // shows "25" again.
        field->setText(m_taken[at]);
        QApplication::beep();
        emit Refused(problem);
        return;
    }
    m_taken[at] = entry;
    if (entry != text) {
        field->setText(entry);
    }
    emit Refused(QString());
    emit Edited();
    // A full field moves on, as the person would with ".".
    if (entry.size() == 3 && field->cursorPosition() == entry.size() && i < 3) {
        Focus(i + 1, false);
    }
}

bool IpAddressEdit::Spread(int i, const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() > 4 - i) {
        emit Refused(QStringLiteral("%1 is not an IP address.").arg(text));
        return false;
    }
    // Every part is checked before any field is written, so a refused paste changes none of the
    // fields.
    for (const QString& part : parts) {
        if (const QString problem = EntryProblem(part.trimmed()); !problem.isEmpty()) {
            emit Refused(problem);
            return false;
        }
    }
    int last = i;
    for (qsizetype k = 0; k < parts.size(); ++k) {
        const QString value = parts[k].trimmed();
        // A part left empty after a dot leaves its field as it was.
        if (k > 0 && value.isEmpty()) {
            continue;
        }
        const auto at = static_cast<std::size_t>(i + k);
        m_taken[at] = value;
        m_fields[at]->setText(value);
        last = i + static_cast<int>(k);
    }
    // The caret ends up after the last field that was written.
    Focus(last, true);
    return true;
}

bool IpAddressEdit::eventFilter(QObject* watched, QEvent* event) {
    const int i = IndexOf(watched);
    // Events of objects other than the fields, and events that are not key presses, go their usual
    // way.
    if (i < 0 || event->type() != QEvent::KeyPress) {
        return QFrame::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    QLineEdit* field = m_fields[static_cast<std::size_t>(i)];
    const bool noSelection = !field->hasSelectedText();
    const int end = static_cast<int>(field->text().size());
    if (key->text() == QStringLiteral(".")) {
        // "." ends a field the person has typed a number into; in a field just entered (empty
        // or wholly selected, as after a full field moved on) or in the last it does nothing.
        if (i < 3 && !field->text().isEmpty() && field->selectedText() != field->text()) {
            Focus(i + 1, false);
        }
        // The dot is always consumed and never reaches the field's text. It is checked before the
        // modifiers, so it counts whatever modifier keys are held.
        return true;
    }
    // Shift, Ctrl or Alt with an arrow or Backspace keeps the field's own meaning, such as
    // extending a selection.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier)) {
        return QFrame::eventFilter(watched, event);
    }
    switch (key->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Left:
        // Backspace at the start of field 2 moves to the end of field 1 without deleting anything.
        // With a selection, Backspace deletes it as usual.
        if (i > 0 && noSelection && field->cursorPosition() == 0) {
            Focus(i - 1, true);
            return true;
        }
        break;
    case Qt::Key_Right:
        if (i < 3 && noSelection && field->cursorPosition() == end) {
            Focus(i + 1, true);
            // Focus with atEnd set clears the selection, and the caret is then put at the start,
            // so Right enters the next field at its first character.
            m_fields[static_cast<std::size_t>(i + 1)]->setCursorPosition(0);
            return true;
        }
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}
