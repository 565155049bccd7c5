/*
 * Builds the JSON script for the worker and reads back its log. A test collects step() objects in
 * an array, wraps them with rule() or failingRule(), and hands the rules to writeScript(). After
 * the commands have run, readLog() parses the log, and commands() and events() pick lines from it
 * in their logged order.
 */
#include "scriptedworker.h"

#include <QFile>
#include <QJsonDocument>

namespace VeskTest
{
namespace ScriptedWorker
{
QJsonObject rule(const QString &command, const QJsonArray &steps)
{
    QJsonObject result{{QStringLiteral("command"), command}};
    if (!steps.isEmpty()) {
        result.insert(QStringLiteral("steps"), steps);
    }
    return result;
}

QJsonObject failingRule(const QString &command, int code, const QString &text, const QJsonArray &steps)
{
    QJsonObject result = rule(command, steps);
    result.insert(QStringLiteral("result"), QJsonObject{{QStringLiteral("error"), code}, {QStringLiteral("text"), text}});
    return result;
}

QJsonObject step(const QString &action, const QJsonObject &arguments)
{
    // The arguments are copied first, so the action replaces a "do" among them: "data" with a
    // "text" of "hello" gives an object holding both keys.
    QJsonObject result = arguments;
    result.insert(QStringLiteral("do"), action);
    return result;
}

bool writeScript(const QString &path, const QJsonArray &rules, const QString &defaultAnswer)
{
    QJsonObject script{{QStringLiteral("rules"), rules}};
    // Left out when empty, so that the worker's own default applies.
    if (!defaultAnswer.isEmpty()) {
        script.insert(QStringLiteral("default"), defaultAnswer);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const QByteArray bytes = QJsonDocument(script).toJson();
    return file.write(bytes) == bytes.size();
}

QList<QJsonObject> readLog(const QString &path)
{
    QList<QJsonObject> result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return result;
    }
    // The newline after the last line leaves an empty piece, which does not parse and is dropped.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (document.isObject()) {
            result.append(document.object());
        }
    }
    return result;
}

QList<QJsonObject> commands(const QList<QJsonObject> &log)
{
    QList<QJsonObject> result;
    for (const QJsonObject &line : log) {
        if (line.contains(QLatin1String("command"))) {
            result.append(line);
        }
    }
    return result;
}

QList<QJsonObject> events(const QList<QJsonObject> &log, const QString &event)
{
    QList<QJsonObject> result;
    for (const QJsonObject &line : log) {
        // A line without "event" gives an empty string here, so it matches no named event.
        if (line.value(QLatin1String("event")).toString() == event) {
            result.append(line);
        }
    }
    return result;
}
}
}
