// The update download: one file fetched over https (libcurl) into a sink, with its own time-outs and size limit.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <atomic>
#include <functional>

// The limits of one update download. The connection must stand within connectionTimeoutMs; then the server may
// stay silent for at most responseTimeoutMs at a time; the whole download ends by deadlineMs however slowly
// the bytes come, and a file larger than maxBytes is refused.
struct TUpdateDownloadOptions {
    int connectionTimeoutMs = 30000;
    int responseTimeoutMs = 300000;
    int deadlineMs = 30 * 60 * 1000;
    qint64 maxBytes = qint64(512) * 1024 * 1024;
};

// How one download ended. `error` is empty only when the server sent the whole file with a 2xx status and proved
// it whole: by its announced length, by chunks, or by HTTP/2's own framing. A body that simply ends when the
// connection closes is refused, since a cut connection ends it the same way.
struct TUpdateDownloadResult {
    int status = 0;     // the HTTP status; 0 when no answer came
    QString statusText; // the status line's reason ("Not Found")
    qint64 bytes = 0;   // bytes handed to the sink
    QString error;      // worded for the user
    bool ok() const { return error.isEmpty(); }
};

namespace UpdateDownload {

// Empty when the address may be downloaded from: https, or plain http to this computer only (127.0.0.0/8,
// ::1, localhost); else the reason it is refused. Redirects are followed to https addresses only.
QString AddressRefusal(const QUrl &url);
// The same for an address as the back office gave it; the reason quotes it as given (see PrintableAddress),
// also when it is not a web address at all.
QString AddressRefusal(const QString &address);
// An address as received, for a message: every control or formatting character (a line break, an escape, a
// right-to-left mark) written out as \xNN or \uNNNN, so that the text shows what was really sent.
QString PrintableAddress(const QString &address);

// Downloads `url` on the calling thread. `write` receives the body as it arrives (false ends the download
// with its error); `progress` (may be empty) gets the bytes read so far and the announced size (-1 when the
// server announced none) after every piece. The download also ends, with "cancelled", once `cancelled` is
// set. A status outside 200..299 gives "Update download failed. HTTP <status> <reason>". No identity
// headers travel with it.
TUpdateDownloadResult Download(const QUrl &url, const std::function<bool(const char *data, qint64 size)> &write,
                               const std::function<void(qint64 read, qint64 total)> &progress,
                               const std::atomic<bool> *cancelled, const TUpdateDownloadOptions &options = {});

} // namespace UpdateDownload
