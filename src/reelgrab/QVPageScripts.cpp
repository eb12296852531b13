/*
 * Serves the built-in page scripts and builds calls to those that hold a function expression. Each
 * resource under :/reelgrab/ is read at most once per name and then served from a shared cache.
 * The call builders paste their arguments in as script literals or bare numbers.
 */
#include "reelgrab/QVPageScripts.h"

#include "reelgrab/Func.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QStringList>

namespace QVPageScripts {

namespace {

// A file of the built-in resources, read once.
QString file(const QString &name)
{
    static QMutex mutex;
    static QHash<QString, QString> read;
    // The lookup and the insert both happen under this lock, so two threads asking for one name
    // read the file once.
    const QMutexLocker lock(&mutex);
    const auto found = read.constFind(name);
    if (found != read.cend())
        return *found;
    QFile f(QStringLiteral(":/reelgrab/") + name);
    QString text;
    if (f.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(f.readAll());
    else
        Func(FuncLogError, QStringLiteral("the page script %1 is not built in").arg(name));
    // A missing file is cached as empty text, so it is logged only once and every later call
    // returns empty.
    read.insert(name, text);
    return text;
}

// The function expression a file holds, called with arguments (each a script's value). The
// file may open with comments: a line break ends them before the call's parenthesis.
QString call(const QString &name, const QStringList &arguments)
{
    // For example, read-quiet.js with the argument true gives an opening parenthesis, newline, the
    // file text, newline, then )(true).
    return QStringLiteral("(\n%1\n)(%2)").arg(file(name), arguments.join(QStringLiteral(", ")));
}

} // namespace

QString pageMedia() { return file(QStringLiteral("page-media.js")); }
QString keySystems() { return file(QStringLiteral("key-systems.js")); }
QString readDocument() { return file(QStringLiteral("read-document.js")); }
QString readElements() { return file(QStringLiteral("read-elements.js")); }
QString readHolding() { return file(QStringLiteral("read-holding.js")); }

QString readQuiet(bool watch)
{
    return call(QStringLiteral("read-quiet.js"), {watch ? QStringLiteral("true") : QStringLiteral("false")});
}

QString workerBytesStart(const QString &url, const QString &key, qint64 cap)
{
    // url and key go in quoted as string literals, while cap goes in as a bare number.
    return call(QStringLiteral("worker-bytes-start.js"), {literal(url), literal(key), QString::number(cap)});
}

QString workerBytesTake(const QString &key, int from, int most)
{
    return call(QStringLiteral("worker-bytes-take.js"), {literal(key), QString::number(from), QString::number(most)});
}

QString literal(const QString &text)
{
    // For the text say hi the compact array is ["say hi"], and mid drops its first and last
    // characters, leaving "say hi" quoted and escaped.
    const QString array = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    return array.mid(1, array.size() - 2);
}

} // namespace QVPageScripts
