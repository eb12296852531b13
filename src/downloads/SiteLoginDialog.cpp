#include "downloads/SiteLoginDialog.h"

#include "controls/MGHoverButton.h"
#include "controls/PlainText.h"
#include "platform/MainBundle.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

SiteLoginDialog::SiteLoginDialog(const QUrl &site, const QString &realm, const QString &offeredUser, QWidget *parent)
    : ShellDialog(parent)
{
    setObjectName(QStringLiteral("SiteLoginWindow"));
    setTitleText(MainBundle::localizedString("Log In"));
    setFixedWidth(Width);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(20, TitleStripHeight + 16, 20, 16);
    grid->setVerticalSpacing(10);
    // The host with its port where it is not the scheme's own: the login goes there only.
    const int port = site.port();
    const QString host = port > 0 ? QStringLiteral("%1://%2:%3").arg(site.scheme(), site.host()).arg(port)
                                  : QStringLiteral("%1://%2").arg(site.scheme(), site.host());
    // The site names its realm, at any length: a sentence is shown whole, a screenful is cut.
    QString named = realm;
    if (named.size() > RealmShown) {
        named.truncate(named.at(RealmShown - 1).isHighSurrogate() ? RealmShown - 1 : RealmShown);
        named += QStringLiteral("\u2026");
    }
    const QString asks = named.isEmpty() ? tr("%1 asks for a user name and a password.").arg(host)
                                         : tr("%1 asks for a user name and a password for “%2”.").arg(host, named);
    // The site names its realm: text, never markup.
    m_question = new QLabel(this);
    m_question->setObjectName(QStringLiteral("loginQuestion"));
    m_question->setTextFormat(Qt::PlainText);
    m_question->setWordWrap(true);
    // A label wraps only between words: a realm of one long word gets invisible breaks, or it
    // would run past the window's edge.
    m_question->setText(PlainText::breakLongWords(asks, m_question->fontMetrics(), Width - 2 * 20 - 4));
    m_userField = new QLineEdit(offeredUser, this);
    m_userField->setObjectName(QStringLiteral("loginUserField"));
    m_passwordField = new QLineEdit(this);
    m_passwordField->setObjectName(QStringLiteral("loginPasswordField"));
    m_passwordField->setEchoMode(QLineEdit::Password);
    grid->addWidget(m_question, 0, 0, 1, 2);
    grid->addWidget(new QLabel(tr("User name"), this), 1, 0);
    grid->addWidget(m_userField, 1, 1);
    grid->addWidget(new QLabel(tr("Password"), this), 2, 0);
    grid->addWidget(m_passwordField, 2, 1);
    auto *buttons = new QHBoxLayout;
    m_cancelBtn = new MGHoverButton(this);
    m_logInBtn = new MGHoverButton(this);
    for (auto [b, title] : {std::pair{m_cancelBtn, "Cancel"}, std::pair{m_logInBtn, "Log In"}}) {
        b->setButtonDisplayType(MGHoverButton::DisplayDialog);
        b->setTitle(MainBundle::localizedString(title));
        b->setMinimumSize(80, 28);
    }
    buttons->addStretch();
    buttons->addWidget(m_cancelBtn);
    buttons->addWidget(m_logInBtn);
    grid->setRowStretch(3, 1);
    grid->addLayout(buttons, 4, 0, 1, 2);
    connect(m_logInBtn, &QAbstractButton::clicked, this, [this] {
        if (!userName().isEmpty())
            accept();
    });
    connect(m_cancelBtn, &QAbstractButton::clicked, this, &QDialog::reject);
    const auto offer = [this] { m_logInBtn->setEnabled(!userName().isEmpty()); };
    connect(m_userField, &QLineEdit::textChanged, this, offer);
    offer();
    // Enter in either field logs in as the button does.
    for (QLineEdit *field : {m_userField, m_passwordField})
        connect(field, &QLineEdit::returnPressed, m_logInBtn, &QAbstractButton::click);
    (offeredUser.isEmpty() ? m_userField : m_passwordField)->setFocus();
    // As tall as the question's lines need at this width.
    setFixedHeight(std::max(MinimumHeight, grid->totalHeightForWidth(Width)));
}

QString SiteLoginDialog::userName() const
{
    return m_userField->text().trimmed();
}

QString SiteLoginDialog::password() const
{
    return m_passwordField->text();
}

QString SiteLoginDialog::question() const
{
    return QString(m_question->text()).remove(PlainText::ZeroWidthSpace);
}
