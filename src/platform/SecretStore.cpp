/*
 * Stores, looks up and clears one secret per key in the desktop Secret Service through libsecret,
 * under one schema with a single "address" attribute. Each request makes a heap Call holding a
 * cancellable, the caller's callback, an optional context guard and a single-shot timer; whichever
 * comes first, the libsecret reply or the timer, answers, and the reply callback deletes the Call.
 * When no session bus is named or the key is empty, answerAtOnce reports failure from the event
 * loop instead of calling libsecret.
 */
#include "platform/SecretStore.h"

#include <QFileInfo>
#include <QObject>
#include <QPointer>
#include <QTimer>

// The Secret Service's headers name a field "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

namespace {

const SecretSchema *schema()
{
    // The attribute list is terminated by an entry with a null name.
    static const SecretSchema s = {"org.fennixpro.FennixPro.SiteLogin",
                                   SECRET_SCHEMA_NONE,
                                   {{"address", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                   0,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
    return &s;
}

// One call on its way. libsecret answers on the main context, which Qt's event loop runs on the
// main thread; the call is freed when libsecret answers, even after a time-out answered first.
struct Call
{
    GCancellable *cancellable = g_cancellable_new();
    QPointer<QObject> context;
    // Tells "no context given" from "context destroyed": with none the answer always runs, with
    // one it runs only while the object lives.
    bool hadContext = false;
    bool answered = false;
    QTimer *bound = nullptr;
    std::function<void(const QString &, bool)> answer;

    ~Call()
    {
        delete bound;
        g_object_unref(cancellable);
    }
    void give(const QString &secret, bool ok)
    {
        // A time-out followed by a late reply yields only one answer.
        if (answered)
            return;
        answered = true;
        if (bound)
            bound->stop();
        if (answer && (!hadContext || context))
            answer(secret, ok);
    }
};

Call *startCall(QObject *context, std::function<void(const QString &, bool)> answer)
{
    auto *call = new Call;
    call->context = context;
    call->hadContext = context != nullptr;
    call->answer = std::move(answer);
    // The timer has no parent and is deleted with the Call; connecting with the timer as context
    // ties the connection's life to it.
    call->bound = new QTimer;
    call->bound->setSingleShot(true);
    QObject::connect(call->bound, &QTimer::timeout, call->bound, [call] {
        // A service that takes this long is none: the caller goes on without it.
        g_cancellable_cancel(call->cancellable);
        call->give(QString(), false);
    });
    call->bound->start(SecretStore::AnswerMs);
    return call;
}

void answerAtOnce(QObject *context, std::function<void(const QString &, bool)> answer)
{
    QPointer<QObject> guard = context;
    const bool hadContext = context != nullptr;
    // The failure is delivered from the event loop, so callers see an asynchronous answer on every
    // path.
    QTimer::singleShot(0, [guard, hadContext, answer = std::move(answer)] {
        if (answer && (!hadContext || guard))
            answer(QString(), false);
    });
}

} // namespace

namespace SecretStore {

bool sessionBusNamed()
{
    // Without an address the bus library would start a bus for the X display (a process that
    // outlives us): only a named bus or the user's own is used.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists();
}

void store(const QString &key, const QString &label, const QString &secret, QObject *context, std::function<void(bool)> done)
{
    // Adapts the bool callback to Call's two-argument answer; the secret text is ignored.
    auto answer = [done = std::move(done)](const QString &, bool ok) {
        if (done)
            done(ok);
    };
    if (!sessionBusNamed() || key.isEmpty()) {
        answerAtOnce(context, answer);
        return;
    }
    Call *call = startCall(context, answer);
    secret_password_store(
        schema(), SECRET_COLLECTION_DEFAULT, label.toUtf8().constData(), secret.toUtf8().constData(), call->cancellable,
        [](GObject *, GAsyncResult *result, gpointer data) {
            auto *call = static_cast<Call *>(data);
            GError *error = nullptr;
            const bool ok = secret_password_store_finish(result, &error);
            if (error)
                g_error_free(error);
            call->give(QString(), ok);
            delete call;
        },
        call, "address", key.toUtf8().constData(), nullptr);
}

void lookup(const QString &key, QObject *context, std::function<void(const QString &, bool)> done)
{
    if (!sessionBusNamed() || key.isEmpty()) {
        answerAtOnce(context, std::move(done));
        return;
    }
    Call *call = startCall(context, std::move(done));
    secret_password_lookup(
        schema(), call->cancellable,
        [](GObject *, GAsyncResult *result, gpointer data) {
            auto *call = static_cast<Call *>(data);
            GError *error = nullptr;
            gchar *secret = secret_password_lookup_finish(result, &error);
            if (error)
                g_error_free(error);
            // No secret without an error means no entry matched; it is reported like a failure, as
            // an empty string with ok false.
            call->give(secret ? QString::fromUtf8(secret) : QString(), secret != nullptr);
            if (secret)
                secret_password_free(secret);
            delete call;
        },
        call, "address", key.toUtf8().constData(), nullptr);
}

void remove(const QString &key)
{
    if (!sessionBusNamed() || key.isEmpty())
        return;
    // remove takes no callback; the Call exists so the timer can still cancel a slow clear and the
    // reply can free it.
    Call *call = startCall(nullptr, {});
    secret_password_clear(
        schema(), call->cancellable,
        [](GObject *, GAsyncResult *result, gpointer data) {
            auto *call = static_cast<Call *>(data);
            GError *error = nullptr;
            secret_password_clear_finish(result, &error);
            if (error)
                g_error_free(error);
            // The answer is empty, so the result passed here reaches no caller.
            call->give(QString(), true);
            delete call;
        },
        call, "address", key.toUtf8().constData(), nullptr);
}

} // namespace SecretStore
