#pragma once

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QString>

// The playlists and manifests a page fetched, and what each names: a piece the page fetched
// leads to the list that names it, that one to its master. What feeds a player is a stream,
// not the piece whose bytes were seen first.
class ListedStreams
{
public:
    // Whether bytes open like an HLS playlist or a DASH manifest (after a byte-order mark and
    // blank space).
    static bool looksLikeList(const QByteArray &head);
    // Takes what the list at address names; anything else is ignored.
    void note(const QString &address, const QByteArray &text);
    // The list at the top of those naming address, or address itself.
    QString streamOf(const QString &address) const;
    // Whether a list taken so far names address.
    bool isListed(const QString &address) const;
    void clear();

    // Most addresses and manifests kept: a hostile list names no more than this.
    static constexpr qsizetype MaxListed = 100000;
    static constexpr qsizetype MaxManifests = 64;

private:
    struct Manifest
    {
        QString address;
        QList<QRegularExpression> pieces; // the last path segment of each piece it names
    };
    void noteHls(const QString &address, const QString &text);
    void noteDash(const QString &address, const QString &text);
    // The list naming address; piece: address is what was fetched, not a list itself.
    QString up(const QString &address, bool piece) const;

    QHash<QString, QString> m_listedIn;
    QList<Manifest> m_manifests;
};
