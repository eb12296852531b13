#include "extension/BrowserExtensionInstallViewController.h"

#include "extension/BrowserExtensionInstallView.h"
#include "extension/BrowserExtensionManager.h"
#include "extension/BrowserPictures.h"
#include "extension/BrowserLaunchAlert.h"
#include "extension/QVUrlLabel.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Side in pixels of each browser picture asked of BrowserPictures::picture.
constexpr int PictureSide = 40;
// QSettings keys. The first is set by clickDontNeedit, the second by finishInstall(true). The
// manager's extensionInstalled reads the second key under the same spelling.
const char *const DontNeedKey = "DontNeedExtensionGuideKey";
const char *const InstalledKey = "ExternsionsInstalled";

// Every text goes through the one translation context, so install() can compare the button text
// with the same lookup that set it.
QString localized(const char *text)
{
    return QCoreApplication::translate("Brisklet", text);
}

// The browser name is stored as a dynamic property. addBrowser later hangs the picture and caption
// labels on the same button, which is how applyLayoutRule reaches them.
QPushButton *browserButton(QWidget *parent, const QString &name, const QString &objectName)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(objectName);
    b->setProperty("browser", name);
    b->setMinimumSize(120, 34);
    return b;
}
} // namespace

// With no manager given, the shared default one is used. The destructor calls the manager, so it
// has to outlive this object.
BrowserExtensionInstallViewController::BrowserExtensionInstallViewController(const QImage &logo, const QString &safariName,
                                                                             const QString &chromeId, const QString &chromeGuideUrl,
                                                                             const QString &firefoxId, BrowserExtensionManager *manager)
    : m_manager(manager ? manager : BrowserExtensionManager::defaultManager()), m_safariName(safariName), m_chromeId(chromeId),
      m_chromeGuideUrl(chromeGuideUrl), m_firefoxId(firefoxId)
{
    auto *view = new BrowserExtensionInstallView;
    view->setObjectName(QStringLiteral("BrowserExtensionInstallView"));
    view->setMinimumSize(560, 340);
    m_view = view;
    // The view owns the page: the host keeps (and deletes) the view it shows.
    setParent(view);

    // The logo, install button and progress bar start hidden. Every refresh hides them again, and
    // only install() shows the bar.
    m_imgLogoView = new QLabel(view);
    m_imgLogoView->setPixmap(QPixmap::fromImage(logo));
    m_imgLogoView->hide();
    m_installButton = new QPushButton(view);
    m_installButton->setObjectName(QStringLiteral("installButton"));
    m_installButton->hide();
    connect(m_installButton, &QPushButton::clicked, this, &BrowserExtensionInstallViewController::install);
    m_progressIndicator = new QProgressBar(view);
    // A range of 0..0 turns the bar into a busy indicator with no percentage.
    m_progressIndicator->setRange(0, 0);
    m_progressIndicator->hide();

    m_installBoxView = new QWidget(view);
    m_installBoxView->setObjectName(QStringLiteral("installBoxView"));
    // A plain QWidget paints a style-sheet background only with WA_StyledBackground. The
    // #installBoxView selector keeps the white border box from cascading onto the child labels.
    m_installBoxView->setAttribute(Qt::WA_StyledBackground);
    m_installBoxView->setStyleSheet(QStringLiteral(
        "#installBoxView { background: #FFFFFF; border: 1px solid #D5DAE0; border-radius: 10px; }"));
    auto *box = new QVBoxLayout(m_installBoxView);
    box->setContentsMargins(40, 30, 40, 24);
    box->setSpacing(14);
    m_titleTextField = new QLabel(m_installBoxView);
    m_titleTextField->setObjectName(QStringLiteral("titleTextField"));
    QFont titleFont = m_titleTextField->font();
    // The title is one and a half times the inherited font size, and bold.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setBold(true);
    m_titleTextField->setFont(titleFont);
    m_titleTextField->setAlignment(Qt::AlignCenter);
    m_contentTextField = new QLabel(m_installBoxView);
    m_contentTextField->setObjectName(QStringLiteral("contentTextField"));
    m_contentTextField->setWordWrap(true);
    m_contentTextField->setAlignment(Qt::AlignCenter);
    box->addWidget(m_titleTextField);
    box->addWidget(m_contentTextField);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(18);
    buttons->addStretch();
    // Each browser gets a column of picture, caption and button. The labels are stored on the
    // button as QObject* properties rather than as members.
    auto addBrowser = [&](const QString &caption, QPushButton *button) {
        auto *column = new QVBoxLayout;
        // The browser's picture above its name, grey while the browser is not here.
        auto *picture = new QLabel(m_installBoxView);
        picture->setObjectName(button->objectName() + QStringLiteral("Picture"));
        picture->setAlignment(Qt::AlignCenter);
        button->setProperty("picture", QVariant::fromValue<QObject *>(picture));
        column->addWidget(picture);
        auto *label = new QLabel(caption, m_installBoxView);
        label->setAlignment(Qt::AlignCenter | Qt::AlignBottom);
        button->setProperty("caption", QVariant::fromValue<QObject *>(label));
        column->addWidget(label);
        column->addWidget(button);
        buttons->addLayout(column);
    };
    m_safariButton = browserButton(m_installBoxView, QStringLiteral("Safari"), QStringLiteral("installSafariExtensionButton"));
    m_chromeButton = browserButton(m_installBoxView, QStringLiteral("Chrome"), QStringLiteral("installChromeExtensionButton"));
    m_chromeButton->setToolTip(localized("Chromium and Google Chrome: opens the guide to load the extension."));
    m_firefoxButton = browserButton(m_installBoxView, QStringLiteral("Firefox"), QStringLiteral("installFirefoxExtensionButton"));
    // Columns run Chrome, Firefox, Safari from left to right, between two stretches that centre
    // them.
    addBrowser(localized("Chrome"), m_chromeButton);
    addBrowser(localized("Firefox"), m_firefoxButton);
    addBrowser(localized("Safari"), m_safariButton);
    buttons->addStretch();
    box->addLayout(buttons);
    // The package is not signed: release builds of Firefox refuse it with a message that names
    // no way out, so the way is told here first.
    m_firefoxNote = new QLabel(BrowserExtensionManager::firefoxUnsignedPackageNote(), m_installBoxView);
    m_firefoxNote->setObjectName(QStringLiteral("firefoxNote"));
    m_firefoxNote->setWordWrap(true);
    m_firefoxNote->setAlignment(Qt::AlignCenter);
    m_firefoxNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_firefoxNote->setStyleSheet(QStringLiteral("color: #5F6B7A;"));
    // The Firefox button repeats the signing note as its tooltip.
    m_firefoxButton->setToolTip(m_firefoxNote->text());
    box->addWidget(m_firefoxNote);
    m_lblDontNeed = new Brisklet::QVUrlLabel(m_installBoxView);
    m_lblDontNeed->setObjectName(QStringLiteral("lblDontNeed"));
    box->addWidget(m_lblDontNeed, 0, Qt::AlignRight);
    connect(m_safariButton, &QPushButton::clicked, this, &BrowserExtensionInstallViewController::installSafariExtension);
    connect(m_chromeButton, &QPushButton::clicked, this, &BrowserExtensionInstallViewController::installChromeExtension);
    connect(m_firefoxButton, &QPushButton::clicked, this, &BrowserExtensionInstallViewController::installFirefoxExtension);

    auto *outer = new QGridLayout(view);
    outer->addWidget(m_installBoxView, 0, 0, Qt::AlignCenter);

    // awake() fills the page before registration, so it is complete before the manager's first
    // timer tick.
    awake();
    m_manager->addExtensionObserver(this, m_safariName, m_chromeId, m_firefoxId);
    BrowserLaunchAlert::watch(m_manager);
}

BrowserExtensionInstallViewController::~BrowserExtensionInstallViewController()
{
    // Unregisters so the manager's timer no longer calls into this object once it is gone.
    m_manager->removeExtensionObserver(this);
}

QWidget *BrowserExtensionInstallViewController::view() const
{
    return m_view;
}

QWidget *BrowserExtensionInstallViewController::installBoxView() const
{
    return m_installBoxView;
}

void BrowserExtensionInstallViewController::awake()
{
    // These two values go to the final applyLayoutRule call. installedExtensionVersionDidChange2
    // runs the rule once before with its own values, and the last run decides what shows.
    const bool installed = m_manager->extensionInstalled(m_safariName, m_firefoxId, m_chromeId);
    const bool updateDue = m_manager->extensionsUpdateEnabled(m_safariName, m_firefoxId, m_chromeId);
    installedExtensionVersionDidChange2(m_manager->installedSafariExtensionVersionNamed(m_safariName),
                                        m_manager->installedChromeExtensionVersionNamed(m_chromeId),
                                        m_manager->installedFirefoxExtensionVersionNamed(m_firefoxId));
    // The link's click is routed to clickDontNeedit, which stores the flag and swaps the box for
    // the introduce view.
    m_lblDontNeed->setClickAction([this] { clickDontNeedit(); });
    applyLayoutRule(installed, updateDue);
}

void BrowserExtensionInstallViewController::installedExtensionVersionDidChange2(const QString &safariVersion,
                                                                                const QString &chromeVersion,
                                                                                const QString &firefoxVersion)
{
    // Installed holds when the stored flag is set or any browser reports a version. For example,
    // versions "", "1.2" and "" give true without the flag.
    const bool installed = QSettings().value(QLatin1String(InstalledKey)).toBool() || !safariVersion.isEmpty()
                           || !chromeVersion.isEmpty() || !firefoxVersion.isEmpty();
    const bool updateDue = m_manager->extensionsUpdateEnabled(m_safariName, m_firefoxId, m_chromeId);
    // Each tick rewrites the texts and hides the install controls, so any state install() left on
    // them does not survive the next refresh.
    m_installButton->hide();
    m_progressIndicator->hide();
    m_imgLogoView->hide();
    m_titleTextField->setText(localized("Install \"Vuzuzoze Dizuri\" on your Browser"));
    m_contentTextField->setText(
        localized("The installed Vuzuzoze Dizuri will appear above on the video and you can click it to download directly."));
    m_lblDontNeed->setStringValue(localized("I don't need it!"));
    applyLayoutRule(installed, updateDue);
    if (m_introduceView && m_introduceView->isVisible())
        centreIntroduceView();
}

void BrowserExtensionInstallViewController::applyLayoutRule(bool installed, bool updateDue)
{
    const bool dontNeed = QSettings().value(QLatin1String(DontNeedKey)).toBool();
    // Safari is no browser of this system: its column shows only where it is installed.
    const bool safari = m_manager->isSafariInstalled();
    for (const char *part : {"picture", "caption"})
        if (auto *w = qobject_cast<QWidget *>(m_safariButton->property(part).value<QObject *>()))
            w->setVisible(safari);
    m_safariButton->setVisible(safari);
    m_safariButton->setEnabled(safari);
    // Cases: installed with nothing to update, or declined, shows the introduce view. Installed
    // with an update due and not declined shows the box with update labels. Not installed shows
    // the box unless declined. For example, installed=true, updateDue=true, dontNeed=false gives
    // showIntro=false.
    bool showIntro;
    if (installed) {
        showIntro = !updateDue || dontNeed;
        if (!showIntro) {
            m_installButton->setText(localized("Update"));
            m_safariButton->setText(localized("Install"));
            m_chromeButton->setText(localized("Install"));
            // Firefox's button says Update only when its own installed version is below the
            // shipped one.
            m_firefoxButton->setText(m_manager->isFirefoxExtensionUpdateEnableNamed(m_firefoxId) ? localized("Update") : localized("Install"));
        }
    } else {
        for (QPushButton *b : {m_installButton, m_safariButton, m_chromeButton, m_firefoxButton})
            b->setText(localized("Install"));
        // When nothing is installed, each browser's button is enabled only if that browser's
        // program is found.
        m_safariButton->setEnabled(m_manager->isSafariInstalled());
        m_chromeButton->setEnabled(m_manager->isChromeInstalled());
        m_firefoxButton->setEnabled(m_manager->isFirefoxInstalled());
        showIntro = dontNeed;
    }
    const struct
    {
        QPushButton *button;
        BrowserPictures::Browser browser;
        bool here;
    } pictures[] = {{m_safariButton, BrowserPictures::Safari, m_manager->isSafariInstalled()},
                    {m_chromeButton, BrowserPictures::Chrome, m_manager->isChromeInstalled()},
                    {m_firefoxButton, BrowserPictures::Firefox, m_manager->isFirefoxInstalled()}};
    // Drawn again only when a browser came or went (the rule runs every second).
    for (const auto &p : pictures) {
        auto *label = qobject_cast<QLabel *>(p.button->property("picture").value<QObject *>());
        // The first pass always draws, because the pixmap is still null. After that, a label is
        // redrawn only when its stored "here" differs from the browser's current presence.
        if (!label || (!label->pixmap().isNull() && label->property("here").toBool() == p.here))
            continue;
        label->setProperty("here", p.here);
        label->setPixmap(QPixmap::fromImage(BrowserPictures::picture(p.browser, PictureSide, p.here)));
    }
    // The introduce view may be null. In that case showIntro only hides the box and nothing takes
    // its place.
    if (m_introduceView)
        m_introduceView->setVisible(showIntro);
    m_installBoxView->setVisible(!showIntro);
}

void BrowserExtensionInstallViewController::centreIntroduceView()
{
    if (!m_introduceView || !m_view)
        return;
    const QSize size = m_introduceView->size();
    // Centres within the page. For example, a 560x340 page and a 300x200 view give the position
    // (130, 70).
    m_introduceView->move((m_view->width() - size.width()) / 2, (m_view->height() - size.height()) / 2);
}

void BrowserExtensionInstallViewController::setIntroduceView(QWidget *view)
{
    // A previous introduce view other than the new one is deleted. Passing the same view again
    // keeps it.
    if (m_introduceView && m_introduceView != view)
        delete m_introduceView.data();
    m_introduceView = view;
    if (!view || !m_view)
        return;
    view->setParent(m_view);
    // The size is taken from the hint but never below the view's minimum size.
    view->resize(view->sizeHint().expandedTo(view->minimumSize()));
    centreIntroduceView();
    // The view stays hidden until the layout rule decides, so it cannot flash over the box.
    view->hide();
    // The next refresh shows it when the layout rule says so; do it now rather than a second on.
    QTimer::singleShot(0, this, [this] {
        installedExtensionVersionDidChange2(m_manager->installedSafariExtensionVersionNamed(m_safariName),
                                            m_manager->installedChromeExtensionVersionNamed(m_chromeId),
                                            m_manager->installedFirefoxExtensionVersionNamed(m_firefoxId));
    });
}

void BrowserExtensionInstallViewController::install()
{
    // The 100 ms delay lets the hidden button and the shown bar paint before the work starts. The
    // path is chosen from the button text that applyLayoutRule set.
    m_installButton->hide();
    m_progressIndicator->show();
    if (m_installButton->text() == localized("Update"))
        QTimer::singleShot(100, this, &BrowserExtensionInstallViewController::silentUpdate);
    else
        QTimer::singleShot(100, this, &BrowserExtensionInstallViewController::installExtensionsInNewThread);
}

void BrowserExtensionInstallViewController::installSafariExtension()
{
    m_manager->installSafariExtension(m_safariName);
}

void BrowserExtensionInstallViewController::installChromeExtension()
{
    // Chrome's button does not install anything. It opens a guide, either in a Chromium-family
    // browser or in the default browser.
    m_manager->gotoChromeExtensionGuide(m_chromeGuideUrl);
}

void BrowserExtensionInstallViewController::installFirefoxExtension()
{
    m_manager->installFirefoxExtension(m_firefoxId);
}

void BrowserExtensionInstallViewController::clickDontNeedit()
{
    // Once the flag is stored, every later run of applyLayoutRule keeps the introduce view in
    // front.
    QSettings().setValue(QLatin1String(DontNeedKey), true);
    if (m_introduceView)
        m_introduceView->show();
    m_installBoxView->hide();
}

void BrowserExtensionInstallViewController::installExtensionsInNewThread()
{
    // The strings and the manager pointer are copied so the pool thread touches no member. The
    // QPointer tells the reply whether this page was destroyed meanwhile.
    QPointer<BrowserExtensionInstallViewController> self(this);
    BrowserExtensionManager *manager = m_manager;
    const QString safari = m_safariName, chrome = m_chromeId, firefox = m_firefoxId;
    QThreadPool::globalInstance()->start([self, manager, safari, chrome, firefox] {
        // These manager calls run on the pool thread, and each browser is installed into only when
        // its program is found.
        if (manager->isChromeInstalled())
            manager->installChromeExtension(chrome);
        if (manager->isFirefoxInstalled())
            manager->installFirefoxExtension(firefox);
        if (manager->isSafariInstalled())
            manager->installSafariExtension(safari);
        // With the manager as context, the lambda is queued to the manager's thread. finishInstall
        // therefore runs there and not on the pool thread.
        QMetaObject::invokeMethod(manager, [self] {
            if (self)
                self->finishInstall(true);
        });
    });
}

// Runs on this object's thread after the delay. Safari and Firefox are reinstalled only where the
// manager reports an update, and Chrome has no update step here.
void BrowserExtensionInstallViewController::silentUpdate()
{
    if (m_manager->isSafariExtensionUpdateEnableNamed(m_safariName))
        m_manager->installSafariExtension(m_safariName);
    if (m_manager->isFirefoxExtensionUpdateEnableNamed(m_firefoxId))
        m_manager->installFirefoxExtension(m_firefoxId);
    // false leaves the installed flag as it was. The update path only runs when the page already
    // counted as installed.
    finishInstall(false);
}

void BrowserExtensionInstallViewController::finishInstall(bool markInstalled)
{
    // Only the browser columns, the note and the link stay visible.
    m_progressIndicator->hide();
    m_installButton->hide();
    m_contentTextField->hide();
    m_titleTextField->hide();
    m_imgLogoView->hide();
    // Kept in the user's settings: the program's own files are not ours to write.
    if (markInstalled)
        QSettings().setValue(QLatin1String(InstalledKey), true);
    // Emitted at the end of both the bulk install and the update path.
    emit installFinished();
}
