#pragma once

// An address typed into the Online page's bar by X input and entered with Return, as a user does.
#include "support/XFakeInput.h"

#include <QLineEdit>
#include <QString>
#include <QTest>

inline bool typeAddressInto(XFakeInput &x, QLineEdit *field, const QString &address)
{
    // The page that just loaded may still write its address into the field while the user
    // types: a user who sees the field hold something else types it again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        x.click(field->mapToGlobal(field->rect().center()));
        if (!QTest::qWaitFor([&] { return field->hasFocus(); }, 30000))
            return false;
        // Emptied as a user would select all: the field may have had the focus before the
        // click arrived, which would then undo a selection.
        field->clear();
        // Pressed once the whole address stands in the field, as a user looks before pressing it.
        if (x.type(address) && QTest::qWaitFor([&] { return field->text() == address; }, 20000))
            return x.type(QString(), true);
    }
    return false;
}
