// The desktop's program for folders is found from its desktop entries before anything runs: the
// default mimeapps.list names when installed, else the first entry of the folder type; none
// when no installed program takes folders.
#include "platform/FolderOpener.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// XDG folders of the test's own, set back when it ends.
class Desktop
{
public:
    // Each variable's old value is saved before the variables are pointed at subfolders of the
    // temporary folder, so the destructor can set them back. XDG_CURRENT_DESKTOP set to Test makes
    // test-mimeapps.list the desktop's own list under the mime-apps rules, which the case at 145
    // relies on.
    Desktop()
    {
        for (const char *v : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP"})
            m_old.append({v, qgetenv(v)});
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("home"))));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(m_dir.filePath(QStringLiteral("sys"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_dir.filePath(QStringLiteral("etc"))));
        qputenv("XDG_CURRENT_DESKTOP", "Test");
    }
    ~Desktop()
    {
        // qgetenv gives a null array for a variable that was unset, so such a variable is unset
        // again rather than left set to an empty value.
        for (const auto &[name, value] : m_old)
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }
    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    void write(const QString &relative, const QByteArray &text) const { ASSERT_TRUE(TestEnvironment::writeFile(path(relative), text)); }
    // An entry whose program is sh (installed everywhere) or one that is not installed.
    void entry(const QString &relative, const QByteArray &types, bool installed = true, const QByteArray &extra = {}) const
    {
        // Name comes from the file's base name. Exec runs sh when the entry is installed, or else
        // a program name absent from PATH, so the entry counts as not installed. Extra lines such
        // as TryExec or Hidden follow Exec.
        write(relative, "[Desktop Entry]\nType=Application\nName=" + QFileInfo(relative).baseName().toUtf8() + "\nMimeType=" + types
                            + "\nExec=" + (installed ? "sh" : "no-such-file-manager") + " -c \"echo %%\" %U\n" + extra);
    }

private:
    // Members are destroyed after the destructor body, so the variables are already restored when
    // this folder and every entry in it are deleted.
    QTemporaryDir m_dir;
    QList<std::pair<const char *, QByteArray>> m_old;
};

} // namespace

TEST(FolderOpener, FindsTheDefaultOrTheFirstInstalledEntryOfTheFolderType)
{
    const struct
    {
        const char *name;
        // Writes the case's entries and lists into the fresh Desktop before find() runs.
        std::function<void(const Desktop &)> make;
        // The expected value is compared with the entry's id, not its path.
        QString found; // the entry's id; empty: none
    } cases[] = {
        {"no entries", [](const Desktop &) {}, {}},
        {"only a browser", [](const Desktop &d) { d.entry("sys/applications/web.desktop", "text/html;x-scheme-handler/http;"); }, {}},
        {"its program is not installed",
         [](const Desktop &d) { d.entry("sys/applications/files.desktop", "inode/directory;", false); },
         {}},
        {"its TryExec is not installed",
         [](const Desktop &d) { d.entry("sys/applications/files.desktop", "inode/directory;", true, "TryExec=no-such-program\n"); },
         {}},
        {"hidden", [](const Desktop &d) { d.entry("sys/applications/files.desktop", "inode/directory;", true, "Hidden=true\n"); }, {}},
        {"one that takes folders",
         [](const Desktop &d) {
             // web.desktop lacks inode/directory and is passed over. b-files lists the type second
             // and is still found.
             d.entry("sys/applications/web.desktop", "text/html;");
             d.entry("sys/applications/b-files.desktop", "text/plain;inode/directory;");
         },
         QStringLiteral("b-files.desktop")},
        {"the user's own before the system's",
         [](const Desktop &d) {
             d.entry("sys/applications/a-files.desktop", "inode/directory;");
             // z sorts after a, so z-files can win only because the user's data folder is searched
             // before the system's.
             d.entry("home/applications/z-files.desktop", "inode/directory;");
         },
         QStringLiteral("z-files.desktop")},
        {"the default of mimeapps.list, in a subfolder",
         [](const Desktop &d) {
             d.entry("sys/applications/a-files.desktop", "inode/directory;");
             d.entry("sys/applications/kde/dolphin.desktop", "inode/directory;");
             // An entry in a subfolder gets the subfolder joined by a dash as its id.
             // missing.desktop has no file, so the next default in the list is taken.
             d.write("config/mimeapps.list", "[Default Applications]\ninode/directory=missing.desktop;kde-dolphin.desktop;\n");
         },
         QStringLiteral("kde-dolphin.desktop")},
        {"the desktop's own list first",
         [](const Desktop &d) {
             d.entry("sys/applications/a-files.desktop", "inode/directory;");
             d.entry("sys/applications/b-files.desktop", "inode/directory;");
             d.write("config/mimeapps.list", "[Default Applications]\ninode/directory=a-files.desktop\n");
             // Both lists name a default. The desktop-prefixed list is read first, so b-files wins
             // over a-files.
             d.write("config/test-mimeapps.list", "[Default Applications]\ninode/directory=b-files.desktop\n");
         },
         QStringLiteral("b-files.desktop")},
        {"a default not installed gives way",
         [](const Desktop &d) {
             // The default names an entry that is not installed. Search falls through to the first
             // installed entry of the type rather than to none.
             d.entry("sys/applications/a-files.desktop", "inode/directory;", false);
             d.entry("sys/applications/b-files.desktop", "inode/directory;");
             d.write("config/mimeapps.list", "[Default Applications]\ninode/directory=a-files.desktop\n");
         },
         QStringLiteral("b-files.desktop")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new Desktop for each case, so entries from one case never reach the next.
        Desktop desktop;
        c.make(desktop);
        const auto found = FolderOpener::find();
        EXPECT_EQ(found ? found->id : QString(), c.found);
    }
}

TEST(FolderOpener, FillsTheFieldCodesWithTheFolder)
{
    // The folder below has spaces, so the cases show where it is quoted raw and where it is
    // percent-encoded.
    const FolderOpener::Entry e{QStringLiteral("f.desktop"), QStringLiteral("/apps/f.desktop"), QStringLiteral("Files"), {}};
    const struct
    {
        const char *exec;
        QStringList command;
    } cases[] = {
        {"files %U", {"files", "file:///home/a%20b/My%20Films"}},
        {"files --new-window %f", {"files", "--new-window", "/home/a b/My Films"}},
        {"files %i --name=%c --from %k 100%%", {"files", "--name=Files", "--from", "/apps/f.desktop", "100%", "/home/a b/My Films"}},
        {"files", {"files", "/home/a b/My Films"}},
        {"\"/opt/my files/run\" \"a \\\"quoted\\\" word\" %F", {"/opt/my files/run", "a \"quoted\" word", "/home/a b/My Films"}},
    };
    for (const auto &c : cases) {
        FolderOpener::Entry entry = e;
        // Each exec line is split into words first. commandFor then fills the field codes per
        // word, and a line with no field code gets the folder appended, as the fourth case shows.
        entry.exec = FolderOpener::splitExec(QString::fromUtf8(c.exec));
        EXPECT_EQ(FolderOpener::commandFor(entry, QStringLiteral("/home/a b/My Films")), c.command) << c.exec;
    }
    // A quote left unclosed gives an empty list rather than a partial command.
    EXPECT_TRUE(FolderOpener::splitExec(QStringLiteral("files \"open")).isEmpty()) << "a quote left open";
}
