#pragma once

#include "controls/ElidedLabel.h"
#include "controls/TargetAction.h"

// A caption that sends an action on a single click. A caption longer than its place ends in
// "…" and is whole in its tool tip.
class FNClickTextField : public ElidedLabel
{
    Q_OBJECT
public:
    explicit FNClickTextField(QWidget *parent = nullptr);
    void setClickTarget(QObject *target, const char *method) { m_click = TargetAction(target, method); }
    bool enableClick() const { return m_enableClick; }
    void setEnableClick(bool on) { m_enableClick = on; }
    void setStringValue(const QString &text);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    TargetAction m_click;
    bool m_enableClick = true;
};
