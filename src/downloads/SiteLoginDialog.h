#pragma once

#include "shell/ShellDialog.h"

#include <QUrl>

class MGHoverButton;
class QLabel;
class QLineEdit;

// Asks for the login a site wants (its answer 401): the site's host and the name it gives its
// login (the realm) are shown, the user name and password are typed. Log In is offered only with a
// user name: an empty login is never sent.
class SiteLoginDialog : public ShellDialog
{
    Q_OBJECT
public:
    SiteLoginDialog(const QUrl &site, const QString &realm, const QString &offeredUser, QWidget *parent = nullptr);

    QString userName() const;
    QString password() const;
    // The sentence that names the site and its realm.
    QString question() const;

    QLineEdit *userField() const { return m_userField; }
    QLineEdit *passwordField() const { return m_passwordField; }
    MGHoverButton *logInBtn() const { return m_logInBtn; }
    MGHoverButton *cancelBtn() const { return m_cancelBtn; }

    static constexpr int Width = 440, MinimumHeight = 250;
    // Letters of the site's realm shown at most: the window stays within a small screen.
    static constexpr int RealmShown = 300;

private:
    QLabel *m_question;
    QLineEdit *m_userField;
    QLineEdit *m_passwordField;
    MGHoverButton *m_cancelBtn;
    MGHoverButton *m_logInBtn;
};
