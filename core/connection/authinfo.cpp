#include "authinfo.h"

#include <QDataStream>
#include <QMap>
#include <QStringList>
#include <QUrl>

namespace Vesk
{
class AuthInfoPrivate
{
public:
    // Ordered by name: the stream form lists the fields in ascending order.
    // A multi-map, because a stream may repeat a name and reading keeps both.
    QMultiMap<QString, AuthInfo::ExtraField> extraFields;
};
}

using namespace Vesk;

AuthInfo::AuthInfo()
    : verifyPath(false)
    , readOnly(false)
    , keepPassword(false)
    , modified(false)
    , d(new AuthInfoPrivate)
{
    registerMetaTypes();
}

AuthInfo::AuthInfo(const AuthInfo &other)
    : url(other.url)
    , username(other.username)
    , password(other.password)
    , prompt(other.prompt)
    , caption(other.caption)
    , comment(other.comment)
    , commentLabel(other.commentLabel)
    , realmValue(other.realmValue)
    , digestInfo(other.digestInfo)
    , verifyPath(other.verifyPath)
    , readOnly(other.readOnly)
    , keepPassword(other.keepPassword)
    , modified(other.modified)
    , d(new AuthInfoPrivate(*other.d))
{
    registerMetaTypes();
}

AuthInfo &AuthInfo::operator=(const AuthInfo &other)
{
    if (this != &other) {
        url = other.url;
        username = other.username;
        password = other.password;
        prompt = other.prompt;
        caption = other.caption;
        comment = other.comment;
        commentLabel = other.commentLabel;
        realmValue = other.realmValue;
        digestInfo = other.digestInfo;
        verifyPath = other.verifyPath;
        readOnly = other.readOnly;
        keepPassword = other.keepPassword;
        modified = other.modified;
        *d = *other.d;
    }
    return *this;
}

AuthInfo::~AuthInfo() = default;

bool AuthInfo::isModified() const
{
    return modified;
}

void AuthInfo::setModified(bool flag)
{
    modified = flag;
}

void AuthInfo::setExtraField(const QString &fieldName, const QVariant &value)
{
    auto it = d->extraFields.find(fieldName);
    if (it == d->extraFields.end()) {
        it = d->extraFields.insert(fieldName, ExtraField());
    }
    it->value = value;
}

void AuthInfo::setExtraFieldFlags(const QString &fieldName, FieldFlags flags)
{
    auto it = d->extraFields.find(fieldName);
    if (it == d->extraFields.end()) {
        it = d->extraFields.insert(fieldName, ExtraField());
    }
    it->flags = flags;
}

QVariant AuthInfo::getExtraField(const QString &fieldName) const
{
    const auto it = d->extraFields.constFind(fieldName);
    return it == d->extraFields.constEnd() ? QVariant() : it->value;
}

AuthInfo::FieldFlags AuthInfo::getExtraFieldFlags(const QString &fieldName) const
{
    const auto it = d->extraFields.constFind(fieldName);
    return it == d->extraFields.constEnd() ? FieldFlags(ExtraFieldNoFlags) : it->flags;
}

void AuthInfo::registerMetaTypes()
{
    // Function-local statics: initialised once, thread-safely, by the first caller.
    static const int extraFieldType = qRegisterMetaType<ExtraField>("ExtraField");
    static const int authInfoType = qRegisterMetaType<AuthInfo>();
    Q_UNUSED(extraFieldType);
    Q_UNUSED(authInfoType);
}

namespace
{
// Nested lists and maps deeper than this are no credentials record.
constexpr int maxValueDepth = 16;

bool readList(QDataStream &stream, QVariantList &list, int depth);

// The stream form of a QVariant, read for the kinds of value that an extra
// field holds: numbers, booleans, texts, bytes, URLs and lists and maps of
// them. Unlike QVariant's own reader it never reserves room for a count
// that the stream announces, so a record that claims millions of items
// ends where its bytes end, and it builds no other registered type.
bool readValue(QDataStream &stream, QVariant &value, int depth)
{
    quint32 type = 0;
    qint8 isNull = 0;
    stream >> type >> isNull;
    if (stream.status() != QDataStream::Ok) {
        return false;
    }
    switch (type) {
    case QMetaType::UnknownType:
        value = QVariant();
        return true;
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QUrl: {
        // Fixed sizes, or texts and bytes that Qt reads in bounded steps.
        QVariant read(static_cast<int>(type), nullptr);
        if (!QMetaType::load(stream, static_cast<int>(type), read.data()) || stream.status() != QDataStream::Ok) {
            return false;
        }
        value = read;
        return true;
    }
    case QMetaType::QStringList: {
        quint32 count = 0;
        stream >> count;
        QStringList strings;
        for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
            QString string;
            stream >> string;
            strings.append(string);
        }
        if (stream.status() != QDataStream::Ok) {
            return false;
        }
        value = strings;
        return true;
    }
    case QMetaType::QVariantList: {
        QVariantList list;
        if (depth >= maxValueDepth || !readList(stream, list, depth + 1)) {
            return false;
        }
        value = list;
        return true;
    }
    case QMetaType::QVariantMap: {
        if (depth >= maxValueDepth) {
            return false;
        }
        quint32 count = 0;
        stream >> count;
        QVariantMap map;
        for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
            QString key;
            QVariant item;
            stream >> key;
            if (!readValue(stream, item, depth + 1)) {
                return false;
            }
            map.insert(key, item);
        }
        if (stream.status() != QDataStream::Ok) {
            return false;
        }
        value = map;
        return true;
    }
    default:
        return false;
    }
}

bool readList(QDataStream &stream, QVariantList &list, int depth)
{
    quint32 count = 0;
    stream >> count;
    for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        QVariant item;
        if (!readValue(stream, item, depth)) {
            return false;
        }
        list.append(item);
    }
    return stream.status() == QDataStream::Ok;
}
}

QDataStream &Vesk::operator<<(QDataStream &stream, const AuthInfo &info)
{
    stream << qint8(1); // version of the stream form
    stream << info.url << info.username << info.password << info.prompt << info.caption << info.comment << info.commentLabel << info.realmValue
           << info.digestInfo << info.verifyPath << info.readOnly << info.keepPassword << info.modified;

    const QMultiMap<QString, AuthInfo::ExtraField> &fields = info.d->extraFields;
    stream << quint32(fields.size());
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        stream << it.key() << it->title << qint32(it->flags) << it->value;
    }
    return stream;
}

QDataStream &Vesk::operator>>(QDataStream &stream, AuthInfo &info)
{
    qint8 version = 0;
    stream >> version; // read and not checked: there has only ever been one form
    stream >> info.url >> info.username >> info.password >> info.prompt >> info.caption >> info.comment >> info.commentLabel >> info.realmValue
        >> info.digestInfo >> info.verifyPath >> info.readOnly >> info.keepPassword >> info.modified;

    // The fields are read as a stream map is: a status the stream already
    // had is put back afterwards, and a map that breaks off is dropped
    // whole rather than kept half read.
    const QDataStream::Status previousStatus = stream.status();
    stream.resetStatus();

    QMultiMap<QString, AuthInfo::ExtraField> &fields = info.d->extraFields;
    fields.clear();
    quint32 count = 0;
    stream >> count;
    // No room is reserved for the announced count: a record that lies
    // about it ends at the end of its stream.
    for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        QString name;
        AuthInfo::ExtraField field;
        qint32 flags = 0;
        stream >> name >> field.title >> flags;
        if (!readValue(stream, field.value, 0)) {
            if (stream.status() == QDataStream::Ok) {
                stream.setStatus(QDataStream::ReadCorruptData);
            }
            break;
        }
        field.flags = AuthInfo::FieldFlags(flags);
        fields.insert(name, field);
    }
    if (stream.status() != QDataStream::Ok) {
        fields.clear();
    }

    if (previousStatus != QDataStream::Ok) {
        stream.resetStatus();
        stream.setStatus(previousStatus);
    }
    return stream;
}
