#include "shell/AboutWindowCtrl.h"

#include "controls/QVUrlLabel.h"
#include "platform/MainBundle.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

AboutWindowCtrl::AboutWindowCtrl(QWidget *parent)
    : ShellDialog(parent)
{
    setObjectName(QStringLiteral("AboutWindow"));
    setTitleText(MainBundle::localizedString("About"));
    setFixedSize(440, 330);
    // The window's texts come from its own table; a key without an entry is its own text.
    auto text = [](const char *key) { return MainBundle::localizedString(QString::fromLatin1(key), QStringLiteral("AboutWindowCtrl")); };
    auto info = [](const char *key) { return MainBundle::infoString(QString::fromLatin1(key)); };

    auto *root = new QVBoxLayout(this);
    // The top margin adds TitleStripHeight, so the first label sits below the dialog's title
    // strip.
    root->setContentsMargins(24, TitleStripHeight + 16, 24, 18);
    root->setSpacing(6);
    m_iconImageView = new QLabel(this);
    m_iconImageView->setAlignment(Qt::AlignCenter);
    // The application's window icon, drawn at 64 by 64 pixels.
    m_iconImageView->setPixmap(QApplication::windowIcon().pixmap(64, 64));
    m_displayName = new QLabel(info("CFBundleDisplayName"), this);
    QFont big = m_displayName->font();
    big.setPixelSize(20);
    big.setBold(true);
    m_displayName->setFont(big);
    // The localized prefix and the bundle version are joined with one space; for example,
    // "Version:" and 3.1 give "Version: 3.1".
    m_displayVersion = new QLabel(QStringLiteral("%1 %2").arg(text("Version:"), info("CFBundleVersion")), this);
    m_companyInfo = new QLabel(text("CFBundleCompanyIntroduction"), this);
    m_companyInfo->setWordWrap(true);
    m_learnMore = new QLabel(text("learnmore"), this);
    m_copyright = new QLabel(info("NSHumanReadableCopyright"), this);
    m_copyright->setStyleSheet(QStringLiteral("color: #8a949c;"));
    // The labels are added in this order, top to bottom, each centred.
    for (QLabel *l : {m_iconImageView, m_displayName, m_displayVersion, m_companyInfo, m_learnMore, m_copyright}) {
        l->setAlignment(Qt::AlignCenter);
        root->addWidget(l);
    }
    auto *links = new QHBoxLayout;
    m_homePage = new QVUrlLabel(this);
    m_productPage = new QVUrlLabel(this);
    for (auto [label, title, key] : {std::tuple{m_homePage, "Homepage", "HomePageURL"},
                                     std::tuple{m_productPage, "ProductOverview", "ProductPageURL"}}) {
        label->setStringValue(text(title));
        label->setUrl(info(key));
        // An address of only spaces counts as none, so that link is shown disabled and cannot be
        // clicked.
        const bool linked = !label->url().trimmed().isEmpty();
        label->setEnableClick(linked);
        label->setEnabled(linked);
        // A link without an address is shown greyed and plain: a click would do nothing.
        if (!linked)
            label->setNormalForegroundColor(QColor(0x8a, 0x94, 0x9c));
        label->resetAttributedString();
        if (!linked) {
            QFont plain = label->font();
            plain.setUnderline(false);
            label->setFont(plain);
        }
        links->addWidget(label);
    }
    root->addLayout(links);
}
