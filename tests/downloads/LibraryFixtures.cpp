/*
 * Helpers that reach a library file directly, not through the program: folders and files under the
 * test home, and SQLite statements and queries run on a connection of their own. execSql runs
 * statements in order and stops at the first failure. queryColumn reads only the first column of
 * each row, and columnsOf builds on it to list a table's columns.
 */
#include "LibraryFixtures.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <sqlite3.h>

namespace LibraryFixtures {

QString freshFolder(const QString &name)
{
    // Eight characters of a new UUID keep repeated names apart: "lib" gives the home path, then
    // "/lib-" and those eight characters.
    const QString path = TestEnvironment::home() + QStringLiteral("/") + name + QStringLiteral("-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    QDir().mkpath(path);
    return path;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // When the open fails, nothing is written and no error is reported.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool execSql(const QString &dbPath, const QStringList &statements, QString *error)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(dbPath).constData(), &db) == SQLITE_OK;
    // The statements below stop at the first failure, and only that failure's message, with its
    // SQL, goes to error.
    sqlite3_busy_timeout(db, 5000);
    for (const QString &sql : statements) {
        if (!ok)
            break;
        char *message = nullptr;
        ok = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) == SQLITE_OK;
        if (!ok && error)
            *error = QString::fromUtf8(message ? message : sqlite3_errmsg(db)) + QStringLiteral(" in ") + sql;
        // sqlite3_free of a null pointer does nothing, so this also runs after a statement that
        // succeeded.
        sqlite3_free(message);
    }
    // Also runs after a failed open, since sqlite3_open can hand back a handle even then.
    sqlite3_close(db);
    return ok;
}

bool makeBeforePlaylists(const QString &dbPath, const QString &journal, QString *error)
{
    // The six statements run without a transaction, so a failure partway leaves the earlier steps
    // done, for example the table renamed to Current.
    return execSql(dbPath,
                   {QStringLiteral("ALTER TABLE Downloaded RENAME TO Current"),
                    QStringLiteral("CREATE TABLE Downloaded(DownloadID int PRIMARY KEY,PageURL varchar,FilePath varchar,"
                                   "ThumbnailPath varchar,Time BIGINT,Size BIGINT,Status int,Resolution int,AddDate vachar NOT "
                                   "NULL,CovertedPath varchar,WebIconPath varchar NULL,SubtitlePath varchar NULL)"),
                    QStringLiteral("INSERT INTO Downloaded SELECT DownloadID, PageURL, FilePath, ThumbnailPath, Time, Size, Status, "
                                   "Resolution, AddDate, CovertedPath, WebIconPath, SubtitlePath FROM Current"),
                    QStringLiteral("DROP TABLE Current"), QStringLiteral("PRAGMA user_version = 0"),
                    QStringLiteral("PRAGMA journal_mode = ") + journal},
                   error);
}

QVariantList queryColumn(const QString &dbPath, const QString &sql)
{
    QVariantList out;
    sqlite3 *db = nullptr;
    // Read-only without create, so a missing file fails here and gives an empty list instead of a
    // new database.
    if (sqlite3_open_v2(QFile::encodeName(dbPath).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        // A query that does not prepare gives an empty list, the same as one with no rows.
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                // Integers come back as qint64 and NULL as an invalid QVariant; real, text and
                // blob values all come back as UTF-8 text.
                switch (sqlite3_column_type(stmt, 0)) {
                case SQLITE_INTEGER:
                    out.append(qint64(sqlite3_column_int64(stmt, 0)));
                    break;
                case SQLITE_NULL:
                    out.append(QVariant());
                    break;
                default:
                    out.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))));
                }
            }
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return out;
}

QStringList columnsOf(const QString &dbPath, const QString &table)
{
    QStringList names;
    for (const QVariant &v : queryColumn(dbPath, QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table)))
        names.append(v.toString());
    return names;
}

} // namespace LibraryFixtures
