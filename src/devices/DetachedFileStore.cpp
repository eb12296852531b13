/*
 * Every write on this store fails at once with the same message, passed out through error or
 * failure when the caller gave one.
 */
#include "devices/DetachedFileStore.h"

#include "devices/DeviceTypes.h"

namespace {
const QString NotReachable = QStringLiteral("the device is not reachable: USB debugging is off");
}

bool DetachedFileStore::makePath(const QString &, QString *error)
{
    if (error)
        *error = NotReachable;
    return false;
}

std::optional<int> DetachedFileStore::push(const QString &, const QString &, const Progress &, const Cancelled &,
                                           WriteFailure *failure)
{
    if (failure)
        failure->detail = NotReachable;
    return AsyncTaskResult::Failed;
}
