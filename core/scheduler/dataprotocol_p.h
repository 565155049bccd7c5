#ifndef VESK_DATAPROTOCOL_P_H
#define VESK_DATAPROTOCOL_P_H

#include "dataworker_p.h"
#include "metadata.h"
#include "veskcore_export.h"

#include <QByteArray>
#include <QString>

namespace Vesk
{
/**
 * Serves "data" URLs (a media type, optional parameters and the data
 * inline in the URL) without any worker: get() answers the MIME type,
 * the size, the parameters as metadata and the decoded data; mimetype()
 * only the MIME type. A malformed URL is never an error: what is missing
 * takes its default.
 */
class VESKCORE_TESTS_EXPORT DataProtocol : public DataWorker
{
    Q_OBJECT

public:
    /** A data URL taken apart. */
    struct DataUrl {
        QString mimeType = QStringLiteral("text/plain");
        MetaData parameters{{QStringLiteral("charset"), QStringLiteral("us-ascii")}};
        bool isBase64 = false;
        /** The URL names a charset; the default one is only reported. */
        bool hasCharset = false;
        /** The URL's path, percent-decoded. */
        QByteArray raw;
        /** Where the data begin in raw; at or past its end when there are none. */
        int dataStart = 0;

        /** The data as they stand in the URL, before any decoding. */
        QByteArray dataPart() const;
    };

    /** Takes @p url apart; with @p mimeTypeOnly the parameters and the data are left out. */
    static DataUrl parse(const QUrl &url, bool mimeTypeOnly = false);
    /**
     * The data a get() delivers for @p url: Base64-decoded, or converted
     * from the charset that the URL names to UTF-8. Without a named
     * charset the bytes stay as they are.
     */
    static QByteArray decodedData(const DataUrl &dataUrl);

    DataProtocol();
    ~DataProtocol() override;

    void get(const QUrl &url) override;
    void mimetype(const QUrl &url) override;
};
}

#endif
