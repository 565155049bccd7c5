#include "job.h"
#include "job_p.h"

#include "askuseractioninterface_p.h"
#include "jobuidelegateextension.h"
#include "veskerror.h"
#include "workerprotocol_p.h"
#include "zlocalizedstring.h"
#include "zstringhandler.h"

#include <QUrl>
#include <QVector>

namespace
{
ZJob *parentJobOf(ZJob *job)
{
    auto *fileJob = qobject_cast<Vesk::Job *>(job);
    return fileJob ? fileJob->parentJob() : nullptr;
}

// The handler lookup cannot know the job classes; it learns about parent
// jobs once the first file job exists, which is the first time any job
// can have one.
void installParentJobLookup()
{
    static const bool installed = [] {
        VeskPrivate::setParentJobLookup(&parentJobOf);
        return true;
    }();
    Q_UNUSED(installed)
}

// Translated once for the life of the process: these are emitted for
// every file a copy or a deletion touches.
struct DescriptionTexts {
    const QString moving = i18nc("@title job", "Moving");
    const QString renaming = i18nc("@title job", "Renaming");
    const QString copying = i18nc("@title job", "Copying");
    const QString creatingDir = i18nc("@title job", "Creating directory");
    const QString deleting = i18nc("@title job", "Deleting");
    const QString examining = i18nc("@title job", "Examining");
    const QString transferring = i18nc("@title job", "Transferring");
    const QString source = i18nc("The source of a file operation", "Source");
    const QString destination = i18nc("The destination of a file operation", "Destination");
    const QString directory = i18n("Directory");
    const QString file = i18n("File");
};

const DescriptionTexts &descriptionTexts()
{
    static const DescriptionTexts texts;
    return texts;
}

// A "data" URL carries its whole content and says nothing useful to a reader.
QString urlDescription(const QUrl &url)
{
    if (url.scheme() == QLatin1String("data")) {
        return QStringLiteral("data:[...]");
    }
    return ZStringHandler::csqueeze(url.toDisplayString(QUrl::PreferLocalFile), 100);
}

using Field = QPair<QString, QString>;

void emitTwoUrls(ZJob *job, const QString &title, const QUrl &source, const QUrl &destination)
{
    const DescriptionTexts &texts = descriptionTexts();
    Q_EMIT job->description(job, title, Field(texts.source, urlDescription(source)), Field(texts.destination, urlDescription(destination)));
}

void emitOneUrl(ZJob *job, const QString &title, const QString &label, const QUrl &url)
{
    Q_EMIT job->description(job, title, Field(label, urlDescription(url)));
}
}

Vesk::JobPrivate::JobPrivate()
    : uiDelegateExtension(defaultJobUiDelegateExtension())
{
}

Vesk::JobPrivate::~JobPrivate() = default;

QByteArray Vesk::JobPrivate::privilegeOperationData()
{
    const QString testData = QStringLiteral("TestData");

    if (Job *parent = parentJob.data()) {
        const QByteArray answer = parent->d_func()->privilegeOperationData();
        incomingMetaData.insert(testData, parent->queryMetaData(testData));
        return answer;
    }

    WorkerProtocol::PrivilegeOperationAnswer answer;
    answer.status = OperationNotAllowed;
    if (privilegeExecutionEnabled) {
        answer.status = OperationAllowed;
        switch (operationType) {
        case OpChangeAttribute:
            confirmationTitle = i18n("Change Attribute");
            confirmationMessage = i18n("Root privileges are required to change file attributes. Do you want to continue?");
            break;
        case OpCopyFiles:
            confirmationTitle = i18n("Copy Files");
            confirmationMessage = i18n("Root privileges are required to complete the copy operation. Do you want to continue?");
            break;
        case OpDeleteFiles:
            confirmationTitle = i18n("Delete Files");
            confirmationMessage = i18n(
                "Root privileges are required to complete the delete operation. However, doing so may damage your system. Do you want to continue?");
            break;
        case OpCreateFolder:
            confirmationTitle = i18n("Create Folder");
            confirmationMessage = i18n("Root privileges are required to create this folder. Do you want to continue?");
            break;
        case OpMoveItems:
            confirmationTitle = i18n("Move Items");
            confirmationMessage = i18n("Root privileges are required to complete the move operation. Do you want to continue?");
            break;
        case OpRename:
            confirmationTitle = i18n("Rename");
            confirmationMessage = i18n("Root privileges are required to complete renaming. Do you want to continue?");
            break;
        case OpCreateSymlink:
            confirmationTitle = i18n("Create Symlink");
            confirmationMessage = i18n("Root privileges are required to create a symlink. Do you want to continue?");
            break;
        case OpTransferData:
            confirmationTitle = i18n("Transfer data");
            confirmationMessage = i18n("Root privileges are required to complete transferring data. Do you want to continue?");
            break;
        case OpUnset:
            break;
        }
        // Lets tests see that the request got this far without a real
        // privileged worker.
        if (outgoingMetaData.value(QStringLiteral("UnitTesting")) == QLatin1String("true")) {
            incomingMetaData.insert(testData, QStringLiteral("PrivilegeOperationAllowed"));
        }
    }
    answer.title = confirmationTitle;
    answer.text = confirmationMessage;
    return WorkerProtocol::pack(answer);
}

void Vesk::JobPrivate::emitMoving(ZJob *job, const QUrl &source, const QUrl &destination)
{
    emitTwoUrls(job, descriptionTexts().moving, source, destination);
}

void Vesk::JobPrivate::emitRenaming(ZJob *job, const QUrl &source, const QUrl &destination)
{
    emitTwoUrls(job, descriptionTexts().renaming, source, destination);
}

void Vesk::JobPrivate::emitCopying(ZJob *job, const QUrl &source, const QUrl &destination)
{
    emitTwoUrls(job, descriptionTexts().copying, source, destination);
}

void Vesk::JobPrivate::emitCreatingDir(ZJob *job, const QUrl &url)
{
    const DescriptionTexts &texts = descriptionTexts();
    emitOneUrl(job, texts.creatingDir, texts.directory, url);
}

void Vesk::JobPrivate::emitDeleting(ZJob *job, const QUrl &url)
{
    const DescriptionTexts &texts = descriptionTexts();
    emitOneUrl(job, texts.deleting, texts.file, url);
}

void Vesk::JobPrivate::emitStating(ZJob *job, const QUrl &url)
{
    const DescriptionTexts &texts = descriptionTexts();
    emitOneUrl(job, texts.examining, texts.file, url);
}

void Vesk::JobPrivate::emitTransferring(ZJob *job, const QUrl &url)
{
    const DescriptionTexts &texts = descriptionTexts();
    emitOneUrl(job, texts.transferring, texts.source, url);
}

void Vesk::JobPrivate::emitMounting(ZJob *job, const QString &device, const QString &mountPoint)
{
    Q_EMIT job->description(job, i18nc("@title job", "Mounting"), Field(i18n("Device"), device), Field(i18n("Mountpoint"), mountPoint));
}

void Vesk::JobPrivate::emitUnmounting(ZJob *job, const QString &mountPoint)
{
    Q_EMIT job->description(job, i18nc("@title job", "Unmounting"), Field(i18n("Mountpoint"), mountPoint));
}

Vesk::Job::Job()
    : Job(*new JobPrivate)
{
}

Vesk::Job::Job(JobPrivate &dd)
    : ZCompositeJob(nullptr)
    , d_ptr(&dd)
{
    d_ptr->q_ptr = this;
    setCapabilities(ZJob::Killable | ZJob::Suspendable);
    installParentJobLookup();
}

Vesk::Job::~Job()
{
    delete d_ptr;
}

ZJobUiDelegate *Vesk::Job::ui() const
{
    return uiDelegate();
}

Vesk::JobUiDelegateExtension *Vesk::Job::uiDelegateExtension() const
{
    return d_func()->uiDelegateExtension;
}

void Vesk::Job::setUiDelegateExtension(JobUiDelegateExtension *extension)
{
    d_func()->uiDelegateExtension = extension;
}

bool Vesk::Job::addSubjob(ZJob *jobBase)
{
    const bool added = ZCompositeJob::addSubjob(jobBase);
    auto *job = qobject_cast<Vesk::Job *>(jobBase);
    if (!added || !job) {
        return added;
    }

    Q_D(Job);
    job->mergeMetaData(d->outgoingMetaData);

    // removeSubjob() cuts this connection together with the others.
    connect(job, qOverload<ZJob *, unsigned long>(&ZJob::speed), this, [this](ZJob *, unsigned long speed) {
        emitSpeed(speed);
    });

    // Dialogs of the subjob need the same parent window and activation time.
    // They are dynamic properties: where neither job has one, as with every
    // file of a tree copy, there is nothing to look up by name.
    static const QByteArray windowProperties[] = {QByteArrayLiteral("widget"), QByteArrayLiteral("window"), QByteArrayLiteral("userTimestamp")};
    const QList<QByteArray> ours = dynamicPropertyNames();
    const QList<QByteArray> theirs = job->dynamicPropertyNames();
    if (!ours.isEmpty() || !theirs.isEmpty()) {
        for (const QByteArray &name : windowProperties) {
            if (ours.contains(name) || theirs.contains(name)) {
                job->setProperty(name.constData(), property(name.constData()));
            }
        }
    }

    job->setUiDelegateExtension(d->uiDelegateExtension);
    return true;
}

QString Vesk::JobPrivate::modificationTimeText(const QDateTime &time)
{
    const Qt::TimeSpec spec = time.timeSpec();
    if (!time.isValid() || (spec != Qt::LocalTime && spec != Qt::UTC)) {
        return time.toString(Qt::ISODate);
    }
    const QDate date = time.date();
    const QTime clock = time.time();
    const int year = date.year();
    if (year < 0 || year > 9999) {
        return time.toString(Qt::ISODate);
    }
    // "yyyy-MM-ddTHH:mm:ss", and "Z" for UTC.
    QString text(spec == Qt::UTC ? 20 : 19, Qt::Uninitialized);
    QChar *out = text.data();
    const auto put = [&out](int value, int digits) {
        for (int i = digits - 1; i >= 0; --i) {
            out[i] = QChar(u'0' + value % 10);
            value /= 10;
        }
        out += digits;
    };
    put(year, 4);
    *out++ = u'-';
    put(date.month(), 2);
    *out++ = u'-';
    put(date.day(), 2);
    *out++ = u'T';
    put(clock.hour(), 2);
    *out++ = u':';
    put(clock.minute(), 2);
    *out++ = u':';
    put(clock.second(), 2);
    if (spec == Qt::UTC) {
        *out = u'Z';
    }
    return text;
}

bool Vesk::Job::removeSubjob(ZJob *job)
{
    return ZCompositeJob::removeSubjob(job);
}

bool Vesk::Job::doKill()
{
    // A subjob's kill may end other subjobs (a tracker, a finished
    // handler); those must not be touched afterwards.
    QVector<QPointer<ZJob>> jobs;
    jobs.reserve(subjobs().size());
    for (ZJob *job : subjobs()) {
        jobs.append(job);
    }
    for (const QPointer<ZJob> &job : qAsConst(jobs)) {
        if (job) {
            job->kill(ZJob::Quietly);
        }
    }
    clearSubjobs();
    return true;
}

bool Vesk::Job::doSuspend()
{
    const QList<ZJob *> jobs = subjobs();
    for (ZJob *job : jobs) {
        if (!job->suspend()) {
            return false;
        }
    }
    return true;
}

bool Vesk::Job::doResume()
{
    const QList<ZJob *> jobs = subjobs();
    for (ZJob *job : jobs) {
        if (!job->resume()) {
            return false;
        }
    }
    return true;
}

QString Vesk::Job::errorString() const
{
    return buildErrorString(error(), errorText());
}

void Vesk::Job::setParentJob(Job *parentJob)
{
    d_func()->parentJob = parentJob;
}

Vesk::Job *Vesk::Job::parentJob() const
{
    return d_func()->parentJob.data();
}

void Vesk::Job::setMetaData(const Vesk::MetaData &metaData)
{
    d_func()->outgoingMetaData = metaData;
}

void Vesk::Job::addMetaData(const QString &key, const QString &value)
{
    d_func()->outgoingMetaData.insert(key, value);
}

void Vesk::Job::addMetaData(const QMap<QString, QString> &values)
{
    d_func()->outgoingMetaData += values;
}

void Vesk::Job::mergeMetaData(const QMap<QString, QString> &values)
{
    MetaData &outgoing = d_func()->outgoingMetaData;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!outgoing.contains(it.key())) {
            outgoing.insert(it.key(), it.value());
        }
    }
}

Vesk::MetaData Vesk::Job::outgoingMetaData() const
{
    return d_func()->outgoingMetaData;
}

Vesk::MetaData Vesk::Job::metaData() const
{
    return d_func()->incomingMetaData;
}

QString Vesk::Job::queryMetaData(const QString &key) const
{
    return d_func()->incomingMetaData.value(key);
}
