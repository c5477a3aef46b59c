/*
 * Reads a sample JSON file and applies it to a report that is already loaded: a fixed clock, the
 * currency decimals, one dataset per alias, memo texts, pictures and visibility, in that order.
 * Every section is optional, because a missing key gives an empty object and its loop then does
 * nothing. The first failure stops the work and returns false with a message in `error`. Whatever
 * was applied before that failure stays applied to the report.
 */
#include "ReportSample.h"

#include "core/FormatSettingsUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

bool ApplyReportSample(TReportRenderer &report, const QString &samplePath, QString &error)
{
    QFile file(samplePath);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: %2").arg(samplePath, file.errorString());
        return false;
    }
    // parseError is only read when the document is not an object. A well-formed JSON array also
    // fails here, and its message then carries the parser's "no error" text.
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!document.isObject()) {
        error = QStringLiteral("%1: not a JSON object (%2)").arg(samplePath, parseError.errorString());
        return false;
    }
    const QJsonObject sample = document.object();
    // Picture paths in the sample are resolved against the sample file's own folder, not the
    // working directory.
    const QDir folder = QFileInfo(samplePath).absoluteDir();

    if (sample.contains(QLatin1String("now"))) {
        const QDateTime now = QDateTime::fromString(sample.value(QLatin1String("now")).toString(), Qt::ISODate);
        if (!now.isValid()) {
            error = QStringLiteral("\"now\" must be an ISO date and time");
            return false;
        }
        // The parsed instant is captured by value, so the report gets the same time on every call
        // to its clock.
        report.setClock([now] { return now; });
    }
    // This sets a format setting outside the report object. A value that is not a number reaches
    // ApplyFormatSettings as 0.
    if (sample.contains(QLatin1String("currencyDecimals")))
        FormatSettings::ApplyFormatSettings(sample.value(QLatin1String("currencyDecimals")).toInt());
    const QJsonObject datasets = sample.value(QLatin1String("datasets")).toObject();
    for (auto it = datasets.begin(); it != datasets.end(); ++it) {
        // A null value binds an empty dataset under that alias rather than leaving the alias
        // unbound.
        if (it.value().isNull())
            report.bind(it.key(), TReportDataset());
        else
            report.bind(it.key(), TReportDataset::fromJsonArray(it.value().toArray()));
    }
    const QJsonObject texts = sample.value(QLatin1String("text")).toObject();
    for (auto it = texts.begin(); it != texts.end(); ++it) {
        // setText returns false when the template has no memo of that name. A value that is not a
        // string sets an empty text.
        if (!report.setText(it.key(), it.value().toString())) {
            error = QStringLiteral("the template has no memo \"%1\"").arg(it.key());
            return false;
        }
    }
    const QJsonObject pictures = sample.value(QLatin1String("pictures")).toObject();
    for (auto it = pictures.begin(); it != pictures.end(); ++it) {
        // A picture that cannot be read stops the run before setPicture is tried.
        QFile picture(folder.filePath(it.value().toString()));
        if (!picture.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("%1: %2").arg(picture.fileName(), picture.errorString());
            return false;
        }
        if (!report.setPicture(it.key(), picture.readAll())) {
            error = QStringLiteral("the template has no picture \"%1\", or %2 is not a picture")
                        .arg(it.key(), picture.fileName());
            return false;
        }
    }
    const QJsonObject visible = sample.value(QLatin1String("visible")).toObject();
    for (auto it = visible.begin(); it != visible.end(); ++it) {
        // A value that is not a boolean reads as false, so the object is hidden.
        if (!report.setVisible(it.key(), it.value().toBool())) {
            error = QStringLiteral("the template has no object \"%1\"").arg(it.key());
            return false;
        }
    }
    return true;
}
