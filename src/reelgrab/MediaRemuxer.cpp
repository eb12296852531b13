/*
 * Copies the streams of several input files into a single output by calling a function from a
 * separately loaded module. The function pointer is looked up once and cached, even when the
 * lookup fails. remux encodes the paths for the file system, passes them as a C array, and turns
 * the module's return code and text buffers into a Result.
 */
#include "reelgrab/MediaRemuxer.h"

#include "reelgrab/HelperModule.h"

#include <QFile>

#include <vector>

namespace MediaRemuxer {

namespace {

using RemuxFn = int (*)(const char *const *, int, const char *, char *, size_t, char *, size_t);

RemuxFn module()
{
    // This static is initialised once per process, so a module missing at the first call stays
    // missing afterwards.
    static const RemuxFn fn =
        reinterpret_cast<RemuxFn>(HelperModule::symbol(ModuleFileName, "stream module", "fennix_reelgrab_remux"));
    return fn;
}

} // namespace

QString modulePath()
{
    return HelperModule::pathOf(ModuleFileName);
}

bool available()
{
    return module() != nullptr;
}

Result remux(const QStringList &inputs, const QString &output)
{
    Result r;
    const RemuxFn fn = module();
    if (!fn) {
        r.message = QStringLiteral("the stream module is missing");
        return r;
    }
    // names owns the encoded bytes for the whole call, and pointers only refers into them.
    std::vector<QByteArray> names;
    std::vector<const char *> pointers;
    for (const QString &input : inputs)
        names.push_back(QFile::encodeName(input));
    for (const QByteArray &n : names)
        pointers.push_back(n.constData());
    // Zeroed buffers ensure that a buffer the module leaves untouched reads as an empty string.
    char container[8] = {};
    char message[1024] = {};
    const int code = fn(pointers.data(), int(pointers.size()), QFile::encodeName(output).constData(), container,
                        sizeof container, message, sizeof message);
    // 0 means success, 6 means no container can hold a stream, and 7 means the disk is full. Any
    // other nonzero code only leaves ok false.
    r.ok = code == 0;
    r.noContainer = code == 6;
    r.noRoom = code == 7;
    r.container = QString::fromLatin1(container);
    r.message = QString::fromUtf8(message);
    return r;
}

} // namespace MediaRemuxer
