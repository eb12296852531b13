#pragma once

#include <QLabel>

// The window a tip is shown in, drawn as the style draws tips. It never takes the focus nor the
// pointer: a tip under the pointer would take it from the widget the tip belongs to, which then
// loses its tip. The same label, never shown, measures a tip before it is placed.
class ToolTipLabel : public QLabel
{
    Q_OBJECT
public:
    ToolTipLabel();

    // The size rich text takes in a tip at most maxWidth wide (px): as the label lays itself
    // out, or wrapped to maxWidth where it would be wider.
    QSize sizeFor(const QString &richText, int maxWidth);
    // The height rich text takes in a tip width wide (px); one layout, where sizeFor takes several.
    int heightAt(const QString &richText, int width);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int m_measuredWidth = -1;
    int m_measuredHeight = 0;
};
