/*
 * A modal dialog that asks for a page address, with a red label above the field for why copied
 * text was refused and another below it for an address that fails the check. The Download button
 * and Enter in the field both go through clickDownload, which trims the text, tests it with
 * isAcceptableText, and then either closes the dialog with 1 or shows the invalid label and keeps
 * it open. showModal runs the dialog with exec() unless a test hook is set; then the hook drives
 * the dialog and its result is returned.
 */
#include "downloads/PasteURLWndCtrl.h"

#include "controls/MGHoverButton.h"
#include "downloads/DownloadURLRules.h"
#include "platform/AddressBlanks.h"
#include "platform/MainBundle.h"
#include "platform/log/ScribletLogger.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
// Looks the English text up in the bundle's localized strings; every visible string here goes
// through it.
QString tr1(const char *english) { return MainBundle::localizedString(english); }
// A function-local static, built on first use and shared by every dialog; an empty function means
// no hook is set.
PasteURLWndCtrl::RunHook &runHook()
{
    static PasteURLWndCtrl::RunHook hook;
    return hook;
}
} // namespace

void PasteURLWndCtrl::setRunHookForTesting(RunHook hook)
{
    // The hook stays in force for every later dialog until it is replaced, so passing an empty
    // function restores the real modal run.
    runHook() = std::move(hook);
}

PasteURLWndCtrl::PasteURLWndCtrl(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr1("Paste URL"));
    setStyleSheet(QStringLiteral("QDialog{background:white;}"));
    resize(480, 190);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    m_lblRefused = new QLabel(this);
    m_lblRefused->setObjectName(QStringLiteral("PasteRefused"));
    m_lblRefused->setStyleSheet(QStringLiteral("color:#DC322F;"));
    m_lblRefused->setWordWrap(true);
    m_lblRefused->hide();
    layout->addWidget(m_lblRefused);
    layout->addWidget(new QLabel(tr1("Copy and paste URL:"), this));
    m_txtURL = new QLineEdit(this);
    layout->addWidget(m_txtURL);
    m_lblInvalidURL = new QLabel(tr1("Invalid URL, you need to copy the URL like:")
                                     + QStringLiteral(" https://www.youtube.com/watch?v=aqz-KE-bpKQ"),
                                 this);
    m_lblInvalidURL->setStyleSheet(QStringLiteral("color:#DC322F;"));
    m_lblInvalidURL->setWordWrap(true);
    m_lblInvalidURL->hide();
    layout->addWidget(m_lblInvalidURL);
    layout->addStretch(1);
    m_btnDownload = new MGHoverButton(this);
    m_btnDownload->setButtonDisplayType(MGHoverButton::DisplayFilledLarge);
    m_btnDownload->setTitle(tr1("Download"));
    m_btnDownload->setIconSliceName(QStringLiteral("mainform-417"));
    m_btnDownload->setMinimumSize(120, 34);
    layout->addWidget(m_btnDownload, 0, Qt::AlignRight);
    connect(m_btnDownload, &MGHoverButton::clicked, this, &PasteURLWndCtrl::clickDownload);
    connect(m_txtURL, &QLineEdit::returnPressed, this, &PasteURLWndCtrl::clickDownload);
}

int PasteURLWndCtrl::showModal()
{
    // The hook runs in place of exec(). result() then gives whatever the hook settled through
    // done() or the buttons, or 0 for a fresh dialog it left unsettled.
    if (runHook()) {
        runHook()(this);
        return result();
    }
    return exec();
}

QString PasteURLWndCtrl::getURL() const
{
    return m_txtURL->text();
}

void PasteURLWndCtrl::setURL(const QString &text)
{
    m_txtURL->setText(text);
}

bool PasteURLWndCtrl::isAcceptableText(const QString &text)
{
    return text.size() >= DownloadURLRules::MinimumAddressLength
        && (text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
            || text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)
            || text.startsWith(QLatin1String("www."), Qt::CaseInsensitive));
}

void PasteURLWndCtrl::clickDownload()
{
    // Blanks around the text are dropped only for this check; getURL still returns the field's
    // text untrimmed. Once shown, the invalid label stays visible, since nothing here hides it
    // again.
    if (!isAcceptableText(AddressBlanks::trimmed(getURL()))) {
        m_lblInvalidURL->show();
        return;
    }
    // Ends exec(), or the hook's run, with result 1.
    done(1);
}

void PasteURLWndCtrl::setRefusal(const QString &why)
{
    // An empty reason clears and hides the label; any other reason is set inside a localized lead
    // sentence.
    m_lblRefused->setText(why.isEmpty() ? QString() : tr1("The copied text was not used. %1").arg(why));
    m_lblRefused->setVisible(!why.isEmpty());
    // The log gets the full shown text, lead sentence included.
    if (!why.isEmpty())
        ScribletLogInfo(QStringLiteral("paste window says: %1").arg(m_lblRefused->text()));
}

QString PasteURLWndCtrl::refusal() const
{
    // Read back from the label, so this returns the composed sentence rather than the bare reason
    // given to setRefusal.
    return m_lblRefused->isHidden() ? QString() : m_lblRefused->text();
}

bool PasteURLWndCtrl::isInvalidLabelShown() const
{
    // isHidden reads the label's own hide flag, so this works even while the dialog itself is not
    // on screen, as under the test hook.
    return !m_lblInvalidURL->isHidden();
}
