#pragma once

#include "reporting/ReportText.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QMarginsF>
#include <QRectF>
#include <QStringList>
#include <memory>
#include <vector>

// A report template: our own declarative XML kept in .fr3 files beside the executable. It describes a page
// (A4 or an 80 mm roll as long as its content), its bands and the objects on them. Nothing in it is executed:
// the only dynamic parts are field references in the template's own text (see TReportText).

enum class TReportObjectKind { Missing, Memo, RichText, Picture, Line };

struct TReportFont {
    QStringList families;
    qreal pointSize = 8;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

// Horizontal placement of text: start and end follow the text's direction, left and right do not.
enum class TReportAlign { Start, End, Left, Center, Right, Justify };
enum class TReportVAlign { Top, Center, Bottom };
// Auto takes each paragraph's direction from its first letter that has one (Arabic right to left).
enum class TReportDirection { Auto, LeftToRight, RightToLeft };

// One object on a band. The printing modules find objects by name and set their text, picture or visibility.
class TReportObject
{
public:
    TReportObjectKind kind() const { return m_kind; }
    const QString &name() const { return m_name; }
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }

    // Memo and rich text: replaces the content with `text`, shown exactly as given. Text set here is never
    // read for references, so text from outside (a receipt header, an address) cannot pull in a value.
    // False for pictures and lines.
    bool setText(const QString &text);
    // The current content as a template would write it.
    QString text() const { return content.source(); }
    // Picture: the image to show; a null image shows nothing. False for other kinds.
    bool setPicture(const QImage &image);
    // Picture from encoded bytes (PNG, JPEG, BMP, SVG); empty bytes show nothing. False for other kinds and
    // for bytes that are not a picture (the object then shows nothing).
    bool setPicture(const QByteArray &encoded);

    // The definition, read by the report engine.
    QRectF rect;               // millimetres within the band
    TReportText content;       // memo and rich text
    bool plainContent = false; // rich text set by code: shown as plain text, not read as markup
    QString dataset;           // the alias the object is bound to, if any
    QString format;            // display mask for references without one of their own
    TReportFont font;
    QColor color = Qt::black;
    QColor fill; // invalid: no background
    TReportAlign align = TReportAlign::Start;
    TReportVAlign valign = TReportVAlign::Top;
    TReportDirection direction = TReportDirection::Auto;
    bool wordWrap = true;
    bool autoHeight = false; // grows to fit the text; empty text takes no space at all
    qreal padding = 0.3;     // millimetres inside the rectangle
    Qt::Edges frame;         // borders drawn around the rectangle
    qreal frameWidth = 0.2;
    Qt::PenStyle penStyle = Qt::SolidLine; // lines
    qreal penWidth = 0.2;                  // lines, millimetres
    bool keepAspect = true;                // pictures
    QImage image;                          // pictures
    QByteArray svg;                        // pictures given as SVG

private:
    friend class TReportTemplateReader;
    TReportObjectKind m_kind = TReportObjectKind::Memo;
    QString m_name;
    bool m_visible = true;
};

enum class TReportBandKind { Title, PageHeader, PageFooter, Summary, Data, Header, Footer, GroupHeader, GroupFooter };

// The element that writes a band of this kind in a template ("title", "groupHeader", ...); a prepared item
// names its band by it when the band has no name of its own.
QString ReportBandElementName(TReportBandKind kind);

struct TReportBand;

// Rows of a data band that share the value of one field: a header before them, a footer after them.
struct TReportGroup {
    TReportReference condition; // alias.Field
    TReportBand *header = nullptr;
    TReportBand *footer = nullptr;
};

struct TReportBand {
    TReportBandKind kind = TReportBandKind::Data;
    QString name;
    qreal height = 0; // millimetres, before objects grow or give up their space
    bool visible = true;
    std::vector<std::unique_ptr<TReportObject>> objects;

    // Page header: also on the first page.
    bool printOnFirstPage = true;
    // Data band: one row per row of `dataset`, or per element of a JSON array held in `source` of the
    // current row of its alias (found under `jsonPath`, members separated by "."); inside the band the
    // elements are read as [bandName.member].
    QString dataset;
    TReportReference source;
    bool fromJson = false;
    QString jsonPath;
    TReportBand *header = nullptr;
    bool repeatHeader = false; // the header again at the top of every new page
    TReportBand *footer = nullptr;
    QList<TReportGroup> groups;    // outermost first
    QList<TReportBand *> children; // data bands printed after each row
};

enum class TReportPaper { A4, Roll };

struct TReportPageSetup {
    TReportPaper paper = TReportPaper::A4;
    QSizeF size{210, 297}; // millimetres; a roll's height is its content's
    QMarginsF margins{10, 10, 10, 10};
    TReportFont font;
    TReportDirection direction = TReportDirection::Auto;
    bool isRoll() const { return paper == TReportPaper::Roll; }
};

class TReportTemplate
{
public:
    TReportTemplate();
    ~TReportTemplate();
    TReportTemplate(const TReportTemplate &) = delete;
    TReportTemplate &operator=(const TReportTemplate &) = delete;

    // Reads a template file; on failure the template is empty and errorString() says why, with the line.
    bool load(const QString &path);
    // The same from memory; pictures named by the template are looked for in `folder`.
    bool loadFromData(const QByteArray &xml, const QString &sourceName, const QString &folder);
    void clear();
    bool isLoaded() const { return m_loaded; }
    const QString &errorString() const { return m_error; }
    const QString &path() const { return m_path; }
    const QString &title() const { return m_title; }

    // Every dataset alias the template names (data bands, JSON sources, objects, references, group
    // conditions), each once, in the order first named. Names of JSON bands are not aliases.
    QStringList aliases() const;
    // The aliases that are not in `owned` (letter case ignored).
    QStringList foreignAliases(const QStringList &owned) const;

    // Letter case ignored; nullptr when there is none.
    TReportObject *findObject(QStringView name) const;
    TReportObjectKind objectKind(QStringView name) const;
    QList<TReportObject *> objects() const;

    const TReportPageSetup &page() const { return m_page; }
    // Title, data and summary bands in the order the template lists them.
    const QList<TReportBand *> &bodyBands() const { return m_body; }
    TReportBand *pageHeader() const { return m_pageHeader; }
    TReportBand *pageFooter() const { return m_pageFooter; }
    // Whether any text refers to [TotalPages] (the engine then lays the report out twice).
    bool refersToTotalPages() const;
    // Whether [TotalPages] can be filled in after the pages are laid out: every text naming it is a plain memo of
    // fixed height with no display mask, so the number cannot change where anything falls.
    bool totalPagesCanWait() const;

private:
    friend class TReportTemplateReader;
    bool m_loaded = false;
    QString m_error;
    QString m_path;
    QString m_title;
    TReportPageSetup m_page;
    std::vector<std::unique_ptr<TReportBand>> m_bands;
    QList<TReportBand *> m_body;
    TReportBand *m_pageHeader = nullptr;
    TReportBand *m_pageFooter = nullptr;
    QHash<QString, TReportObject *> m_objects; // lower-cased name
    QStringList m_aliases;
};
