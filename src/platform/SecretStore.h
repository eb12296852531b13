#pragma once

#include <QString>

#include <functional>

class QObject;

// Passwords the user gave the program, kept by the desktop's Secret Service (through libsecret)
// under a key that holds no secret (an address with its user name). Every answer comes later, on
// the main thread, and never holds the program: where no service answers within AnswerMs (no
// session bus, a bus without the service, a service that hangs) the answer is "not kept", and the
// caller keeps the password for the run only.
namespace SecretStore {

constexpr int AnswerMs = 5000;

// done(true) once the service keeps secret under key (replacing what it kept there).
void store(const QString &key, const QString &label, const QString &secret, QObject *context,
           std::function<void(bool stored)> done = {});
// done(secret, true) when the service keeps one under key; ("", false) otherwise.
void lookup(const QString &key, QObject *context, std::function<void(const QString &secret, bool found)> done);
// Forgets what the service keeps under key.
void remove(const QString &key);
// Whether a session bus can be reached at all without starting one (an address is set, or the
// runtime folder holds the user's bus).
bool sessionBusNamed();

} // namespace SecretStore
