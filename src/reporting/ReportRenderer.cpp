/*
 * Carries out TReportRenderer's calls by handing them to the loaded TReportTemplate, the table of
 * bound datasets and the report engine, and keeps the last prepared report for output. Datasets
 * are keyed by the lower-cased alias, so bind and isBound ignore letter case. Loading, streaming
 * and clearing all reset the prepared pages, so pages laid out from an earlier template never
 * reach output.
 */
#include "reporting/ReportRenderer.h"

#include "reporting/ReportEngine.h"
#include "reporting/ReportOutputService.h"

TReportRenderer::TReportRenderer() = default;
TReportRenderer::~TReportRenderer() = default;

bool TReportRenderer::load(const QString &path)
{
    // Dropped before loading, so even a failed load leaves no pages from the previous template
    // behind.
    m_prepared = TPreparedReport();
    return m_template.load(path);
}

bool TReportRenderer::loadFromData(const QByteArray &xml, const QString &sourceName, const QString &folder)
{
    m_prepared = TPreparedReport();
    return m_template.loadFromData(xml, sourceName, folder);
}

void TReportRenderer::clearDatasets()
{
    m_datasets.clear();
}

void TReportRenderer::bind(const QString &alias, TReportDataset rows)
{
    m_datasets.insert(alias.toLower(), std::move(rows));
}

bool TReportRenderer::isBound(const QString &alias) const
{
    return m_datasets.contains(alias.toLower());
}

bool TReportRenderer::setText(QStringView name, const QString &text)
{
    // False both when no object has this name and when the object refuses the value, as a picture
    // refuses text.
    TReportObject *object = findObject(name);
    return object && object->setText(text);
}

bool TReportRenderer::setPicture(QStringView name, const QImage &image)
{
    TReportObject *object = findObject(name);
    return object && object->setPicture(image);
}

bool TReportRenderer::setPicture(QStringView name, const QByteArray &encoded)
{
    TReportObject *object = findObject(name);
    return object && object->setPicture(encoded);
}

bool TReportRenderer::setVisible(QStringView name, bool visible)
{
    TReportObject *object = findObject(name);
    if (!object)
        return false;
    object->setVisible(visible);
    return true;
}

bool TReportRenderer::prepare(const std::function<bool(double done)> &progress)
{
    // The clock, when set, is asked once per preparation. The result is true only when the engine
    // listed no errors, but the pages are kept either way.
    m_prepared = PrepareReport(m_template, m_datasets, m_clock ? m_clock() : QDateTime::currentDateTime(), progress);
    return m_prepared.errors.isEmpty();
}

TStreamedReport TReportRenderer::prepareStreamed(const TReportPageStream &stream)
{
    m_prepared = TPreparedReport();
    // Nothing is kept from a streamed run, so prepared() stays empty afterwards.
    return PrepareReportStreamed(m_template, m_datasets, m_clock ? m_clock() : QDateTime::currentDateTime(), stream);
}

bool TReportRenderer::exportPdf(const QString &path, const TPdfOptions &options, QString *error) const
{
    // `error` is written only on failure; on success the caller's string is left as it was.
    const TReportOutputResult result = TReportOutputService(nullptr).exportPdfTo(m_prepared, path, options);
    if (!result.isDone() && error)
        *error = result.Desc;
    return result.isDone();
}
