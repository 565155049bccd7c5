#ifndef VESK_AUTHINFO_H
#define VESK_AUTHINFO_H

#include "veskcore_export.h"

#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>

class QDataStream;

namespace Vesk
{
class AuthInfoPrivate;

/**
 * A credentials request from a protocol worker and the answer to it.
 *
 * The fixed texts and flags carry the request (what to ask, how) and the
 * answer (user name and password); any number of named extra fields carry
 * what a particular protocol needs beyond them. The record is a plain
 * value; its stream form lets outside parties exchange records with
 * workers.
 */
class VESKCORE_EXPORT AuthInfo
{
public:
    enum FieldFlag {
        ExtraFieldNoFlags = 0,
        ExtraFieldReadOnly = 1 << 1,
        ExtraFieldMandatory = 1 << 2,
    };
    Q_DECLARE_FLAGS(FieldFlags, FieldFlag)

    /** One named extra field; fields created implicitly have no title, no flags and an invalid value. */
    struct ExtraField {
        QString title;
        FieldFlags flags;
        QVariant value;
    };

    AuthInfo();
    AuthInfo(const AuthInfo &other);
    AuthInfo &operator=(const AuthInfo &other);
    ~AuthInfo();

    /** Whether the party that filled in the answer changed the record. */
    bool isModified() const;
    void setModified(bool modified);

    /** Sets the value of the field @p fieldName, creating the field when absent. */
    void setExtraField(const QString &fieldName, const QVariant &value);
    /** Sets the flags of the field @p fieldName, creating the field when absent. */
    void setExtraFieldFlags(const QString &fieldName, FieldFlags flags);
    /** The value of the field, or an invalid QVariant when there is no such field. */
    QVariant getExtraField(const QString &fieldName) const;
    /** The flags of the field, or no flags when there is no such field. */
    FieldFlags getExtraFieldFlags(const QString &fieldName) const;

    /**
     * Registers AuthInfo ("Vesk::AuthInfo") and its extra field
     * ("ExtraField") with the meta-type system, once per process; safe to
     * call from any thread.
     */
    static void registerMetaTypes();

    /** The location the credentials are for. */
    QUrl url;
    QString username;
    QString password;
    /** The question put to the user. */
    QString prompt;
    /** The title of the dialog that asks. */
    QString caption;
    /** Extra information shown with the question, such as the realm. */
    QString comment;
    /** The label of comment. */
    QString commentLabel;
    /** The authentication realm, as the server named it. */
    QString realmValue;
    /** Protocol data that a credentials cache keys on (digest parameters and the like). */
    QString digestInfo;
    /** Whether the cached answer applies to the URL's folder and below. */
    bool verifyPath;
    /** Whether the user name may not be changed in the dialog. */
    bool readOnly;
    /** Whether the user may choose to keep the password. */
    bool keepPassword;

private:
    friend VESKCORE_EXPORT QDataStream &operator<<(QDataStream &stream, const AuthInfo &info);
    friend VESKCORE_EXPORT QDataStream &operator>>(QDataStream &stream, AuthInfo &info);

    bool modified;
    std::unique_ptr<AuthInfoPrivate> d;
};

/** Writes the record with the stream's own byte order and version. */
VESKCORE_EXPORT QDataStream &operator<<(QDataStream &stream, const AuthInfo &info);
/**
 * Reads a record written by operator<<. When the extra fields break off,
 * the record is left without extra fields and the stream keeps its error
 * status.
 */
VESKCORE_EXPORT QDataStream &operator>>(QDataStream &stream, AuthInfo &info);
}

Q_DECLARE_OPERATORS_FOR_FLAGS(Vesk::AuthInfo::FieldFlags)
Q_DECLARE_METATYPE(Vesk::AuthInfo)

#endif
