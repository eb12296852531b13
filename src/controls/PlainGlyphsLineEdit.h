#pragma once

#include <QLineEdit>
#include <QStringList>

// A field for a real text (a file's name) that shows it with glyphs the desktop has: the
// widget's own text is the drawn form ("noon?.mp4"), realText() the name given and typed
// ("noon？.mp4"). What the user types, pastes or completes is taken as typed; only the
// characters no font draws are shown in their plain form.
class PlainGlyphsLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit PlainGlyphsLineEdit(QWidget *parent = nullptr);

    QString realText() const { return m_real.join(QString()); }
    void setRealText(const QString &text);

signals:
    // Changed by the user (typing, pasting, a completion), not by setRealText.
    void realTextEdited(const QString &text);

private:
    void present(const QStringList &real, int cursorFromEnd);
    void follow(const QString &shown);

    // The real text a character (with its surrogate pair) at a time, and each one's drawn form:
    // an edit of the drawn text maps back to the characters it touched.
    QStringList m_real;
    QStringList m_shown;
    bool m_setting = false;
};
