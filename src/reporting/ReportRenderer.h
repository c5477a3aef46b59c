#pragma once

#include "reporting/PreparedReport.h"
#include "reporting/ReportDataset.h"
#include "reporting/ReportEngine.h"
#include "reporting/ReportPainter.h"
#include "reporting/ReportTemplate.h"

#include <QDateTime>
#include <QHash>
#include <functional>

// The report renderer the printing modules and report screens use: load a template, check the aliases it names,
// bind each alias to rows, fill named objects, prepare, then print, preview or export the prepared pages.
//
//     TReportRenderer report;
//     if (!report.load(path)) ... report.errorString()
//     for (const QString &alias : report.foreignAliases({"repDS_OrdersMaster", "repDS_ItemsInOrder"})) ...refuse
//     report.bind("repDS_OrdersMaster", orderRow);
//     report.setText("Mem_RestName_en", header);      // shown exactly as given
//     if (!report.prepare()) ... report.errors()
//     TReportOutputService(spooler).output(report.prepared(), {...});
class TReportRenderer
{
public:
    TReportRenderer();
    ~TReportRenderer();
    TReportRenderer(const TReportRenderer &) = delete;
    TReportRenderer &operator=(const TReportRenderer &) = delete;

    // Loads a template, replacing the one loaded before and its prepared pages; bound datasets stay bound.
    bool load(const QString &path);
    bool loadFromData(const QByteArray &xml, const QString &sourceName, const QString &folder = QString());
    const QString &errorString() const { return m_template.errorString(); }
    bool isLoaded() const { return m_template.isLoaded(); }
    const TReportTemplate &reportTemplate() const { return m_template; }

    // The dataset aliases the template names, and those of them not in `owned` (letter case ignored).
    QStringList aliases() const { return m_template.aliases(); }
    QStringList foreignAliases(const QStringList &owned) const { return m_template.foreignAliases(owned); }

    // Binding. Aliases are matched without regard to letter case. A dataset that is bound but not opened
    // (TReportDataset()) prints as empty; an alias the template names that is not bound at all is an error.
    void clearDatasets();
    void bind(const QString &alias, TReportDataset rows);
    bool isBound(const QString &alias) const;

    // Named objects, found without regard to letter case.
    TReportObject *findObject(QStringView name) const { return m_template.findObject(name); }
    TReportObjectKind objectKind(QStringView name) const { return m_template.objectKind(name); }
    // False when there is no such object or it cannot take the value. Text is shown exactly as given.
    bool setText(QStringView name, const QString &text);
    bool setPicture(QStringView name, const QImage &image);
    bool setPicture(QStringView name, const QByteArray &encoded);
    bool setVisible(QStringView name, bool visible);

    // The time [Now] shows; the current time when not set.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // Lays the pages out. False when the report has errors (they are listed, the pages are there as far as
    // they could be laid out).
    // `progress` is told how far it is as pages are finished (false from it stops, without pages).
    bool prepare(const std::function<bool(double done)> &progress = {});
    // Lays the pages out and hands each to `stream` as soon as it is finished, keeping none of them: for output
    // that takes the pages one by one (a long report written to a PDF). prepared() stays empty.
    TStreamedReport prepareStreamed(const TReportPageStream &stream);
    const TPreparedReport &prepared() const { return m_prepared; }
    const QStringList &errors() const { return m_prepared.errors; }
    void clearPrepared() { m_prepared = TPreparedReport(); }

    // Output of the prepared pages.
    bool exportPdf(const QString &path, const TPdfOptions &options = {}, QString *error = nullptr) const;

private:
    TReportTemplate m_template;
    QHash<QString, TReportDataset> m_datasets; // lower-case alias
    std::function<QDateTime()> m_clock;
    TPreparedReport m_prepared;
};
