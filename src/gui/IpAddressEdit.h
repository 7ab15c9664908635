#pragma once

#include <QFrame>
#include <QString>

#include <array>

class QLabel;
class QLineEdit;

// An IPv4 address as four fields of 0 to 255 that behave as one box: "." or a full field
// moves on, Backspace at a field's start moves back, Left and Right cross the fields, and
// pasting a whole address fills all four. A field value above 255 is refused, never changed:
// the field keeps what it held and Refused tells why.
class IpAddressEdit : public QFrame {
    Q_OBJECT
public:
    explicit IpAddressEdit(QWidget* parent = nullptr);

    // An empty field counts as 0, as in the address it stands for.
    std::array<int, 4> Fields() const;
    // Shows the four numbers; not an edit by the person, so Edited does not follow.
    void SetFields(const std::array<int, 4>& fields);
    QLineEdit* Field(int i) const { return m_fields[static_cast<std::size_t>(i)]; }

    static QString RefusalText(const QString& entry);

signals:
    // The person changed the address.
    void Edited();
    // The person's entry was refused: the text says why. Empty when an entry was taken again.
    void Refused(const QString& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int IndexOf(const QObject* field) const;
    void FieldEdited(int i, const QString& text);
    // Writes a pasted or typed address's parts over this field and those after it.
    bool Spread(int i, const QString& text);
    void Focus(int i, bool atEnd);

    std::array<QLineEdit*, 4> m_fields{};
    std::array<QString, 4> m_taken; // what each field last held that was accepted
};
