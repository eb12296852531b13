#include "extension/BrowserLaunchAlert.h"

#include "extension/BrowserExtensionManager.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>

namespace {
const char *const WatchedProperty = "fennixBrowserLaunchAlert";
} // namespace

void BrowserLaunchAlert::watch(BrowserExtensionManager *manager)
{
    if (!manager || manager->property(WatchedProperty).toBool())
        return;
    manager->setProperty(WatchedProperty, true);
    QObject::connect(manager, &BrowserExtensionManager::browserDidNotStart, manager,
                     [](const QString &browser, const QString &reason, const QString &steps) {
                         auto *box = new QMessageBox(QMessageBox::Warning, browser,
                                                     QCoreApplication::translate("Brisklet", "%1 did not start.").arg(browser),
                                                     QMessageBox::Ok, QApplication::activeWindow());
                         box->setObjectName(QStringLiteral("browserDidNotStart"));
                         // The page the browser was to show never opens: its steps are here.
                         box->setInformativeText(steps.isEmpty() ? reason : reason + QStringLiteral("\n\n") + steps);
                         box->setTextInteractionFlags(Qt::TextSelectableByMouse);
                         // The reason quotes what the browser said and the steps name folders:
                         // text, never markup (the informative text has a label of its own).
                         box->setTextFormat(Qt::PlainText);
                         if (auto *informative = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
                             informative->setTextFormat(Qt::PlainText);
                         // Room for a browser's sentence on a few lines, not a word a line.
                         box->setStyleSheet(QStringLiteral("QLabel#qt_msgbox_informativelabel { min-width: 340px; }"));
                         box->setAttribute(Qt::WA_DeleteOnClose);
                         box->open();
                     });
}
