/*
 * A modal feedback dialog in which the user writes a description and an email address, may attach
 * logs and a screenshot, and submits. A FeedBackSendJob sends the report on a worker thread, while
 * a stacked widget shows one of five pages indexed by the state value: write, sending, failed,
 * succeeded and not configured. clickSubmit reads the form on the GUI thread and starts the job.
 * jobEnded is queued back onto the application object and applies a result only when that job is
 * still current and not cancelled. Cancel, close and destruction all go through
 * _cancelMessageSending, and a description left unsent at the application's quit is written to a
 * text file and announced.
 */
#include "feedback/FeedBack.h"

#include "controls/BackgroundView.h"
#include "controls/MGCheckButton.h"
#include "controls/MGHoverButton.h"
#include "controls/MGProgressIndicator.h"
#include "controls/PlaceHolderTextView.h"
#include "controls/PlainGlyphs.h"
#include "controls/PlainText.h"
#include "controls/QFileDialogWholeText.h"
#include "outside/crashreporter/BugSplat.h"
#include "platform/AppPaths.h"
#include "platform/DesktopNotification.h"
#include "platform/FilePanelFolder.h"
#include "platform/MainBundle.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/SafeFileReader.h"
#include "platform/log/ScribletLogger.h"
#include "shell/GolobFun.h"
#include "shell/NSWindowCommon.h"
#include "shell/ShellDialog.h"
#include "shell/UIManager.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScreen>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QThread>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// The report is offered where the user last saved one.
const QString ReportFolderKey = QStringLiteral("FeedbackReportFolder");

QString loc(const char *text)
{
    return MainBundle::localizedString(text);
}

const QRegularExpression &emailPattern()
{
    static const QRegularExpression re(QStringLiteral("^\\w+([-+.]\\w+)*@\\w+([-.]\\w+)*\\.\\w+([-.]\\w+)*$"));
    return re;
}

// The first address in a Thunderbird profile's settings ("mail.identity.*.useremail").
QString emailFromMailClient()
{
    // Each profile root is searched recursively for prefs.js files, and the first valid address
    // found wins, in directory-iteration order.
    const QString home = QDir::homePath();
    static const QRegularExpression pref(QStringLiteral("user_pref\\(\"mail\\.identity\\.[^\"]+\\.useremail\",\\s*\"([^\"]+)\"\\)"));
    for (const QString &root : {home + QStringLiteral("/.thunderbird"), home + QStringLiteral("/snap/thunderbird/common/.thunderbird")}) {
        QDirIterator it(root, {QStringLiteral("prefs.js")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            // Files that cannot be opened, or are larger than 4 MiB, are skipped rather than read
            // whole into memory.
            if (!SafeFileReader::open(f) || f.size() > 4 * 1024 * 1024)
                continue;
            // Only the first useremail entry of each file is tried; when it is invalid, later
            // identities in the same file are not looked at.
            const auto m = pref.match(QString::fromUtf8(f.readAll()));
            if (m.hasMatch() && FeedBack::isEmailValid(m.captured(1)))
                return m.captured(1);
        }
    }
    return {};
}

// user.email of the user's git settings.
QString emailFromGitConfig()
{
    const QString xdg = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // The home-directory file is read before the XDG one, and the first valid address in either
    // ends the search.
    for (const QString &path : {QDir::homePath() + QStringLiteral("/.gitconfig"), xdg + QStringLiteral("/git/config")}) {
        QFile f(path);
        if (!SafeFileReader::open(f) || f.size() > 1024 * 1024)
            continue;
        bool inUser = false;
        for (const QByteArray &raw : f.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            // A section header switches the state. Any header starting with [user counts, so
            // quoted subsections are searched too.
            if (line.startsWith(QLatin1Char('[')))
                inUser = line.startsWith(QLatin1String("[user"));
            else if (inUser && line.section(QLatin1Char('='), 0, 0).trimmed() == QLatin1String("email")) {
                const QString email = line.section(QLatin1Char('='), 1).trimmed();
                if (FeedBack::isEmailValid(email))
                    return email;
            }
        }
    }
    return {};
}

QString notConfiguredText()
{
    return loc("No feedback service is configured in this build, so the report cannot be mailed. "
               "Save the report archive and send it to the developers yourself.");
}

QLabel *makeLabel(const QString &text, QWidget *parent, int pointSize = 12)
{
    auto *label = new QLabel(parent);
    // A saved report's path is shown as it is.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    QFont f = label->font();
    f.setPointSize(pointSize);
    label->setFont(f);
    label->setWordWrap(true);
    return label;
}

// A saved report's path in label whole: a sign no desktop font has in its plain form, and a
// name longer than the line broken where a label cannot (it wraps between words alone).
void showPath(QLabel *label, const QString &text)
{
    // The break width is the label's current contents width, so the text fits the label as it is
    // laid out at this moment.
    const QString drawn = PlainGlyphs::drawable(text, label->font());
    label->setText(PlainText::breakLongWords(drawn, label->fontMetrics(), label->contentsRect().width()));
}
}

// The configuration is read once from the bundle info here; each submission works on a copy of it.
FeedBack::FeedBack(QWidget *parent) : QDialog(parent), m_config(FeedBackConfig::fromInfoPlist())
{
    setObjectName(QStringLiteral("FeedBackWinCtrl"));
    setWindowTitle(loc("Feedback"));
    setModal(true);
    setFocusPolicy(Qt::StrongFocus);
    resize(560, 540);
    NSWindowCommon::zoomButtonHidden(this, true);
    NSWindowCommon::miniButtonHidden(this, true);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_titleBarView = new BackgroundView(this);
    m_titleBarView->setBackgroundColor(QColor(Qt::white), false);
    m_titleBarView->setBottomLineColor(QColor::fromRgbF(0.876f, 0.884f, 0.888f), false);
    m_titleBarView->setBoundsToMask(1);
    m_titleBarView->setFixedHeight(36);
    auto *titleLayout = new QHBoxLayout(m_titleBarView);
    titleLayout->setContentsMargins(16, 0, 16, 0);
    auto *title = makeLabel(loc("Feedback"), m_titleBarView, 13);
    title->setAlignment(Qt::AlignCenter);
    titleLayout->addWidget(title);
    root->addWidget(m_titleBarView);

    m_stateTabView = new QStackedWidget(this);
    // Pages are added in state order, because _switchSendState uses the state value as the page
    // index.
    m_stateTabView->addWidget(buildWritePage());

    m_sendingCancelBtn = makeButton(loc("Cancel"), QStringLiteral("sendingCancelButton"));
    // The progress indicator is inserted at layout index 1, between the page's top stretch and its
    // icon.
    QWidget *sending = buildStatePage(loc("Sending message..."), &m_messageSendingLabel, QString(), {m_sendingCancelBtn});
    m_sendingProgressIndicator = new MGProgressIndicator(sending);
    m_sendingProgressIndicator->setIndeterminate(true);
    m_sendingProgressIndicator->setFixedSize(48, 48);
    static_cast<QVBoxLayout *>(sending->layout())->insertWidget(1, m_sendingProgressIndicator, 0, Qt::AlignHCenter);
    m_stateTabView->addWidget(sending);

    m_failedExitBtn = makeButton(loc("Exit"), QStringLiteral("failedExitButton"));
    m_failedRetryBtn = makeButton(loc("Retry"), QStringLiteral("retryButton"));
    m_stateTabView->addWidget(buildStatePage(loc("Submission failed. Please try again."), &m_submitFailedLabel,
                                             QStringLiteral("toolbox-120_"), {m_failedExitBtn, m_failedRetryBtn}));
    m_succeedOKBtn = makeButton(loc("OK"), QStringLiteral("okButton"));
    m_stateTabView->addWidget(buildStatePage(loc("Submit Successfully!"), &m_submitSucceedLabel,
                                             QStringLiteral("toolbox-111_"), {m_succeedOKBtn}));
    m_notConfiguredExitBtn = makeButton(loc("Exit"), QStringLiteral("notConfiguredExitButton"));
    m_saveReportBtn = makeButton(loc("Save Report..."), QStringLiteral("saveReportButton"));
    // This page's icon view is kept, so that saving a report can change the icon later.
    m_stateTabView->addWidget(buildStatePage(notConfiguredText(), &m_notConfiguredLabel, QStringLiteral("toolbox-120_"),
                                             {m_notConfiguredExitBtn, m_saveReportBtn}, &m_notConfiguredIconView));
    m_notConfiguredIconView->setObjectName(QStringLiteral("notConfiguredIconView"));
    root->addWidget(m_stateTabView, 1);

    connect(m_submitBtn, &QAbstractButton::clicked, this, &FeedBack::clickSubmit);
    connect(m_failedRetryBtn, &QAbstractButton::clicked, this, &FeedBack::clickSubmit);
    // Every leaving button on every page cancels any running job before the dialog is rejected.
    for (MGHoverButton *b : {m_cancelBtn, m_sendingCancelBtn, m_failedExitBtn, m_succeedOKBtn, m_notConfiguredExitBtn})
        connect(b, &QAbstractButton::clicked, this, &FeedBack::cancelSubmit);
    connect(m_saveReportBtn, &QAbstractButton::clicked, this, &FeedBack::saveReport);
    // The field loses focus, and so finishes editing, while this window is being destroyed:
    // the slot reaches the field alone, never this half-destroyed window.
    QLineEdit *email = m_emailTextField;
    connect(email, &QLineEdit::editingFinished, email, [email] { email->setText(email->text().trimmed()); });
    // Runs last because _switchSendState touches the progress indicator, which must already exist.
    _switchSendState(WriteMessage);
    // On the quit notification, a description that done() marked as unsent is written to the
    // application support folder.
    NotificationCenter::defaultCenter().addObserver(this, NotificationNames::FENNIXPROWillQuitNotification, [this](const Notification &) {
        if (m_unsentAtQuit)
            keepUnsentReport(AppPaths::applicationSupport());
    });
}

FeedBack::~FeedBack()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    _cancelMessageSending();
    // A cancelled job cuts its connection and ends in moments; its thread must not outlive the
    // program's objects, so it is waited for, but never longer than a quit may take: a thread
    // still running then holds only its own job, and the process ends it.
    const QDeadlineTimer deadline(JobEndWaitMs);
    // One deadline covers all threads together, so the total wait stays within JobEndWaitMs
    // however many jobs ran. Threads already deleted leave null QPointers and are skipped.
    for (const QPointer<QThread> &t : std::as_const(m_threads))
        if (t && !t->wait(deadline))
            ScribletLogInfo(QStringLiteral("==>>a feedback job did not end within %1 ms; left to the process's end").arg(JobEndWaitMs));
}

// Buttons start out parented to the dialog; buildStatePage reparents the ones it is given to its
// page.
MGHoverButton *FeedBack::makeButton(const QString &title, const QString &name)
{
    auto *b = new MGHoverButton(this);
    b->setObjectName(name);
    b->setButtonDisplayType(MGHoverButton::DisplayAccentText);
    b->setTitle(title);
    QFont f = b->font();
    f.setPointSize(11);
    b->setFont(f);
    b->setMinimumSize(96, 30);
    return b;
}

QWidget *FeedBack::buildWritePage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("WriteMessage"));
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(24, 16, 24, 16);
    v->setSpacing(10);

    auto *greeting = makeLabel(loc("We'd love to hear from you!"), page, 15);
    greeting->setStyleSheet(QStringLiteral("color: rgb(32, 192, 91);"));
    v->addWidget(greeting);

    auto *emailRow = new QHBoxLayout;
    auto *emailLabel = makeLabel(loc("Email:"), page);
    emailLabel->setWordWrap(false);
    m_emailTextField = new QLineEdit(page);
    m_emailTextField->setObjectName(QStringLiteral("emailField"));
    m_emailTextField->setPlaceholderText(loc("Your email address, so we can answer you"));
    m_emailTextField->setMinimumHeight(28);
    emailRow->addWidget(emailLabel);
    emailRow->addWidget(m_emailTextField, 1);
    v->addLayout(emailRow);

    m_descriptionTextView = new PlaceHolderTextView(page);
    m_descriptionTextView->setObjectName(QStringLiteral("descriptionView"));
    m_descriptionTextView->setPlaceHolderStr(
        loc("Please describe the problem or your suggestion for %1. The more details, the better we can help.")
            .arg(MainBundle::infoString(QStringLiteral("CFBundleDisplayName"))));
    m_descriptionTextView->setMinimumHeight(150);
    v->addWidget(m_descriptionTextView, 1);

    auto *attachRow = new QHBoxLayout;
    auto *boxes = new QVBoxLayout;
    m_logCheckBox = new MGCheckButton(page);
    m_logCheckBox->setObjectName(QStringLiteral("logCheckBox"));
    m_logCheckBox->setTitle(loc("Attach a file"));
    m_screenCheckBox = new MGCheckButton(page);
    m_screenCheckBox->setObjectName(QStringLiteral("screenCheckBox"));
    m_screenCheckBox->setTitle(loc("Include a screenshot:"));
    boxes->addWidget(m_logCheckBox);
    boxes->addWidget(m_screenCheckBox);
    m_attachmentUsageLabel = makeLabel(
        MainBundle::localizedString(QStringLiteral("Attachment Usage tip"), QStringLiteral("FeedBackWinCtrl")), page, 10);
    m_attachmentUsageLabel->setObjectName(QStringLiteral("attachmentUsageLabel"));
    m_attachmentUsageLabel->setStyleSheet(QStringLiteral("color: rgb(128, 128, 128);"));
    boxes->addWidget(m_attachmentUsageLabel);
    boxes->addStretch(1);
    attachRow->addLayout(boxes, 1);
    m_screenImageView = new QLabel(page);
    m_screenImageView->setFixedSize(176, 110);
    m_screenImageView->setAlignment(Qt::AlignCenter);
    m_screenImageView->setStyleSheet(QStringLiteral("border: 1px solid rgb(210, 210, 210); background: white;"));
    attachRow->addWidget(m_screenImageView, 0, Qt::AlignTop);
    v->addLayout(attachRow);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancelBtn = makeButton(loc("Cancel"), QStringLiteral("cancelButton"));
    m_submitBtn = makeButton(loc("Submit"), QStringLiteral("submitButton"));
    buttons->addWidget(m_cancelBtn);
    buttons->addWidget(m_submitBtn);
    v->addLayout(buttons);
    return page;
}

// Lays out a centred page: stretch, icon, fixed-width message label, stretch, then the buttons in
// a centred row. *label is always set, but *iconView only when it is given. An empty or unknown
// slice leaves the icon blank.
QWidget *FeedBack::buildStatePage(const QString &text, QLabel **label, const QString &iconSlice,
                                  const QList<MGHoverButton *> &buttons, QLabel **iconView)
{
    auto *page = new QWidget(this);
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(32, 32, 32, 24);
    v->addStretch(1);
    auto *icon = new QLabel(page);
    icon->setAlignment(Qt::AlignCenter);
    if (!iconSlice.isEmpty()) {
        const QImage image = UIManager::sliceNamedInToolbox(iconSlice);
        if (!image.isNull())
            icon->setPixmap(QPixmap::fromImage(image));
    }
    v->addWidget(icon);
    if (iconView)
        *iconView = icon;
    *label = makeLabel(text, page, 14);
    (*label)->setAlignment(Qt::AlignCenter);
    // Wrapped texts get their height from this width.
    (*label)->setFixedWidth(460);
    v->addWidget(*label, 0, Qt::AlignHCenter);
    v->addStretch(1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    for (MGHoverButton *b : buttons) {
        b->setParent(page);
        row->addWidget(b);
    }
    row->addStretch(1);
    v->addLayout(row);
    return page;
}

void FeedBack::resetFeedback()
{
    // The address kept in m_email wins; otherwise one is looked up in the user's mail-client
    // settings, then in the git settings.
    const QString address = !m_email.isEmpty() ? m_email : findUserEmail();
    m_emailTextField->setText(address);
    m_descriptionTextView->setPlaceHolderStr(m_descriptionTextView->placeHolderStr());
    m_logCheckBox->setState(1);
    m_screenCheckBox->setState(1);
    // Both boxes are checked again, and a fresh screenshot is taken each time the form is reset.
    updateScreenShot();
    _switchSendState(WriteMessage);
    // No field keeps the focus, so both placeholders show until the user clicks.
    setFocus(Qt::OtherFocusReason);
}

void FeedBack::updateScreenShot()
{
    QImage image;
    // grabWindow(0) captures the whole primary screen. With no screen, the image stays null, which
    // clears the preview and keeps any screenshot out of the form.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        image = screen->grabWindow(0).toImage();
    setScreenshot(image);
}

void FeedBack::setScreenshot(const QImage &image)
{
    m_screenshot = image;
    if (image.isNull())
        m_screenImageView->clear();
    else
        m_screenImageView->setPixmap(QPixmap::fromImage(image.scaled(m_screenImageView->size() - QSize(4, 4),
                                                                    Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void FeedBack::setFrameOriginWithParentRect(const QRect &parentRect)
{
    // A null or empty parent rectangle centres the dialog on the primary screen's available area
    // instead.
    if (parentRect.isNull() || parentRect.isEmpty()) {
        if (QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
        return;
    }
    // Centres by frame size: a 1000x800 parent at (100,50) with a 560x540 frame gives (320,180).
    move(parentRect.x() + (parentRect.width() - frameGeometry().width()) / 2,
         parentRect.y() + (parentRect.height() - frameGeometry().height()) / 2);
}

bool FeedBack::isEmailValid(const QString &email)
{
    return emailPattern().match(email).hasMatch();
}

bool FeedBack::isProblemDescriptionValid() const
{
    const QString text = m_descriptionTextView->userText().trimmed();
    // Whitespace alone counts as no description, and so does text equal to the placeholder.
    return !text.isEmpty() && text != m_descriptionTextView->placeHolderStr();
}

QString FeedBack::findUserEmail()
{
    QString email = emailFromMailClient();
    if (email.isEmpty())
        email = emailFromGitConfig();
    return email;
}

QString FeedBack::stateText() const
{
    // Gives the shown page's message; the write page has none and gives an empty string.
    switch (m_state) {
    case Sending:
        return m_messageSendingLabel->text();
    case Failed:
        return m_submitFailedLabel->text();
    case Succeed:
        return m_submitSucceedLabel->text();
    case NotConfigured:
        return m_notConfiguredLabel->text();
    default:
        return {};
    }
}

void FeedBack::clickSubmit()
{
    // The description is checked before the email, so only the first problem gets the shake and
    // the focus.
    if (!isProblemDescriptionValid()) {
        if (m_state != WriteMessage)
            _switchSendState(WriteMessage);
        NSWindowCommon::shakeWindow(this);
        m_descriptionTextView->setFocus();
        return;
    }
    if (!isEmailValid(m_emailTextField->text().trimmed())) {
        if (m_state != WriteMessage)
            _switchSendState(WriteMessage);
        NSWindowCommon::shakeWindow(this);
        m_emailTextField->setFocus();
        return;
    }
    // Any earlier job is cancelled first, so only the job started below can still reach the result
    // pages.
    _cancelMessageSending();

    // The form is read here, on the GUI thread; the job never touches a widget.
    FeedBackConfig config = m_config;
    config.productLogPaths = m_productLogPaths;
    // An empty crash-report folder in the configuration falls back to the crash reporter's own
    // folder.
    if (config.crashReportsFolder.isEmpty())
        config.crashReportsFolder = BugSplat::reportsFolder();
    config.failedURLs = GolobFun::getLastFailedURLS();
    FeedBackForm form;
    form.includeLogs = m_logCheckBox->state() == 1;
    form.email = m_emailTextField->text().trimmed();
    form.description = m_descriptionTextView->userText();
    // The screenshot goes in only when its box is checked and one was taken; it is encoded as JPEG
    // at quality 60 into the form.
    if (m_screenCheckBox->state() == 1 && !m_screenshot.isNull()) {
        QBuffer buffer(&form.screenshotJpeg);
        buffer.open(QIODevice::WriteOnly);
        m_screenshot.save(&buffer, "JPG", 60);
    }

    auto job = std::make_shared<FeedBackSendJob>(std::move(config), std::move(form));
    m_job = job;
    QPointer<FeedBack> self(this);
    // The closure holds the job by shared_ptr, so the job can outlive the dialog, and self is a
    // QPointer, so a result for a destroyed dialog is dropped.
    QThread *thread = QThread::create([job, self] {
        const auto result = job->run();
        // The result is posted to qApp, so the call runs on the GUI thread; the self check guards
        // against a dialog deleted in the meantime.
        QMetaObject::invokeMethod(qApp, [job, self, result] {
            if (self)
                self->jobEnded(job.get(), int(result));
        }, Qt::QueuedConnection);
    });
    // Each thread deletes itself once finished, which nulls its QPointer, and those nulls are
    // pruned before each new entry.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_threads.removeAll(nullptr);
    m_threads.append(thread);
    thread->start();
    _switchSendState(Sending);
}

void FeedBack::jobEnded(FeedBackSendJob *job, int result)
{
    // A cancelled job's end is not shown.
    if (job != m_job.get() || job->isCancelled())
        return;
    // The error text feeds the failure log line below, and the archive feeds saveReport.
    m_lastError = job->errorText();
    m_reportArchive = job->reportArchive();
    m_job.reset();
    switch (FeedBackSendJob::Result(result)) {
    case FeedBackSendJob::Result::Sent:
        ScribletLogInfo(QStringLiteral("feedback sent"));
        _switchSendState(Succeed);
        break;
    case FeedBackSendJob::Result::NotConfigured:
        ScribletLogInfo(QStringLiteral("feedback not sent: no feedback service is configured"));
        _switchSendState(NotConfigured);
        break;
    case FeedBackSendJob::Result::Failed:
        ScribletLogInfo(QStringLiteral("feedback failed: %1").arg(m_lastError));
        _switchSendState(Failed);
        break;
    case FeedBackSendJob::Result::Cancelled:
        break;
    }
}

void FeedBack::saveReport()
{
    // With no archive, the not-configured label says so instead of opening a save panel.
    if (m_reportArchive.isEmpty()) {
        m_notConfiguredLabel->setText(loc("The report could not be made, so there is nothing to save."));
        return;
    }
    QString path;
    // m_chooseSaveFile, when set, replaces the panel; an empty path from either source means
    // nothing is saved.
    if (m_chooseSaveFile) {
        path = m_chooseSaveFile();
    } else {
        QFileDialog panel(this, loc("Save Report"),
                          QDir(FilePanelFolder::folderFor(ReportFolderKey, FilePanelFolder::Kind::Documents))
                              .filePath(QStringLiteral("feedback-report.tar.gz")),
                          loc("Archives (*.tar.gz)"));
        panel.setOption(QFileDialog::DontUseNativeDialog, true);
        panel.setAcceptMode(QFileDialog::AcceptSave);
        panel.setFileMode(QFileDialog::AnyFile);
        QFileDialogWholeText::showWholeTexts(&panel);
        if (panel.exec() == QDialog::Accepted && !panel.selectedFiles().isEmpty())
            path = panel.selectedFiles().constFirst();
    }
    if (path.isEmpty())
        return;
    // The folder is remembered before writing, so the next panel opens there even if this save
    // fails.
    FilePanelFolder::remember(ReportFolderKey, path);
    QSaveFile file(path);
    // The report holds the logs: readable by the user alone, as they are.
    if (file.open(QIODevice::WriteOnly) && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        && file.write(m_reportArchive) == m_reportArchive.size() && file.commit()) {
        showPath(m_notConfiguredLabel, loc("The report was saved to %1.").arg(QDir::toNativeSeparators(path)));
        setNotConfiguredIcon(QStringLiteral("toolbox-111_"));
    } else
        showPath(m_notConfiguredLabel, loc("The report could not be saved to %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
}

// Used by every cancel, exit and OK button: any job is cancelled, then the dialog closes as
// rejected.
void FeedBack::cancelSubmit()
{
    _cancelMessageSending();
    reject();
}

void FeedBack::done(int result)
{
    // The quit ends every box unanswered: a report written and not sent is told at the quit.
    if (ShellDialog::applicationQuitting() && isVisible() && m_state != Succeed
        && !m_descriptionTextView->userText().trimmed().isEmpty())
        m_unsentAtQuit = true;
    QDialog::done(result);
}

QString FeedBack::keepUnsentReport(const QString &folder)
{
    // The flag is cleared first, so a later notification does not write the same text again.
    m_unsentAtQuit = false;
    const QString email = m_emailTextField->text().trimmed();
    // The email line comes first only when an address is present, then the description with a
    // trailing newline.
    const QString text = (email.isEmpty() ? QString() : loc("E-mail: %1").arg(email) + QStringLiteral("\n\n"))
                         + m_descriptionTextView->userText() + u'\n';
    // A name of its own each time: an earlier report kept this way is never written over.
    const QString path = folder + QStringLiteral("/Unsent feedback %1.txt").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh.mm.ss.zzz")));
    QSaveFile file(path);
    QString why;
    // mkpath also succeeds when the folder already exists. why stays empty only when the file was
    // fully written and committed.
    if (!QDir().mkpath(folder))
        why = loc("its folder %1 cannot be made").arg(folder);
    else if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) != text.toUtf8().size() || !file.commit())
        why = file.errorString();
    const QString told = why.isEmpty()
                             ? loc("The feedback you were writing was not sent; its text is kept in \"%1\".").arg(path)
                             : loc("The feedback you were writing was not sent and could not be kept (%1).").arg(why);
    // The message also goes to standard error, together with the description itself when it could
    // not be kept, so the text is not lost.
    std::fprintf(stderr, "FennixPro: %s\n", qPrintable(told));
    if (!why.isEmpty())
        std::fprintf(stderr, "%s", qPrintable(text));
    std::fflush(stderr);
    // The result only changes the log line, which notes when the message reached standard error
    // alone.
    const bool shown = DesktopNotification::notifyAndWait(loc("Feedback not sent"), told);
    ScribletLogInfo(QStringLiteral("==>>feedback not sent at the quit (told: %1)%2")
                        .arg(told, shown ? QString() : QStringLiteral(" (no desktop notification: standard error only)")));
    // Gives the kept file's path, or an empty string when the text could not be kept.
    return why.isEmpty() ? path : QString();
}

void FeedBack::closeEvent(QCloseEvent *event)
{
    // Closing the window cancels the job just as the leaving buttons do.
    _cancelMessageSending();
    QDialog::closeEvent(event);
}

void FeedBack::_cancelMessageSending()
{
    // Cancelling marks the job so jobEnded ignores it. Dropping the pointer does not end the job,
    // because its thread still holds a reference.
    if (m_job)
        m_job->cancel();
    m_job.reset();
}

void FeedBack::_switchSendState(int state)
{
    m_sendingProgressIndicator->stopAnimation();
    // Out-of-range states fall back to the write page, so the page index stays valid.
    if (state < WriteMessage || state > NotConfigured)
        state = WriteMessage;
    m_state = state;
    m_stateTabView->setCurrentIndex(state);
    if (state == Sending)
        m_sendingProgressIndicator->startAnimation();
    // Entering this state restores the default text and icon, replacing any saved-report message
    // from an earlier visit.
    if (state == NotConfigured) {
        m_notConfiguredLabel->setText(notConfiguredText());
        setNotConfiguredIcon(QStringLiteral("toolbox-120_"));
    }
    emit sendStateChanged(state);
}

void FeedBack::setNotConfiguredIcon(const QString &slice)
{
    // The slice name is also stored as a property, so the shown icon can be read back; an unknown
    // slice clears the image.
    m_notConfiguredIconView->setProperty("slice", slice);
    const QImage image = UIManager::sliceNamedInToolbox(slice);
    if (image.isNull())
        m_notConfiguredIconView->clear();
    else
        m_notConfiguredIconView->setPixmap(QPixmap::fromImage(image));
}
