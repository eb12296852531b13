#pragma once

#include <QLabel>

// A one-line label that keeps its whole text: what does not fit its width ends in "…", and the
// whole text is then its tool tip (while it shows whole, the tip given by setWholeToolTip, if
// any). text() is always the whole text; it is drawn with glyphs the desktop has (PlainGlyphs).
class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr, Qt::TextElideMode mode = Qt::ElideRight);

    void setText(const QString &text);
    // The tip while nothing is cut off (a title's tip is its file's path).
    void setWholeToolTip(const QString &tip);
    QString text() const { return m_text; }
    // The text as drawn at the current width.
    QString shownText() const { return QLabel::text(); }
    bool isElided() const { return m_cut; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void elide();

    QString m_text;
    QString m_wholeTip;
    Qt::TextElideMode m_mode;
    bool m_cut = false; // what is drawn is not all of the text
};
