/*
 * Tests the feedback window and its send job with googletest, driving the real widgets by object
 * name through QTest clicks and key presses. The FeedBackTest fixture opens a fresh window for
 * each test over two log files in a temporary folder, one log path that does not exist, and a
 * generated screenshot. Services brings up a trusted test certificate, an HTTPS stub that hands
 * out scrambled account documents, and an aiosmtpd server that receives the mail. Saved reports
 * and sent mail are checked by unpacking their tar.gz with libarchive and by parsing the message
 * with a Python helper. Tests needing certificates or python3 skip when those are unavailable.
 */
#include "AiosmtpdServer.h"
#include "MailParse.h"
#include "ScrambledAccount.h"
#include "support/HttpsStub.h"
#include "support/TestCertificates.h"

#include "controls/MGCheckButton.h"
#include "controls/MGHoverButton.h"
#include "controls/PlaceHolderTextView.h"
#include "feedback/FeedBack.h"
#include "feedback/FeedBackRegistration.h"
#include "shell/ShellDialog.h"
#include "shell/ShellRegistry.h"
#include "shell/UIManager.h"
#include "feedback/FeedBackSendJob.h"
#include "feedback/FolderAssistant.h"
#include "platform/AppPaths.h"
#include "platform/MainBundle.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "support/WindowTexts.h"
#include "support/TestEnvironment.h"

#include <archive.h>
#include <archive_entry.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// name -> bytes of every file in a .tar.gz.
QMap<QString, QByteArray> untar(const QByteArray &archive)
{
    // An archive that cannot be opened yields an empty map.
    QMap<QString, QByteArray> files;
    struct archive *a = archive_read_new();
    archive_read_support_filter_gzip(a);
    archive_read_support_format_tar(a);
    if (archive_read_open_memory(a, archive.constData(), size_t(archive.size())) == ARCHIVE_OK) {
        struct archive_entry *entry = nullptr;
        // Reading stops at the first header that is not ARCHIVE_OK, so entries after a damaged one
        // are dropped.
        while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
            // The buffer is sized from the entry header so each entry is read whole in one call; a
            // later entry with the same path replaces an earlier one in the map.
            QByteArray bytes(qsizetype(archive_entry_size(entry)), '\0');
            archive_read_data(a, bytes.data(), size_t(bytes.size()));
            files.insert(QString::fromUtf8(archive_entry_pathname(entry)), bytes);
        }
    }
    // Freed whether or not the open succeeded.
    archive_read_free(a);
    return files;
}

// Returns the paths below folder relative to it, at any depth. For example, with folder "Screen",
// "Screen/x.jpg" gives "x.jpg", while "Screens/y" is left out because the match includes the
// slash.
QStringList namesUnder(const QMap<QString, QByteArray> &files, const QString &folder)
{
    QStringList names;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        if (it.key().startsWith(folder + QLatin1Char('/')))
            names.append(it.key().mid(folder.size() + 1));
    return names;
}

// Draws a fixed 640x400 picture, a gradient with a white box and a grey strip, so screenshot
// attachments have real content to encode.
QImage testScreen()
{
    QImage image(640, 400, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 640, 400);
    g.setColorAt(0, QColor(40, 90, 160));
    g.setColorAt(1, QColor(230, 240, 250));
    p.fillRect(image.rect(), g);
    p.fillRect(60, 60, 300, 180, Qt::white);
    p.fillRect(60, 60, 300, 24, QColor(220, 220, 220));
    return image;
}

class FeedBackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<FeedBack>();
        // Tests that send or save replace this empty config with their own before submitting.
        window->setConfig(FeedBackConfig {});
        appLog = logs.filePath(QStringLiteral("FennixPro.log"));
        failedLog = logs.filePath(QStringLiteral("DownloadFailedLog.plist"));
        writeFile(appLog, "application log line\n");
        writeFile(failedLog, "<plist/>\n");
        // The third path names a file never written, so the window meets a missing log alongside
        // the two real ones.
        window->setProductLogPaths({appLog, failedLog, logs.filePath(QStringLiteral("missing.log"))});
        window->resetFeedback();
        window->setScreenshot(testScreen());
        window->show();
        // An ASSERT failure in SetUp keeps the test body from running when the window never
        // appears.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), TestEnvironment::WindowWaitMs));
    }
    void TearDown() override
    {
        window.reset();
        // Withdraws any certificate trust a test granted; it runs after the window, and whatever
        // job it holds, is destroyed.
        TestCertificates::untrustAll();
    }

    // An ASSERT inside this void helper returns only from the helper; the calling test goes on but
    // is marked failed.
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Looks a widget up by object name among the window's descendants. A missing one records a
    // failure naming it and returns nullptr, so callers must expect a null result.
    template <typename T>
    T *child(const char *name)
    {
        T *w = window->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // The field is cleared first because resetFeedback may have filled in a guessed address. The
    // description view is clicked, as a user would, before keys are sent to it.
    void fillForm(const QString &email, const QString &description)
    {
        auto *field = child<QLineEdit>("emailField");
        field->clear();
        QTest::keyClicks(field, email);
        auto *view = child<PlaceHolderTextView>("descriptionView");
        QTest::mouseClick(view->viewport(), Qt::LeftButton);
        QTest::keyClicks(view, description);
    }

    void click(const char *button)
    {
        // A missing or hidden button fails here and the click is skipped; buttons for other send
        // states live in the same window and are hidden when not in use.
        auto *b = child<MGHoverButton>(button);
        ASSERT_TRUE(b && b->isVisible()) << button;
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // Spins the event loop until sendState equals state or ms pass; the 60 s default leaves room
    // for the round trips to the local stubs.
    bool waitForState(int state, int ms = 60000)
    {
        return QTest::qWaitFor([&] { return window->sendState() == state; }, ms);
    }

    // Saves a picture of the window under the FEEDBACK_GRAB_DIR string macro for looking at each
    // state by eye; it checks nothing.
    void grab(const char *name)
    {
        QDir().mkpath(QStringLiteral(FEEDBACK_GRAB_DIR));
        window->grab().save(QStringLiteral(FEEDBACK_GRAB_DIR "/%1.png").arg(QString::fromLatin1(name)));
    }

    // Owns the folder holding both log files and removes it with the fixture.
    QTemporaryDir logs;
    QString appLog, failedLog;
    std::unique_ptr<FeedBack> window;
};

// Brings up what a real send needs. start must succeed before serve or account is called, because
// both use accounts and smtp.
struct Services {
    TestCertificates certificates;
    std::unique_ptr<HttpsStub> accounts;
    std::unique_ptr<AiosmtpdServer> smtp;
    QString why;

    bool start()
    {
        // Missing certificate tooling is reported through why, and the sending tests then skip.
        if (!certificates.ok()) {
            why = certificates.why();
            return false;
        }
        // Trust is granted before the HTTPS stub and the SMTP server use the certificate, so the
        // window's TLS checks accept both.
        certificates.trust();
        accounts = std::make_unique<HttpsStub>(certificates);
        smtp = std::make_unique<AiosmtpdServer>(QStringLiteral("starttls"), certificates.certPath(), certificates.keyPath());
        // The && stops at the first failure, so smtp->start runs only if the stub is listening.
        if (!accounts->listen() || !smtp->start()) {
            why = smtp->why();
            return false;
        }
        return true;
    }
    // Serves the working account at path; the configuration that sends to the support mailbox
    // with it.
    FeedBackConfig serve(const QString &path)
    {
        accounts->setResponse(path, account(QStringLiteral("sender@example.org")));
        FeedBackConfig config;
        config.accountSource = accounts->url(path);
        config.supportMailbox = QStringLiteral("support@example.org");
        return config;
    }
    // A port of 0 stands for the aiosmtpd server's own port. A nonzero port points the account
    // elsewhere, as the fallback test does with a port nothing listens on.
    QByteArray account(const QString &address, quint16 port = 0) const
    {
        return scrambledAccountXml(QStringLiteral("localhost"), QString::number(port ? port : smtp->port()),
                                   QStringLiteral("user"), QStringLiteral("secret"), address);
    }
};

}

// Checks that parseAccount unscrambles a well-formed document, including a non-ASCII password, and
// that every malformed one gives no value and a non-empty error.
TEST(FeedBackSendJob, AccountDocumentTable)
{
    QString error;
    const auto good = FeedBackSendJob::parseAccount(
        scrambledAccountXml(QStringLiteral("smtp.example.org"), QStringLiteral("587"), QStringLiteral("u"),
                            QStringLiteral("p\u00e4ss"), QStringLiteral("a@example.org")),
        &error);
    ASSERT_TRUE(good.has_value()) << error.toStdString();
    EXPECT_EQ(good->value(QStringLiteral("hostname")).toString(), QStringLiteral("smtp.example.org"));
    EXPECT_EQ(good->value(QStringLiteral("password")).toString(), QStringLiteral("p\u00e4ss"));

    // The port must be a number from 1 to 65535, so 0, 70000 and a word all fail. So do a missing
    // port, an empty password, non-XML text, empty input, and a username whose text is not in
    // scrambled form.
    struct Case {
        const char *name;
        QByteArray xml;
    } bad[] = {
        {"no port", "<smtp><hostname>" + scrambleField("h").toLatin1() + "</hostname></smtp>"},
        {"port 0", scrambledAccountXml("h", "0", "u", "p", "a@b.c")},
        {"port too large", scrambledAccountXml("h", "70000", "u", "p", "a@b.c")},
        {"port not a number", scrambledAccountXml("h", "smtp", "u", "p", "a@b.c")},
        {"empty password", scrambledAccountXml("h", "587", "u", "", "a@b.c")},
        {"not XML", "<html><body>Server error"},
        {"empty", ""},
        {"field not scrambled", QByteArray(scrambledAccountXml("h", "587", "u", "p", "a@b.c"))
                                    .replace(scrambleField("u").toLatin1(), "\xc3\xa9\xc3\xa9")},
    };
    for (const auto &c : bad) {
        error.clear();
        EXPECT_FALSE(FeedBackSendJob::parseAccount(c.xml, &error).has_value()) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }

    // GetAccountsInfo refuses a plain http account source, and its error mentions https.
    EXPECT_FALSE(FeedBackSendJob::GetAccountsInfo(QUrl(QStringLiteral("http://127.0.0.1/interface.php")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("https")));
}

TEST(FeedBackSendJob, SubjectAndBody)
{
    // The subject joins the address and the pid between # separators ahead of the fixed contact
    // tags.
    EXPECT_EQ(FeedBackSendJob::subject(QStringLiteral("a@b.org"), QStringLiteral("42")),
              QStringLiteral("T#a@b.org#42#client:contact#Contact from product"));
    FeedBackConfig c;
    c.productName = QStringLiteral("Fennix Pro");
    c.productVersion = QStringLiteral("1.0");
    // Only name and version are set in this config. The body puts the version in full-width
    // parentheses and ends with five newlines, and unset fields must not show up as the text
    // (null).
    const QString body = FeedBackSendJob::body(c, QStringLiteral("it broke"));
    EXPECT_EQ(body, QStringLiteral("Fennix Pro (Linux)\uFF081.0\uFF09 Feedback\nDescription:it broke\n\n\n\n\n"));
    EXPECT_FALSE(body.contains(QStringLiteral("(null)")));
}

// createFolder returns the path of the folder it made or found. It returns an empty string for an
// empty name, an empty base, a name that climbs out with .. or an absolute name. Missing
// intermediate folders such as a/b are created.
TEST(FolderAssistant, CreateFolderAtPath)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    struct Case
    {
        QString folder, atPath, expected;
        bool made;
    } cases[] = {
        {QString(), root, QString(), false},
        {QStringLiteral("Log"), QString(), QString(), false},
        {QStringLiteral("Log"), root, root + QStringLiteral("/Log"), true},
        {QStringLiteral("Log"), root, root + QStringLiteral("/Log"), true}, // already there
        {QStringLiteral("Screen"), root + QStringLiteral("/a/b"), root + QStringLiteral("/a/b/Screen"), true},
        {QStringLiteral("../escape"), root + QStringLiteral("/a"), QString(), false},
        {QStringLiteral("/abs"), root, QString(), false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(FolderAssistant::createFolder(c.folder, c.atPath), c.expected) << c.folder.toStdString();
        if (c.made) {
            EXPECT_TRUE(QFileInfo(c.expected).isDir()) << c.expected.toStdString();
        }
    }
    // root/a/../escape would resolve to root/escape, so its absence shows the refused name created
    // nothing.
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/escape")));
}

TEST_F(FeedBackTest, AttachmentUsageTipShowsItsText)
{
    auto *label = child<QLabel>("attachmentUsageLabel");
    ASSERT_TRUE(label && label->isVisible());
    // A lookup that returns its own key means the string table had no text for it.
    const QString text = MainBundle::localizedString(QStringLiteral("Attachment Usage tip"), QStringLiteral("FeedBackWinCtrl"));
    EXPECT_NE(text, QStringLiteral("Attachment Usage tip")) << "the string table has no text for the key";
    EXPECT_EQ(label->text(), text);
    // bareKeys lists any window text still showing an untranslated key; the list is printed when
    // it is not empty.
    EXPECT_TRUE(WindowTexts::bareKeys(window.get()).isEmpty()) << WindowTexts::bareKeys(window.get()).join(u',').toStdString();
}

TEST_F(FeedBackTest, InvalidFormShakesAndFocusesTheField)
{
    grab("empty");
    // Each case leaves exactly one field bad. Submit must stay in WriteMessage and move focus to
    // that field.
    struct Case {
        const char *name;
        QString email;
        QString description;
        const char *focused;
    } cases[] = {
        {"placeholder description", QStringLiteral("user@example.org"), QString(), "descriptionView"},
        {"no dot after @", QStringLiteral("user@example"), QStringLiteral("text"), "emailField"},
    };
    for (const auto &c : cases) {
        window->resetFeedback();
        auto *field = child<QLineEdit>("emailField");
        field->setText(c.email);
        // An empty description is not typed at all, leaving the view showing only its placeholder.
        if (!c.description.isEmpty()) {
            QTest::mouseClick(child<PlaceHolderTextView>("descriptionView")->viewport(), Qt::LeftButton);
            QTest::keyClicks(child<PlaceHolderTextView>("descriptionView"), c.description);
        }
        click("submitButton");
        EXPECT_EQ(window->sendState(), FeedBack::WriteMessage) << c.name;
        // Focus is polled rather than checked at once, allowing up to 20 s for it to move after
        // the click.
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->focusWidget() == child<QWidget>(c.focused); }, 20000)) << c.name;
    }
    // Dots in the local part, a plus tag and a multi-part domain are all accepted.
    EXPECT_TRUE(FeedBack::isEmailValid(QStringLiteral("first.last+tag@mail.example.co.uk")));
}

// What a call writes on standard error.
QString standardErrorOf(const std::function<void()> &call)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stderr"));
    // Flushing before and after keeps earlier buffered output out of the capture and pushes the
    // call's own buffered output into the file before fd 2 is restored.
    std::fflush(stderr);
    // fd 2 is duplicated so the original standard error can be put back; between the two dup2
    // calls anything written to fd 2 lands in the temporary file.
    const int saved = ::dup(2);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
    call();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    // The file is read after fd 2 is restored, and the QTemporaryDir removes it on return.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A quit with the window up (it ends every box unanswered) over a report written and not sent:
// the quit keeps the text in a file of its own and names it on standard error; where no file
// takes it, the text itself goes there. A report cancelled by the user before the quit, and an
// untouched form, are not kept.
TEST_F(FeedBackTest, AReportNotSentAtAQuitIsKeptAndToldWhere)
{
    // Kept reports are found by name pattern in the application support folder, which each case
    // empties first so the count starts at zero.
    const QString support = AppPaths::applicationSupport();
    const auto kept = [&support] {
        return QDir(support).entryList({QStringLiteral("Unsent feedback *.txt")}, QDir::Files);
    };
    const struct
    {
        const char *name;
        QString description;
        bool cancelledFirst;
        bool keptAfter;
    } cases[] = {
        {"written, then the quit", QStringLiteral("The player stops at 3:02."), false, true},
        {"untouched, then the quit", QString(), false, false},
        {"written and cancelled, then the quit", QStringLiteral("never mind"), true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &name : kept())
            QFile::remove(support + u'/' + name);
        window->resetFeedback();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), TestEnvironment::WindowWaitMs));
        child<QLineEdit>("emailField")->setText(QStringLiteral("user@example.org"));
        if (!c.description.isEmpty()) {
            QTest::mouseClick(child<PlaceHolderTextView>("descriptionView")->viewport(), Qt::LeftButton);
            QTest::keyClicks(child<PlaceHolderTextView>("descriptionView"), c.description);
        }
        if (c.cancelledFirst)
            click("cancelButton");
        // The quitting flag is set before the window closes and cleared after the notification, so
        // later cases and tests start without it.
        ShellDialog::setApplicationQuitting();
        // done(Rejected) closes the window as the quit would; it is skipped when the cancel has
        // already hidden the window.
        if (window->isVisible())
            window->done(QDialog::Rejected);
        // Posting the will-quit notification is what makes the window keep the report; what it
        // prints on standard error is captured for comparison.
        const QString said = standardErrorOf(
            [] { NotificationCenter::defaultCenter().post(NotificationNames::FENNIXPROWillQuitNotification); });
        ShellDialog::resetApplicationQuittingForTesting();
        const QStringList files = kept();
        if (!c.keptAfter) {
            EXPECT_TRUE(files.isEmpty()) << files.join(u',').toStdString();
            EXPECT_EQ(said, QString());
            continue;
        }
        ASSERT_EQ(files.size(), 1);
        const QString path = support + u'/' + files.first();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The kept text is the address line, a blank line, the description and a final newline.
        EXPECT_EQ(QString::fromUtf8(file.readAll()), QStringLiteral("E-mail: user@example.org\n\n") + c.description + u'\n');
        EXPECT_EQ(said, QStringLiteral("FennixPro: The feedback you were writing was not sent; its text is kept in \"%1\".\n").arg(path));
        QFile::remove(path);
    }

    // No file takes it (its folder's place is a file): said lost, and the text is on standard error.
    window->resetFeedback();
    child<QLineEdit>("emailField")->setText(QStringLiteral("user@example.org"));
    QTest::mouseClick(child<PlaceHolderTextView>("descriptionView")->viewport(), Qt::LeftButton);
    QTest::keyClicks(child<PlaceHolderTextView>("descriptionView"), QStringLiteral("The player stops at 3:02."));
    QTemporaryDir dir;
    const QString blocked = dir.filePath(QStringLiteral("support"));
    writeFile(blocked, "a file, not a folder");
    // Starts non-empty so the check below shows the call returned an empty path rather than
    // leaving it untouched.
    QString path = QStringLiteral("unset");
    const QString said = standardErrorOf([&] { path = window->keepUnsentReport(blocked); });
    EXPECT_EQ(path, QString());
    EXPECT_TRUE(said.startsWith(QStringLiteral("FennixPro: The feedback you were writing was not sent and could not be kept (")))
        << said.toStdString();
    // On failure the reason sits in the parentheses, and the full report text closes the message.
    EXPECT_TRUE(said.endsWith(QStringLiteral("E-mail: user@example.org\n\nThe player stops at 3:02.\n"))) << said.toStdString();
}

TEST_F(FeedBackTest, ResetGuessesTheAddressAndFocusesNothing)
{
    // The fresh home has no config to guess from, so the field is empty and focus is not put into
    // it.
    EXPECT_NE(window->focusWidget(), child<QWidget>("emailField"));
    EXPECT_TRUE(child<QLineEdit>("emailField")->text().isEmpty()) << "nothing to guess from in a fresh home";

    const QDir home = QDir::home();
    // The email under [core] must be ignored; only the one in the [user] section counts.
    writeFile(home.filePath(QStringLiteral(".gitconfig")), "[core]\n\temail = not-this@example.org\n"
                                                          "[user]\n\tname = U\n\temail = git.user@example.org\n");
    window->resetFeedback();
    EXPECT_EQ(child<QLineEdit>("emailField")->text(), QStringLiteral("git.user@example.org"));

    // The mail client's identity comes first.
    ASSERT_TRUE(home.mkpath(QStringLiteral(".thunderbird/abcd.default")));
    // An identity's useremail in a profile's prefs.js outranks the .gitconfig address written
    // above.
    writeFile(home.filePath(QStringLiteral(".thunderbird/abcd.default/prefs.js")),
              "user_pref(\"mail.identity.id1.useremail\", \"mail.user@example.org\");\n");
    window->resetFeedback();
    EXPECT_EQ(child<QLineEdit>("emailField")->text(), QStringLiteral("mail.user@example.org"));

    // An address the caller gives wins over a guess.
    window->setEmail(QStringLiteral("given@example.org"));
    window->resetFeedback();
    EXPECT_EQ(child<QLineEdit>("emailField")->text(), QStringLiteral("given@example.org"));
    // Both files are removed so other tests see an empty home again; setEmail stays on this
    // window, which the fixture drops.
    QFile::remove(home.filePath(QStringLiteral(".gitconfig")));
    QDir(home.filePath(QStringLiteral(".thunderbird"))).removeRecursively();
}

TEST_F(FeedBackTest, PlacedOverTheParentFrame)
{
    // A fixed size makes the frame size known, so each parent rect can be built around it.
    window->setFixedSize(400, 300);
    const QSize frame = window->frameGeometry().size();
    // Centred over the parent; a negative half-difference is cut toward zero.
    struct Case {
        QRect parent;
        int dx, dy;
    } cases[] = {
        {QRect(100, 50, frame.width() + 400, frame.height() + 300), 200, 150},
        {QRect(0, 0, frame.width() + 1, frame.height() + 3), 0, 1},
        {QRect(10, 10, frame.width() - 3, frame.height() - 101), -1, -50},
    };
    for (const auto &c : cases) {
        window->setFrameOriginWithParentRect(c.parent);
        EXPECT_EQ(window->frameGeometry().topLeft(), c.parent.topLeft() + QPoint(c.dx, c.dy))
            << c.parent.width() << "x" << c.parent.height();
    }
}

TEST_F(FeedBackTest, UnconfiguredBuildOffersToSaveTheReport)
{
    // Two crash reports: only the newer one goes along.
    QTemporaryDir crashes;
    for (const char *name : {"old", "new"}) {
        QDir(crashes.path()).mkpath(QString::fromLatin1(name));
        writeFile(crashes.filePath(QStringLiteral("%1/report.txt").arg(QString::fromLatin1(name))),
                  QByteArray("crash ") + name);
        QFile report(crashes.filePath(QStringLiteral("%1/report.txt").arg(QString::fromLatin1(name))));
        ASSERT_TRUE(report.open(QIODevice::ReadWrite));
        // The old report is dated an hour back so the two clearly differ in modification time.
        report.setFileTime(QDateTime::currentDateTime().addSecs(qstrcmp(name, "new") == 0 ? 0 : -3600),
                           QFileDevice::FileModificationTime);
    }
    FeedBackConfig config;
    config.crashReportsFolder = crashes.path();
    window->setConfig(config);
    // Kept by an earlier version, addresses whole (one without a scheme, as the extension hands
    // it) and, in the log, a byte that is not UTF-8: the report carries them masked and every
    // other byte as it was.
    writeFile(failedLog, "<plist><array><dict><key>FailedURL</key><string>http://alice:PASS-MARK@h/v</string></dict></array></plist>\n");
    const QByteArray oldLog = "application log line\nDecode scheme:fields pageUrl; page www.gus:PASS-MARK@h/v\n"
                              "title \xff\xfe caf\xe9 http://alice:PASS-MARK@h/v\n";
    writeFile(appLog, oldLog);
    fillForm(QStringLiteral("user@example.org"), QStringLiteral("The download stops at 99%."));
    grab("filled");
    click("submitButton");
    // With no account source in the config, submit ends in NotConfigured instead of sending.
    ASSERT_TRUE(waitForState(FeedBack::NotConfigured));
    EXPECT_TRUE(window->stateText().contains(QStringLiteral("No feedback service is configured")));
    auto *icon = child<QLabel>("notConfiguredIconView");
    // The slice property names the toolbox image on the icon; it switches to the success slice
    // once the report is saved.
    EXPECT_EQ(icon->property("slice").toString(), QStringLiteral("toolbox-120_"));
    grab("unconfigured");

    // The report holds the logs: it is the user's alone, also where a readable file stood.
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("report.tar.gz"));
    // A file readable by group and others already stands at the target, so the save must replace
    // it and still leave mode 0600 rather than keep the old permissions.
    writeFile(target, "an earlier report");
    ASSERT_TRUE(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther
                                                  | QFileDevice::ReadGroup));
    // The chooser is replaced so no file dialog opens; it just returns the target path.
    window->setSaveFileChooser([&] { return target; });
    click("saveReportButton");
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << window->stateText().toStdString();
    struct stat mode
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &mode), 0);
    // Only the permission bits are compared; 0600 means owner read and write and nothing else.
    EXPECT_EQ(mode.st_mode & 0777, 0600u);
    const auto files = untar(saved.readAll());
    // Only the password part of each address becomes ***. The user name, the host, the non-UTF-8
    // bytes and the rest of every line stay byte for byte.
    EXPECT_EQ(files.value(QStringLiteral("Log/FennixPro.log")),
              QByteArray("application log line\nDecode scheme:fields pageUrl; page www.gus:***@h/v\n"
                         "title \xff\xfe caf\xe9 http://alice:***@h/v\n"));
    EXPECT_TRUE(files.value(QStringLiteral("Log/DownloadFailedLog.plist")).contains("http://alice:***@h/v"));
    // No entry anywhere in the archive may still hold the password marker.
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        EXPECT_FALSE(it.value().contains("PASS-MARK")) << it.key().toStdString();
    // Only the newer crash report is packed, named crash- plus its folder's name.
    EXPECT_EQ(files.value(QStringLiteral("Log/crash-new.txt")), QByteArray("crash new"));
    EXPECT_FALSE(files.contains(QStringLiteral("Log/crash-old.txt")));
    // Exactly one screenshot is packed, a .jpg whose first two bytes are checked.
    const QStringList screens = namesUnder(files, QStringLiteral("Screen"));
    ASSERT_EQ(screens.size(), 1);
    EXPECT_TRUE(screens.first().endsWith(QStringLiteral(".jpg")));
    EXPECT_TRUE(files.value(QStringLiteral("Screen/") + screens.first()).startsWith("\xff\xd8")) << "JPEG bytes";

    // What the user typed and chose travels in the report as the mail would carry it.
    const QString message = QString::fromUtf8(files.value(QStringLiteral("Message.txt")));
    for (const char *line : {"E-mail: user@example.org", "Type: contact", "Logs attached: yes",
                             "Screenshot attached: yes", "Subject: T#user@example.org#", "Description:The download stops at 99%."})
        EXPECT_TRUE(message.contains(QString::fromUtf8(line))) << line << "\n"
                                                               << message.toStdString();

    // Saved: the success icon, not the failure one.
    EXPECT_TRUE(window->stateText().contains(QStringLiteral("The report was saved"))) << window->stateText().toStdString();
    EXPECT_EQ(icon->property("slice").toString(), QStringLiteral("toolbox-111_"));
    const QImage success = UIManager::sliceNamedInToolbox(QStringLiteral("toolbox-111_"));
    ASSERT_FALSE(success.isNull());
    // Both images are converted to one format so the pixel comparison ignores how each was stored.
    EXPECT_EQ(icon->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
              QPixmap::fromImage(success).toImage().convertToFormat(QImage::Format_ARGB32));
    grab("report-saved");
}

// Submits through the real job to the stub account and the aiosmtpd server, then checks the
// delivered mail.
TEST_F(FeedBackTest, SendsTheReportEndToEnd)
{
    Services services;
    if (!services.start())
        GTEST_SKIP() << services.why.toStdString();
    FeedBackConfig config = services.serve(QStringLiteral("/interface.php"));
    config.productName = QStringLiteral("Fennix Pro");
    config.productVersion = QStringLiteral("1.0");
    config.pid = QStringLiteral("42");
    window->setConfig(config);

    fillForm(QStringLiteral("user@example.org"), QStringLiteral("Nothing plays."));
    click("submitButton");
    // Sending is entered on the click itself, before any network reply.
    EXPECT_EQ(window->sendState(), FeedBack::Sending);
    grab("sending");
    ASSERT_TRUE(waitForState(FeedBack::Succeed)) << window->lastError().toStdString();
    grab("succeeded");

    // Reads the first message line the SMTP server printed.
    const QJsonObject got = services.smtp->nextMessage();
    EXPECT_EQ(got.value(QStringLiteral("to")).toArray().first().toString(), QStringLiteral("support@example.org"));
    const QJsonObject mail = parseMailWithPython(AiosmtpdServer::dataOf(got));
    // An empty parse is treated as python3 being missing, so the rest is skipped.
    if (mail.isEmpty())
        GTEST_SKIP() << "python3 is missing";
    const QJsonObject headers = mail.value(QStringLiteral("headers")).toObject();
    EXPECT_EQ(headers.value(QStringLiteral("Subject")).toString(),
              QStringLiteral("T#user@example.org#42#client:contact#Contact from product"));
    // Two parts are expected, the text body and the log.tar.gz attachment, each payload given as
    // hex.
    const QJsonArray parts = mail.value(QStringLiteral("parts")).toArray();
    ASSERT_EQ(parts.size(), 2);
    const QByteArray text = QByteArray::fromHex(parts[0].toObject().value(QStringLiteral("payload")).toString().toLatin1());
    EXPECT_TRUE(text.contains("Description:Nothing plays.")) << text.constData();
    EXPECT_FALSE(text.contains("(null)"));
    const QJsonObject attachment = parts[1].toObject();
    EXPECT_EQ(attachment.value(QStringLiteral("filename")).toString(), QStringLiteral("log.tar.gz"));
    const auto files = untar(QByteArray::fromHex(attachment.value(QStringLiteral("payload")).toString().toLatin1()));
    EXPECT_TRUE(files.contains(QStringLiteral("Log/FennixPro.log")));
    EXPECT_TRUE(files.contains(QStringLiteral("Log/DownloadFailedLog.plist")));
    ASSERT_EQ(namesUnder(files, QStringLiteral("Screen")).size(), 1);
    EXPECT_TRUE(namesUnder(files, QStringLiteral("Screen")).first().endsWith(QStringLiteral(".jpg")));
}

TEST_F(FeedBackTest, FallbackAccountGetsTheReportWhenTheFirstSendFails)
{
    Services services;
    if (!services.start())
        GTEST_SKIP() << services.why.toStdString();
    // The first account names a port where nothing listens.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 deadPort = closed.serverPort();
    closed.close();
    services.accounts->setResponse(QStringLiteral("/first"), services.account(QStringLiteral("sender@example.org"), deadPort));
    services.accounts->setResponse(QStringLiteral("/fallback"), services.account(QStringLiteral("fallback@example.org")));
    FeedBackConfig config;
    config.accountSource = services.accounts->url(QStringLiteral("/first"));
    config.fallbackAccountSource = services.accounts->url(QStringLiteral("/fallback"));
    config.supportMailbox = QStringLiteral("support@example.org");
    window->setConfig(config);

    fillForm(QStringLiteral("user@example.org"), QStringLiteral("fallback please"));
    click("submitButton");
    ASSERT_TRUE(waitForState(FeedBack::Succeed)) << window->lastError().toStdString();
    const QJsonObject got = services.smtp->nextMessage();
    // With the fallback account, both the recipient and the sender are its own address rather than
    // the support mailbox.
    EXPECT_EQ(got.value(QStringLiteral("to")).toArray().first().toString(), QStringLiteral("fallback@example.org"));
    EXPECT_EQ(got.value(QStringLiteral("from")).toString(), QStringLiteral("fallback@example.org"));
}

TEST_F(FeedBackTest, UnreachableAccountShowsFailedWithRetry)
{
    Services services;
    if (!services.start())
        GTEST_SKIP() << services.why.toStdString();
    FeedBackConfig config;
    // Nothing is served at this path yet, so fetching the account fails.
    config.accountSource = services.accounts->url(QStringLiteral("/nothing-here"));
    config.supportMailbox = QStringLiteral("support@example.org");
    window->setConfig(config);
    fillForm(QStringLiteral("user@example.org"), QStringLiteral("fails"));
    click("submitButton");
    ASSERT_TRUE(waitForState(FeedBack::Failed));
    EXPECT_EQ(window->stateText(), QStringLiteral("Submission failed. Please try again."));
    grab("failed");

    // Retry goes again, and succeeds once the account is there.
    services.accounts->setResponse(QStringLiteral("/nothing-here"), services.account(QStringLiteral("sender@example.org")));
    // Retry fetches the account again and now finds the response set just above.
    click("retryButton");
    ASSERT_TRUE(waitForState(FeedBack::Succeed)) << window->lastError().toStdString();
}

TEST_F(FeedBackTest, CancelThenQuickResubmitKeepsTheSecondJobsFiles)
{
    Services services;
    if (!services.start())
        GTEST_SKIP() << services.why.toStdString();
    window->setConfig(services.serve(QStringLiteral("/interface.php")));
    fillForm(QStringLiteral("user@example.org"), QStringLiteral("twice"));

    // The first job hangs on the account; the user leaves and submits again at once.
    services.accounts->setStalled(true);
    click("submitButton");
    // Cancel is clicked only after the stub has the request, so the first job is waiting on it at
    // that moment.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !services.accounts->requests().isEmpty(); }, 30000));
    click("sendingCancelButton");
    EXPECT_FALSE(window->isVisible());
    // Releasing the stall lets the cancelled job's request finish. It must then send nothing and
    // leave the second job's log and screenshot files intact.
    services.accounts->setStalled(false);
    // Opened again, as the main window does.
    window->resetFeedback();
    // The same screenshot is set again before the second submit, as for a fresh opening.
    window->setScreenshot(testScreen());
    window->show();
    fillForm(QStringLiteral("user@example.org"), QStringLiteral("twice"));
    click("submitButton");
    ASSERT_TRUE(waitForState(FeedBack::Succeed)) << window->lastError().toStdString();

    const QJsonObject got = services.smtp->nextMessage();
    const QJsonObject mail = parseMailWithPython(AiosmtpdServer::dataOf(got));
    if (mail.isEmpty())
        GTEST_SKIP() << "python3 is missing";
    const QJsonArray parts = mail.value(QStringLiteral("parts")).toArray();
    ASSERT_EQ(parts.size(), 2);
    const auto files = untar(QByteArray::fromHex(parts[1].toObject().value(QStringLiteral("payload")).toString().toLatin1()));
    EXPECT_TRUE(files.contains(QStringLiteral("Log/FennixPro.log")));
    EXPECT_EQ(namesUnder(files, QStringLiteral("Screen")).size(), 1);
    // A short 500 ms wait for a second message shows the cancelled job sent nothing.
    EXPECT_TRUE(services.smtp->nextMessage(500).isEmpty()) << "the cancelled job sent nothing";
}

// A quit while the report goes to a mail server that takes the connection and never answers
// (its greeting, its handshake): the window's end cuts the session instead of waiting out the
// server's 60-s timeout, and what the user wrote is kept in a file that outlives the run.
TEST_F(FeedBackTest, AQuitWhileAServerHoldsTheSendEndsSoonAndKeepsTheReport)
{
    TestCertificates certificates;
    if (!certificates.ok())
        GTEST_SKIP() << certificates.why().toStdString();
    certificates.trust();
    HttpsStub accounts(certificates);
    ASSERT_TRUE(accounts.listen());
    const struct
    {
        const char *name;
        QString port; // empty: the stalled server's own
    } cases[] = {{"plain port, no greeting", QString()}, {"TLS port, no handshake", QStringLiteral("465")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTcpServer stalled; // never answers what it accepts
        QTcpServer *server = &stalled;
        std::unique_ptr<QTcpServer> tlsPort;
        if (!c.port.isEmpty()) {
            // Port 465 means TLS from the first byte; take it only where it is free.
            tlsPort = std::make_unique<QTcpServer>();
            // When port 465 is taken, this case is skipped through continue.
            if (!tlsPort->listen(QHostAddress::LocalHost, 465))
                continue;
            server = tlsPort.get();
        } else {
            ASSERT_TRUE(stalled.listen(QHostAddress::LocalHost, 0));
        }
        accounts.setResponse(QStringLiteral("/held"),
                             scrambledAccountXml(QStringLiteral("127.0.0.1"), QString::number(server->serverPort()),
                                                 QStringLiteral("user"), QStringLiteral("secret"),
                                                 QStringLiteral("sender@example.org")));
        // After the first case the window was destroyed at the end of the loop, so a new one is
        // made with only the application log.
        if (!window) {
            window = std::make_unique<FeedBack>();
            window->setProductLogPaths({appLog});
        }
        FeedBackConfig config;
        config.accountSource = accounts.url(QStringLiteral("/held"));
        config.supportMailbox = QStringLiteral("support@example.org");
        window->setConfig(config);
        window->resetFeedback();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), TestEnvironment::WindowWaitMs));
        fillForm(QStringLiteral("user@example.org"), QStringLiteral("Held at the quit."));
        click("submitButton");
        // Waiting for the connection ensures the job has reached the stalled server before the
        // quit starts.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server->hasPendingConnections(); }, 60000));
        // The accepted socket is held but never read or written, so the client gets no greeting or
        // handshake.
        std::unique_ptr<QTcpSocket> held(server->nextPendingConnection());
        ASSERT_EQ(window->sendState(), FeedBack::Sending);

        const QString support = AppPaths::applicationSupport();
        for (const QString &name : QDir(support).entryList({QStringLiteral("Unsent feedback *.txt")}, QDir::Files))
            QFile::remove(support + u'/' + name);
        ShellDialog::setApplicationQuitting();
        window->done(QDialog::Rejected);
        // The quit message is captured only to keep it off the test output; its wording is checked
        // in the other quit test.
        standardErrorOf([] { NotificationCenter::defaultCenter().post(NotificationNames::FENNIXPROWillQuitNotification); });
        ShellDialog::resetApplicationQuittingForTesting();
        // Times only the destruction of the window, which must cut the held session rather than
        // wait on it.
        QElapsedTimer ending;
        ending.start();
        window.reset();
        // Far below the server's timeout even on a busy machine; the old window sat it out.
        EXPECT_LT(ending.elapsed(), 30000) << "the window's end waited for the server";
        // The server side must see the connection close, either already or within 60 s.
        EXPECT_TRUE(held->state() == QAbstractSocket::UnconnectedState || held->waitForDisconnected(60000))
            << "the session was left open";

        const QStringList kept = QDir(support).entryList({QStringLiteral("Unsent feedback *.txt")}, QDir::Files);
        ASSERT_EQ(kept.size(), 1);
        QFile file(support + u'/' + kept.first());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(file.readAll()), QStringLiteral("E-mail: user@example.org\n\nHeld at the quit.\n"));
    }
}

TEST(FeedBackRegistration, TheShellOpensTheFeedbackWindow)
{
    // Makes the window reachable from the shell under the name Feedback.
    registerFeedbackWindow();
    // The window runs modally: close it from inside its loop.
    bool seen = false;
    // A zero-time timer fires once the modal loop started by openWindow is running. It finds the
    // visible FeedBack among the top-level widgets, records whether it opened in WriteMessage, and
    // cancels it so openWindow can return.
    QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *feedback = qobject_cast<FeedBack *>(w); feedback && feedback->isVisible()) {
                seen = feedback->sendState() == FeedBack::WriteMessage;
                feedback->cancelSubmit();
            }
    });
    // openWindow returns only after the modal window has closed, so seen is already settled when
    // it is checked.
    EXPECT_TRUE(ShellRegistry::openWindow(QStringLiteral("Feedback"), nullptr));
    EXPECT_TRUE(seen);
}
