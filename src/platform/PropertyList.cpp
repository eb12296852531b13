/*
 * Converts between XML property lists and QVariant trees, and reads and writes them as files.
 * PlistReader walks a QXmlStreamReader recursively: parse finds the root value, readValue
 * dispatches on the element name, and readDict and readArray loop over children, all stopping once
 * the first error is latched in m_error. writeValue mirrors this for output, choosing the element
 * from the QVariant's type. readFile reads through SafeFileReader with a size cap and can rename a
 * damaged file aside; writeData goes through SafeSaveFile, so a failed write leaves the old file
 * in place.
 */
#include "platform/PropertyList.h"

#include "platform/AddressMask.h"
#include "platform/SafeFileReader.h"
#include "platform/SafeSaveFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// A one-shot reader over one buffer: parse is meant to be called once, since the stream position
// and the latched error are not reset.
class PlistReader
{
public:
    explicit PlistReader(const QByteArray &xml) : m_xml(xml) {}

    QVariant parse(QString *error)
    {
        QVariant result;
        bool inPlist = false;
        while (!m_xml.atEnd()) {
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                // Only the first <plist> is skipped as a wrapper; a bare root value without it is
                // accepted too, and a second <plist> inside is read as a value and fails as an
                // unknown element.
                if (!inPlist && m_xml.name() == QLatin1String("plist")) {
                    inPlist = true;
                    continue;
                }
                // The loop keeps reading after the root value, so a second value anywhere at top
                // level is caught here.
                if (result.isValid()) {
                    fail(QStringLiteral("more than one root value"));
                    break;
                }
                result = readValue(0);
                if (!m_error.isEmpty())
                    break;
            }
        }
        // A stream error is reported only when no error of our own came first.
        if (m_error.isEmpty() && m_xml.hasError())
            fail(QStringLiteral("XML error at line %1: %2").arg(m_xml.lineNumber()).arg(m_xml.errorString()));
        if (m_error.isEmpty() && !result.isValid())
            fail(QStringLiteral("no value in property list"));
        if (!m_error.isEmpty()) {
            if (error)
                *error = m_error;
            return {};
        }
        if (error)
            error->clear();
        return result;
    }

private:
    // The first error wins; failures raised while the recursion unwinds are dropped.
    void fail(const QString &e)
    {
        if (m_error.isEmpty())
            m_error = e;
    }

    // Positioned on a start element; returns after its end element.
    QVariant readValue(int depth)
    {
        // The root value is depth 0 and each container adds one, so with MaxDepth 256 an element
        // at depth 257 fails and recursion stays bounded.
        if (depth > PropertyList::MaxDepth) {
            fail(QStringLiteral("property list nested deeper than %1 levels").arg(PropertyList::MaxDepth));
            return {};
        }
        const QStringView name = m_xml.name();
        if (name == QLatin1String("dict"))
            return readDict(depth);
        if (name == QLatin1String("array"))
            return readArray(depth);
        if (name == QLatin1String("true") || name == QLatin1String("false")) {
            const bool v = name == QLatin1String("true");
            // Skipping to the end element keeps readValue's contract of returning after its end
            // element, even if a true or false element has content.
            m_xml.skipCurrentElement();
            return v;
        }
        const QString elementName = name.toString();
        // Child elements inside a scalar make the reader error out, reported below as malformed.
        const QString text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_xml.hasError()) {
            fail(QStringLiteral("malformed <%1>: %2").arg(elementName, m_xml.errorString()));
            return {};
        }
        if (elementName == QLatin1String("string"))
            return text;
        if (elementName == QLatin1String("integer")) {
            bool ok = false;
            const qint64 v = text.trimmed().toLongLong(&ok);
            if (!ok) {
                // Unsigned values above the signed range are legal in plists.
                const quint64 u = text.trimmed().toULongLong(&ok);
                if (ok)
                    return QVariant(qint64(qMin<quint64>(u, quint64(std::numeric_limits<qint64>::max()))));
                // The quoted text is cut to 40 characters so a huge bad value cannot bloat the
                // message.
                fail(QStringLiteral("bad integer \"%1\"").arg(AddressMask::masked(text).left(40)));
                return {};
            }
            return QVariant(v);
        }
        if (elementName == QLatin1String("real")) {
            bool ok = false;
            const double v = text.trimmed().toDouble(&ok);
            if (!ok) {
                fail(QStringLiteral("bad real \"%1\"").arg(AddressMask::masked(text).left(40)));
                return {};
            }
            return v;
        }
        if (elementName == QLatin1String("date")) {
            QDateTime dt = QDateTime::fromString(text.trimmed(), Qt::ISODate);
            if (!dt.isValid()) {
                fail(QStringLiteral("bad date \"%1\"").arg(AddressMask::masked(text).left(40)));
                return {};
            }
            // Dates are kept in UTC whatever offset the text carried.
            return dt.toUTC();
        }
        if (elementName == QLatin1String("data")) {
            QByteArray compact = text.toLatin1();
            // Base64 in <data> is often wrapped and indented, so whitespace is removed first; any
            // other character outside the alphabet makes the strict decode fail.
            compact.replace(' ', "").replace('\n', "").replace('\t', "").replace('\r', "");
            auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded) {
                fail(QStringLiteral("bad base64 in <data>"));
                return {};
            }
            return *decoded;
        }
        fail(QStringLiteral("unknown element <%1>").arg(elementName));
        return {};
    }

    QVariant readDict(int depth)
    {
        QVariantMap map;
        QString key;
        bool haveKey = false;
        while (m_error.isEmpty() && !m_xml.atEnd()) {
            const auto token = m_xml.readNext();
            // Nested values consume their own end elements, so the EndElement seen here is the
            // dict's own.
            if (token == QXmlStreamReader::EndElement)
                break;
            if (token == QXmlStreamReader::Characters && !m_xml.isWhitespace()) {
                fail(QStringLiteral("text inside <dict>"));
                break;
            }
            if (token != QXmlStreamReader::StartElement)
                continue;
            if (m_xml.name() == QLatin1String("key")) {
                // Two keys in a row, a value before any key and a key left at the end of the dict
                // all fail; a repeated key overwrites, so the last value wins.
                if (haveKey) {
                    fail(QStringLiteral("<key> without value"));
                    break;
                }
                key = m_xml.readElementText();
                haveKey = true;
                continue;
            }
            if (!haveKey) {
                fail(QStringLiteral("value without <key> in <dict>"));
                break;
            }
            const QVariant v = readValue(depth + 1);
            if (!m_error.isEmpty())
                break;
            map.insert(key, v);
            haveKey = false;
        }
        if (m_error.isEmpty() && haveKey)
            fail(QStringLiteral("<key> without value"));
        if (m_error.isEmpty() && m_xml.hasError())
            fail(m_xml.errorString());
        // A partial map is returned on error, but parse discards it once m_error is set.
        return map;
    }

    QVariant readArray(int depth)
    {
        QVariantList list;
        while (m_error.isEmpty() && !m_xml.atEnd()) {
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::EndElement)
                break;
            if (token == QXmlStreamReader::Characters && !m_xml.isWhitespace()) {
                fail(QStringLiteral("text inside <array>"));
                break;
            }
            if (token != QXmlStreamReader::StartElement)
                continue;
            const QVariant v = readValue(depth + 1);
            if (!m_error.isEmpty())
                break;
            list.append(v);
        }
        if (m_error.isEmpty() && m_xml.hasError())
            fail(m_xml.errorString());
        return list;
    }

    QXmlStreamReader m_xml;
    QString m_error;
};

// Dict entries and array items that hold an invalid QVariant are skipped, key included; map keys
// come out in QVariantMap's sorted order, and unhandled types are written as strings via toString.
void writeValue(QXmlStreamWriter &w, const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QVariantMap: {
        w.writeStartElement(QStringLiteral("dict"));
        const QVariantMap map = v.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!it.value().isValid())
                continue;
            w.writeTextElement(QStringLiteral("key"), it.key());
            writeValue(w, it.value());
        }
        w.writeEndElement();
        break;
    }
    case QMetaType::QVariantList:
    // A QStringList converts through toList, so it is written as an array of strings.
    case QMetaType::QStringList: {
        w.writeStartElement(QStringLiteral("array"));
        for (const QVariant &item : v.toList())
            if (item.isValid())
                writeValue(w, item);
        w.writeEndElement();
        break;
    }
    case QMetaType::Bool:
        w.writeEmptyElement(v.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        w.writeTextElement(QStringLiteral("integer"), v.toString());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        // Seventeen significant digits let a double read back exactly; for example 0.1 becomes
        // 0.10000000000000001.
        w.writeTextElement(QStringLiteral("real"), QString::number(v.toDouble(), 'g', 17));
        break;
    case QMetaType::QDateTime:
        // Qt::ISODate writes whole seconds, so sub-second parts of a QDateTime are not kept.
        w.writeTextElement(QStringLiteral("date"), v.toDateTime().toUTC().toString(Qt::ISODate));
        break;
    case QMetaType::QByteArray:
        w.writeTextElement(QStringLiteral("data"), QString::fromLatin1(v.toByteArray().toBase64()));
        break;
    default:
        w.writeTextElement(QStringLiteral("string"), v.toString());
        break;
    }
}

} // namespace

QVariant PropertyList::fromXml(const QByteArray &xml, QString *error)
{
    PlistReader reader(xml);
    return reader.parse(error);
}

QByteArray PropertyList::toXml(const QVariant &value)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    // A negative indent means tabs in QXmlStreamWriter: one tab per level.
    w.setAutoFormattingIndent(-1);
    w.writeStartDocument();
    w.writeDTD(QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
    w.writeStartElement(QStringLiteral("plist"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    writeValue(w, value);
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

QString PropertyList::moveAside(const QString &path)
{
    const QString target = path + QStringLiteral(".damaged-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmsszzz"));
    // An empty string signals the rename failed, so readFile adds no "moved to" note.
    return QFile::rename(path, target) ? target : QString();
}

QVariant PropertyList::readFile(const QString &path, QString *error, OnDamage onDamage)
{
    if (error)
        error->clear();
    // Property lists here are settings and small queues; anything huge is not ours.
    constexpr qint64 MaxFileSize = 64 * 1024 * 1024;
    const SafeFileReader::Result read = SafeFileReader::read(path, MaxFileSize);
    // A missing file is not damage: the result is invalid and the error stays cleared.
    if (read.status == SafeFileReader::Status::Missing)
        return {};
    // Refused and Failed reads pass the reader's error through and never move the file; only
    // TooLarge and parse errors count as damage below.
    if (read.status == SafeFileReader::Status::Refused || read.status == SafeFileReader::Status::Failed) {
        if (error)
            *error = read.error;
        return {};
    }
    QString parseError;
    QVariant value;
    if (read.status == SafeFileReader::Status::TooLarge)
        parseError = QStringLiteral("file larger than %1 bytes").arg(MaxFileSize);
    else
        value = fromXml(read.data, &parseError);
    if (parseError.isEmpty())
        return value;
    QString message = QStringLiteral("damaged property list %1: %2").arg(path, parseError);
    // With Keep the damaged file stays at its name and is only reported.
    if (onDamage == OnDamage::MoveAside) {
        const QString aside = moveAside(path);
        if (!aside.isEmpty())
            message += QStringLiteral(" (moved to %1)").arg(aside);
    }
    if (error)
        *error = message;
    return {};
}

bool PropertyList::writeFile(const QString &path, const QVariant &value, QString *error, Readers readers)
{
    return writeData(path, toXml(value), error, readers);
}

bool PropertyList::writeData(const QString &path, const QByteArray &data, QString *error, Readers readers)
{
    SafeSaveFile f(path);
    f.setOwnerOnly(readers == Readers::OwnerOnly);
    // Unbuffered, so a short write is seen here rather than lost in a late flush.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || f.write(data) != data.size() || !f.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, f.errorString());
        f.cancelWriting();
        return false;
    }
    if (error)
        error->clear();
    return true;
}
