/*
 * A line edit that keeps two parallel per-character lists, the real text and each character's
 * drawn form, and displays the joined drawn form. setRealText goes through present, which rebuilds
 * both lists. A user edit reaches follow through textChanged: it compares the old and new
 * displayed text, keeps the real form of the untouched characters on both sides, and takes the
 * changed middle as typed. m_setting marks present's own setText, so that call is not treated as
 * an edit.
 */
#include "controls/PlainGlyphsLineEdit.h"

#include "controls/PlainGlyphs.h"

namespace {

QStringList characters(const QString &text)
{
    QStringList out;
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair stays together as one character; a high surrogate at the very end is
        // taken alone.
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        out << text.mid(i, n);
        i += n;
    }
    return out;
}

} // namespace

PlainGlyphsLineEdit::PlainGlyphsLineEdit(QWidget *parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, [this](const QString &shown) {
        if (!m_setting)
            follow(shown);
    });
}

void PlainGlyphsLineEdit::setRealText(const QString &text)
{
    if (text == realText())
        return;
    present(characters(text), 0);
    setCursorPosition(int(QLineEdit::text().size()));
}

void PlainGlyphsLineEdit::present(const QStringList &real, int cursorFromEnd)
{
    m_real = real;
    m_shown.clear();
    for (const QString &c : m_real)
        m_shown << PlainGlyphs::drawable(c, font());
    const QString shown = m_shown.join(QString());
    if (shown == QLineEdit::text())
        return;
    m_setting = true;
    setText(shown);
    m_setting = false;
    // The cursor is put back the same distance from the end, which is where it sits relative to an
    // edit's unchanged tail.
    setCursorPosition(qMax(0, int(shown.size()) - cursorFromEnd));
}

void PlainGlyphsLineEdit::follow(const QString &shown)
{
    const QString before = m_shown.join(QString());
    // The part that changed: what lies between the common start and the common end.
    qsizetype head = 0;
    while (head < before.size() && head < shown.size() && before.at(head) == shown.at(head))
        ++head;
    qsizetype tail = 0;
    // The tail cannot overlap the head: for "abc" becoming "abXc", head is 2 and tail is 1.
    while (tail < before.size() - head && tail < shown.size() - head
           && before.at(before.size() - 1 - tail) == shown.at(shown.size() - 1 - tail))
        ++tail;
    // Whole characters before and after it keep their real form; the rest is as typed.
    qsizetype first = 0, firstAt = 0;
    // Characters that lie wholly inside the common start keep their real form; a character whose
    // drawn form straddles the edit is taken again from the new text.
    while (first < m_shown.size() && firstAt + m_shown.at(first).size() <= head)
        firstAt += m_shown.at(first++).size();
    qsizetype last = m_shown.size(), lastAt = 0;
    while (last > first && lastAt + m_shown.at(last - 1).size() <= tail)
        lastAt += m_shown.at(--last).size();
    // Continuing the example with m_shown ["a","b","c"]: first = 2 and last = 2, so the new real
    // list is a, b from m_real, "X" as typed, then c from m_real.
    const QStringList real = m_real.mid(0, first) + characters(shown.mid(firstAt, shown.size() - firstAt - lastAt)) + m_real.mid(last);
    // The distance from the end is measured before present rewrites the text.
    present(real, int(shown.size() - cursorPosition()));
    // The signal is emitted only here, so setRealText never sends it.
    emit realTextEdited(realText());
}
