#include "reelgrab/QVPageWatchingPage.h"

#include "reelgrab/QVPageScripts.h"

#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <utility>

QVPageWatchingPage::QVPageWatchingPage(QWebEngineProfile *profile, std::function<void(const QString &)> asked,
                                       std::function<void()> mediaChanged, std::function<void()> sourceChanged)
    : QWebEnginePage(profile), m_asked(std::move(asked)), m_mediaChanged(std::move(mediaChanged)), m_sourceChanged(std::move(sourceChanged))
{
    // In the page's own world, in every frame, before the page's own scripts: the players it
    // hooks are the page's objects.
    for (const auto &[name, source] : {std::pair{QStringLiteral("reelgrab-key-systems"), QVPageScripts::keySystems()},
                                       std::pair{QStringLiteral("reelgrab-media-elements"), QVPageScripts::pageMedia()}}) {
        QWebEngineScript script;
        script.setName(name);
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(true);
        script.setSourceCode(source);
        scripts().insert(script);
    }
}

void QVPageWatchingPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int, const QString &)
{
    // The invisible separator keeps the page's own lines from matching by chance.
    static const QString mark = QString(QChar(0x2063)) + QStringLiteral("reelgrab-key-system:");
    static const QString media = QString(QChar(0x2063)) + QStringLiteral("reelgrab-media-elements");
    static const QString source = QString(QChar(0x2063)) + QStringLiteral("reelgrab-media-change");
    if (message.startsWith(mark) && m_asked)
        m_asked(message.mid(mark.size()));
    else if (message == media && m_mediaChanged)
        m_mediaChanged();
    else if (message == source && m_sourceChanged)
        m_sourceChanged();
}
