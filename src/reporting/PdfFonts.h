// The fonts of a PDF being written: the faces its glyph runs use, and each face embedded as a subset at the end.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QRawFont;

// One font file as the PDF knows it. Its advances and the characters of its plain glyphs are read once when it is
// first met and never change; pages may be painted on several threads at once.
struct TPdfFace {
    int index = 0; // the resource name is "F" and the index
    QString postScriptName;
    int unitsPerEm = 1000;
    bool bold = false; // the file itself is bold or italic: anything else asked of it is drawn
    bool italic = false;
    std::vector<quint16> advances;              // in font units, by glyph
    std::vector<char32_t> plainCharacters;      // the character each glyph is the plain form of (cmap), 0 for none
    QHash<quint32, char32_t> presentationForms; // glyphs of joined letters and ligatures that have a code of their own
    QHash<QByteArray, QByteArray> tables;       // what the subset is made from

    qreal advance(quint32 glyph, qreal size) const
    {
        return glyph < advances.size() ? advances[glyph] * size / unitsPerEm : 0;
    }
};

// The glyphs a page (or a thread's pages) used of each face, and the text of the glyphs that are not the plain
// form of one character (ligatures, joined Arabic letters): merged into TPdfFonts when the pages are done.
struct TPdfGlyphUse {
    QHash<int, std::vector<bool>> glyphs;      // by face index
    QHash<int, QHash<quint32, QString>> texts; // by face index, by glyph
    // The marks of a face's glyphs, as many as it has.
    std::vector<bool> &glyphsOf(const TPdfFace &face)
    {
        std::vector<bool> &used = glyphs[face.index];
        if (used.size() < face.advances.size())
            used.resize(face.advances.size());
        return used;
    }
};

class TPdfFonts
{
public:
    TPdfFonts();
    ~TPdfFonts();
    TPdfFonts(const TPdfFonts &) = delete;
    TPdfFonts &operator=(const TPdfFonts &) = delete;

    // The face `font` draws with, read the first time it is met; null when the font cannot be embedded (no glyph
    // outlines of a kind a PDF takes). Safe from any thread.
    const TPdfFace *faceOf(const QRawFont &font);
    void merge(const TPdfGlyphUse &use);

    // Writes every face that was used as a Type 0 font with an embedded subset: `newObject` gives an object number,
    // `writeObject` writes it (dictionary or stream), `compress` deflates a stream's data. Returns the resource
    // entries ("/F0 12 0 R ...") or an empty text with `error` set.
    using TNewObject = std::function<int()>;
    using TWriteObject = std::function<void(int number, const QByteArray &dictionary, const QByteArray *stream)>;
    QByteArray write(const TNewObject &newObject, const TWriteObject &writeObject, QString *error);

private:
    struct TUse {
        std::vector<bool> glyphs;
        QHash<quint32, QString> texts;
    };
    mutable QMutex m_lock;
    std::deque<std::unique_ptr<TPdfFace>> m_faces;
    QHash<QString, TPdfFace *> m_byKey;
    QHash<int, TUse> m_use;
};
