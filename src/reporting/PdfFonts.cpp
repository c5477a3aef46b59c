/*
 * Reads the font files that glyph runs draw with into shared face records, collects which glyphs
 * of each face the pages used, and writes each used face into the PDF as a Type 0 font with an
 * embedded subset. faceOf parses the sfnt tables by hand for advances, style and a cache key, and
 * asks HarfBuzz which characters map to each glyph. merge folds a page's or thread's TPdfGlyphUse
 * into the shared use under the same lock as faceOf. write then subsets each used face with
 * HarfBuzz and emits its program, descriptor, CIDToGIDMap, widths, ToUnicode CMap and Type 0
 * dictionary; glyphs merged after write are not written.
 */
#include "reporting/PdfFonts.h"

#include "reporting/PdfObjects.h"
#include "reporting/ReportTextLayout.h"

#include <QCryptographicHash>
#include <QRawFont>
#include <hb-subset.h>
#include <hb.h>

namespace {

// Reads a big-endian 16-bit value, the order sfnt tables use; an offset outside the table gives 0
// instead of reading past it, so a short or missing table (an empty QByteArray) reads as zeros
// throughout.
quint16 u16(const QByteArray &table, int at)
{
    if (at < 0 || at + 2 > table.size())
        return 0;
    return quint16((quint8(table[at]) << 8) | quint8(table[at + 1]));
}

// The same two bytes read as two's complement: 0xFFF6 becomes -10, as the bounding box, ascender
// and descender fields need.
qint16 s16(const QByteArray &table, int at)
{
    return qint16(u16(table, at));
}

// Two big-endian halves: bytes 00 01 00 02 give 0x00010002; a half outside the table reads as 0.
quint32 u32(const QByteArray &table, int at)
{
    return (quint32(u16(table, at)) << 16) | u16(table, at + 2);
}

// The PostScript name (name id 6) of a font's name table, else its family.
Qt::LayoutDirection rightToLeftOrNot(const QString &text)
{
    // Qt::LeftToRight is passed as the direction to assume; the ToUnicode writer only compares the
    // result with Qt::RightToLeft.
    return TReportTextLayout::detectDirection(text, Qt::LeftToRight);
}

// The name table holds its record count at offset 2 and its string storage offset at 4, then
// 12-byte records from byte 6: platform, encoding, language, name id, length and offset into the
// storage.
QString postScriptName(const QByteArray &name)
{
    const int count = u16(name, 2);
    const int strings = u16(name, 4);
    // The first record with name id 6 whose string fits in the table is taken, in record order;
    // such a record of a platform other than 0, 1 or 3 is passed over.
    for (int i = 0; i < count; ++i) {
        const int record = 6 + i * 12;
        const int platform = u16(name, record);
        if (u16(name, record + 6) != 6)
            continue;
        const int length = u16(name, record + 8);
        const int offset = strings + u16(name, record + 10);
        // A record whose string runs past the table's end is skipped rather than cut short.
        if (offset + length > name.size())
            continue;
        const QByteArray raw = name.mid(offset, length);
        // Unicode and Windows platform strings are UTF-16 big-endian; an odd trailing byte is
        // dropped by the j + 1 bound.
        if (platform == 3 || platform == 0) {
            QString text;
            for (int j = 0; j + 1 < raw.size(); j += 2)
                text += QChar(char16_t((quint8(raw[j]) << 8) | quint8(raw[j + 1])));
            return text;
        }
        // Macintosh strings are one byte a character and are read as Latin-1.
        if (platform == 1)
            return QString::fromLatin1(raw);
    }
    // No usable record, or an empty name table whose count reads as 0, gives an empty text, and
    // faceOf then names the face by family and style.
    return QString();
}

// A PDF name's characters: letters, digits and a few marks.
QByteArray pdfNameOf(const QString &name)
{
    // Characters outside the set are dropped rather than escaped, so "Noto Sans" becomes
    // "NotoSans"; when nothing is left the name is "Font".
    QByteArray out;
    for (QChar c : name) {
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_')
            out += char(c.unicode());
    }
    return out.isEmpty() ? QByteArray("Font") : out;
}

// HarfBuzz asks for tables by four-character tag packed big-endian, so the tag is split back into
// its four bytes to look it up in the QHash passed as user data.
hb_blob_t *tableOfFace(hb_face_t *, hb_tag_t tag, void *data)
{
    const auto *tables = static_cast<const QHash<QByteArray, QByteArray> *>(data);
    char name[4] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag)};
    const auto found = tables->constFind(QByteArray(name, 4));
    // A table not held, or held empty, is given as the empty blob, which HarfBuzz takes as the
    // table being absent.
    if (found == tables->cend() || found->isEmpty())
        return hb_blob_get_empty();
    // The blob points into the QHash's data with no copy and no destroy callback, so the hash must
    // outlive every HarfBuzz object made from this face.
    return hb_blob_create(found->constData(), unsigned(found->size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
}

// The face reads tables from the map on demand; units per em (head, offset 18) and glyph count
// (maxp, offset 4) are set from the raw tables.
hb_face_t *harfBuzzFace(const QHash<QByteArray, QByteArray> &tables)
{
    hb_face_t *face =
        hb_face_create_for_tables(tableOfFace, const_cast<QHash<QByteArray, QByteArray> *>(&tables), nullptr);
    hb_face_set_upem(face, u16(tables.value("head"), 18));
    hb_face_set_glyph_count(face, u16(tables.value("maxp"), 4));
    return face;
}

// The tables a subset for a PDF is made from: outlines, metrics and names; no layout tables (the glyphs are
// already shaped), no hinting.
const char *const EmbeddedTables[] = {"head", "hhea", "maxp", "hmtx", "loca", "glyf",
                                      "CFF ", "cmap", "OS/2", "post", "name"};

// Four hex digits of the low 16 bits, e.g. glyph 300 gives <012C>, matching the two-byte codes of
// the <0000> <FFFF> code space.
void appendGlyphHex(QByteArray &out, quint32 glyph)
{
    static const char digits[] = "0123456789ABCDEF";
    out += '<';
    out += digits[(glyph >> 12) & 15];
    out += digits[(glyph >> 8) & 15];
    out += digits[(glyph >> 4) & 15];
    out += digits[glyph & 15];
    out += '>';
}

} // namespace

TPdfFonts::TPdfFonts() = default;
TPdfFonts::~TPdfFonts() = default;

// One face per font file: the key ignores size and style asked of the QRawFont, so every size of
// one file shares a face and its glyph marks.
const TPdfFace *TPdfFonts::faceOf(const QRawFont &font)
{
    const QByteArray head = font.fontTable("head");
    const QByteArray maxp = font.fontTable("maxp");
    const QByteArray name = font.fontTable("name");
    // head must reach its bounding box and macStyle fields and maxp its glyph count; a font
    // without them gets null and is not cached, so it is read again each time it is met.
    if (head.size() < 54 || maxp.size() < 6)
        return nullptr;
    QString psName = postScriptName(name);
    if (psName.isEmpty())
        psName = font.familyName() + u'-' + font.styleName();
    // The file, whatever the size or style asked of it: its name, its glyph count and its checksum.
    const QString key = psName + u'|' + QString::number(u16(maxp, 4)) + u'|' + QString::number(u32(head, 8));
    {
        // Only the lookup is locked: two threads meeting a new font may both build a face, and the
        // second lookup below keeps the first one stored and drops the other.
        QMutexLocker locker(&m_lock);
        if (TPdfFace *known = m_byKey.value(key))
            return known;
    }
    auto face = std::make_unique<TPdfFace>();
    face->postScriptName = psName;
    // Only the listed tables are copied, so layout and hinting tables never reach the subset.
    for (const char *tag : EmbeddedTables) {
        const QByteArray table = font.fontTable(tag);
        if (!table.isEmpty())
            face->tables.insert(QByteArray(tag), table);
    }
    // Without TrueType or CFF outlines the font cannot be embedded and the caller gets null.
    if (!face->tables.contains("glyf") && !face->tables.contains("CFF "))
        return nullptr;
    // Units per em below 16 (0 when head lacks it) are raised to 16, so advance() and the 1000 /
    // unitsPerEm scale never divide by zero.
    face->unitsPerEm = std::max<int>(16, u16(head, 18));
    const int glyphs = u16(maxp, 4);
    const QByteArray hhea = face->tables.value("hhea");
    const QByteArray hmtx = face->tables.value("hmtx");
    // hmtx holds numberOfHMetrics (hhea, offset 34) pairs of advance and side bearing, 4 bytes
    // each; later glyphs repeat the last advance: with 3 pairs of 500, 600 and 700 for 5 glyphs,
    // glyphs 3 and 4 get 700.
    const int metrics = std::min<int>(u16(hhea, 34), glyphs);
    face->advances.resize(size_t(glyphs));
    quint16 last = 0;
    for (int g = 0; g < glyphs; ++g) {
        if (g < metrics)
            last = u16(hmtx, g * 4);
        face->advances[size_t(g)] = last;
    }
    // Bold from macStyle bit 0 or an OS/2 weight class (offset 4) of 600 or more; italic from
    // macStyle bit 1 or fsSelection bit 0 (offset 62); a missing OS/2 reads as zeros.
    const quint16 macStyle = u16(head, 44);
    const QByteArray os2 = face->tables.value("OS/2");
    face->bold = (macStyle & 1) || u16(os2, 4) >= 600;
    face->italic = (macStyle & 2) || (u16(os2, 62) & 1);

    face->plainCharacters.assign(size_t(glyphs), 0);
    hb_face_t *hbFace = harfBuzzFace(face->tables);
    hb_font_t *hbFont = hb_font_create(hbFace);
    hb_set_t *characters = hb_set_create();
    // hb_set_next walks the cmap's code points in ascending order, which is why the first
    // character met for a glyph is its lowest.
    hb_face_collect_unicodes(hbFace, characters);
    hb_codepoint_t c = HB_SET_VALUE_INVALID;
    while (hb_set_next(characters, &c)) {
        // Presentation forms (joined Arabic letters, Latin ligatures) are what shaping made of other characters: a
        // reader searching the document looks for those characters, which the layout tells.
        hb_codepoint_t glyph = 0;
        // Codes in the presentation form blocks never become plain characters; of several such
        // codes for one glyph the lowest is kept.
        if ((c >= 0xFB00 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF)) {
            if (hb_font_get_nominal_glyph(hbFont, c, &glyph) && !face->presentationForms.contains(glyph))
                face->presentationForms.insert(glyph, char32_t(c));
            continue;
        }
        // The lowest character of a glyph stands for it (a space rather than a no-break space).
        if (hb_font_get_nominal_glyph(hbFont, c, &glyph) && glyph < face->plainCharacters.size() &&
            face->plainCharacters[glyph] == 0)
            face->plainCharacters[glyph] = char32_t(c);
    }
    hb_set_destroy(characters);
    hb_font_destroy(hbFont);
    hb_face_destroy(hbFace);

    // The lock is held from here to the return, so index and insertion happen together.
    QMutexLocker locker(&m_lock);
    if (TPdfFace *known = m_byKey.value(key))
        return known;
    // The index is the face's place in m_faces, so F0, F1 and so on follow the order in which
    // faces were first stored; a deque keeps earlier faces where they are when one is added.
    face->index = int(m_faces.size());
    m_faces.push_back(std::move(face));
    m_byKey.insert(key, m_faces.back().get());
    return m_faces.back().get();
}

// Glyph marks are ORed in, growing the shared vector to the longer length; for texts the later
// merge wins when two pages recorded a text for the same glyph.
void TPdfFonts::merge(const TPdfGlyphUse &use)
{
    QMutexLocker locker(&m_lock);
    for (auto it = use.glyphs.cbegin(); it != use.glyphs.cend(); ++it) {
        std::vector<bool> &mine = m_use[it.key()].glyphs;
        if (mine.size() < it->size())
            mine.resize(it->size());
        for (size_t g = 0; g < it->size(); ++g) {
            if ((*it)[g])
                mine[g] = true;
        }
    }
    for (auto it = use.texts.cbegin(); it != use.texts.cend(); ++it) {
        QHash<quint32, QString> &mine = m_use[it.key()].texts;
        for (auto text = it->cbegin(); text != it->cend(); ++text)
            mine.insert(text.key(), text.value());
    }
}

QByteArray TPdfFonts::write(const TNewObject &newObject, const TWriteObject &writeObject, QString *error)
{
    // The lock is held for the whole write, so faceOf and merge wait until it ends.
    QMutexLocker locker(&m_lock);
    QByteArray resources;
    for (const auto &owned : m_faces) {
        const TPdfFace &face = *owned;
        // Faces never merged, or whose marks are all false, are not written and get no resource
        // entry.
        const auto use = m_use.constFind(face.index);
        if (use == m_use.cend())
            continue;
        const std::vector<bool> &used = use->glyphs;
        std::vector<quint32> glyphs;
        for (size_t g = 0; g < used.size(); ++g) {
            if (used[g])
                glyphs.push_back(quint32(g));
        }
        if (glyphs.empty())
            continue;

        // The subset: the glyphs used (and the parts of composite ones), numbered anew; the pages keep the
        // original numbers as character ids, which CIDToGIDMap turns into the subset's.
        hb_face_t *source = harfBuzzFace(face.tables);
        hb_subset_input_t *input = hb_subset_input_create_or_fail();
        if (!input) {
            hb_face_destroy(source);
            *error = QStringLiteral("Out of memory while embedding the font %1.").arg(face.postScriptName);
            return {};
        }
        hb_set_t *wanted = hb_subset_input_glyph_set(input);
        // Glyph 0 (.notdef) is always kept, and NOTDEF_OUTLINE keeps its outline.
        hb_set_add(wanted, 0);
        for (quint32 g : glyphs)
            hb_set_add(wanted, g);
        const bool truetype = face.tables.contains("glyf");
        // A CFF font's glyphs are found by their numbers in the page: there the numbers are kept.
        hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_NO_HINTING | HB_SUBSET_FLAGS_NOTDEF_OUTLINE |
                                             (truetype ? 0 : HB_SUBSET_FLAGS_RETAIN_GIDS));
        // On a failure the objects already written for earlier faces stay written; the caller gets
        // an empty text and the message.
        hb_subset_plan_t *plan = hb_subset_plan_create_or_fail(source, input);
        hb_face_t *subset = plan ? hb_subset_plan_execute_or_fail(plan) : nullptr;
        if (!subset) {
            if (plan)
                hb_subset_plan_destroy(plan);
            hb_subset_input_destroy(input);
            hb_face_destroy(source);
            *error = QStringLiteral("The font %1 could not be embedded.").arg(face.postScriptName);
            return {};
        }
        const hb_map_t *oldToNew = hb_subset_plan_old_to_new_glyph_mapping(plan);
        const quint32 highest = glyphs.back();
        // Two bytes for each character id from 0 to the highest glyph used, unused ids left 0:
        // glyphs {0, 3, 7} renumbered 0, 1, 2 give 16 bytes with 00 01 at bytes 6–7 and 00 02 at
        // bytes 14–15.
        QByteArray cidToGid(int(highest + 1) * 2, '\0');
        for (quint32 g : glyphs) {
            const hb_codepoint_t mapped = hb_map_get(oldToNew, g);
            // A glyph the plan dropped maps to 0, the .notdef glyph.
            const quint32 to = mapped == HB_MAP_VALUE_INVALID ? 0 : mapped;
            cidToGid[int(g * 2)] = char(to >> 8);
            cidToGid[int(g * 2 + 1)] = char(to & 0xff);
        }
        hb_blob_t *blob = hb_face_reference_blob(subset);
        unsigned length = 0;
        const char *data = hb_blob_get_data(blob, &length);
        // The data is copied before the blob and subset are destroyed, which frees it.
        const QByteArray program(data, int(length));
        hb_blob_destroy(blob);
        hb_face_destroy(subset);
        hb_subset_plan_destroy(plan);
        hb_subset_input_destroy(input);
        hb_face_destroy(source);

        // Six letters of the glyph set name the subset, as the format asks.
        const QByteArray digest = QCryptographicHash::hash(
            QByteArray(reinterpret_cast<const char *>(glyphs.data()), int(glyphs.size() * sizeof(quint32))) +
                face.postScriptName.toUtf8(),
            QCryptographicHash::Sha1);
        QByteArray tag;
        // Each of the first six digest bytes modulo 26 picks a capital letter: byte 65 gives 65 %
        // 26 = 13, "N".
        for (int i = 0; i < 6; ++i)
            tag += char('A' + quint8(digest[i]) % 26);
        const QByteArray baseFont = tag + '+' + pdfNameOf(face.postScriptName);

        // PDF font metrics are in thousandths of an em: at 2048 units per em an ascent of 1900
        // becomes qRound(1900 * 1000 / 2048) = 928.
        const qreal scale = 1000.0 / face.unitsPerEm;
        const QByteArray head = face.tables.value("head");
        const QByteArray hhea = face.tables.value("hhea");
        const QByteArray os2 = face.tables.value("OS/2");
        const auto scaled = [scale](int value) { return QByteArray::number(qRound(value * scale)); };
        const int ascent = s16(hhea, 4), descent = s16(hhea, 6);
        // sCapHeight sits at OS/2 offset 88 and is used only when the table is long enough to hold
        // it; otherwise the ascent serves.
        const int capHeight = os2.size() >= 90 ? s16(os2, 88) : ascent;

        // Each object is numbered just before it is written, and each refers only to objects
        // written before it.
        const int fileObject = newObject();
        const QByteArray compressedProgram = PdfObjects::deflate(program);
        writeObject(
            fileObject,
            "<< /Length " + QByteArray::number(compressedProgram.size()) + " /Filter /FlateDecode" +
                (truetype ? " /Length1 " + QByteArray::number(program.size()) : QByteArray(" /Subtype /OpenType")) +
                " >>",
            &compressedProgram);
        const int descriptor = newObject();
        // Flags 4 is Symbolic and 68 adds Italic (64); the box is head's xMin, yMin, xMax and yMax
        // at 36–42. ItalicAngle and StemV are fixed values chosen by the style flags, not read
        // from the font.
        writeObject(descriptor,
                    "<< /Type /FontDescriptor /FontName /" + baseFont + " /Flags " + (face.italic ? "68" : "4") +
                        " /FontBBox [" + scaled(s16(head, 36)) + ' ' + scaled(s16(head, 38)) + ' ' +
                        scaled(s16(head, 40)) + ' ' + scaled(s16(head, 42)) + "] /ItalicAngle " +
                        (face.italic ? "-12" : "0") + " /Ascent " + scaled(ascent) + " /Descent " + scaled(descent) +
                        " /CapHeight " + scaled(capHeight) + " /StemV " + (face.bold ? "120" : "80") +
                        (truetype ? " /FontFile2 " : " /FontFile3 ") + QByteArray::number(fileObject) + " 0 R >>",
                    nullptr);
        const int map = newObject();
        const QByteArray compressedMap = PdfObjects::deflate(cidToGid);
        writeObject(map, "<< /Length " + QByteArray::number(compressedMap.size()) + " /Filter /FlateDecode >>",
                    &compressedMap);

        // Widths, in runs of consecutive glyphs.
        QByteArray widths = "[";
        // Consecutive glyphs share one array: glyphs 3, 4, 5 and 9 give "3 [a b c] 9 [d]", each
        // width the advance in thousandths of an em.
        for (size_t i = 0; i < glyphs.size();) {
            size_t end = i + 1;
            while (end < glyphs.size() && glyphs[end] == glyphs[end - 1] + 1)
                ++end;
            widths += QByteArray::number(glyphs[i]) + " [";
            for (size_t j = i; j < end; ++j) {
                if (j > i)
                    widths += ' ';
                widths += QByteArray::number(qRound(face.advance(glyphs[j], 1000)));
            }
            widths += "] ";
            i = end;
        }
        widths += ']';
        const int cidFont = newObject();
        // DW 0 gives every glyph absent from W a width of 0.
        writeObject(cidFont,
                    QByteArray("<< /Type /Font /Subtype ") + (truetype ? "/CIDFontType2" : "/CIDFontType0") +
                        " /BaseFont /" + baseFont +
                        " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
                        QByteArray::number(descriptor) + " 0 R /DW 0 /W " + widths +
                        (truetype ? " /CIDToGIDMap " + QByteArray::number(map) + " 0 R" : QByteArray()) + " >>",
                    nullptr);

        // What each glyph stands for: its plain character, or the text it was found to draw.
        QByteArray cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                          "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                          "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                          "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
        QList<QPair<quint32, QString>> entries;
        for (quint32 g : glyphs) {
            // A text recorded by the pages for this glyph comes before its plain character.
            QString text = use->texts.value(g);
            // A reader puts the characters of one glyph of right-to-left text in the wrong order (lam and alef
            // joined read "al"): such a glyph is given as its presentation form, which stands for the same letters.
            if (text.size() > 1 && face.presentationForms.contains(g) && rightToLeftOrNot(text) == Qt::RightToLeft) {
                const char32_t form = face.presentationForms.value(g);
                text = QString::fromUcs4(&form, 1);
            }
            if (text.isEmpty() && g < face.plainCharacters.size() && face.plainCharacters[g] != 0) {
                const char32_t c = face.plainCharacters[g];
                text = QString::fromUcs4(&c, 1);
            }
            // A glyph with neither text nor plain character gets no entry, so a reader finds no
            // text for it.
            if (!text.isEmpty())
                entries.append({g, text});
        }
        // Entries go in blocks of at most 100 per beginbfchar, as CMap syntax limits them: 250
        // entries give blocks of 100, 100 and 50.
        for (qsizetype i = 0; i < entries.size(); i += 100) {
            const qsizetype n = std::min<qsizetype>(100, entries.size() - i);
            cmap += QByteArray::number(n) + " beginbfchar\n";
            for (qsizetype j = i; j < i + n; ++j) {
                appendGlyphHex(cmap, entries[j].first);
                cmap += " <";
                // The text is written as UTF-16, so a character beyond the BMP takes two units,
                // eight hex digits.
                PdfObjects::appendUtf16Hex(cmap, entries[j].second);
                cmap += ">\n";
            }
            cmap += "endbfchar\n";
        }
        cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
        const int toUnicode = newObject();
        const QByteArray compressedCmap = PdfObjects::deflate(cmap);
        writeObject(toUnicode, "<< /Length " + QByteArray::number(compressedCmap.size()) + " /Filter /FlateDecode >>",
                    &compressedCmap);

        // With Identity-H the pages' two-byte codes are the original glyph ids, read as character
        // ids of the CID font.
        const int type0 = newObject();
        writeObject(type0,
                    "<< /Type /Font /Subtype /Type0 /BaseFont /" + baseFont +
                        " /Encoding /Identity-H /DescendantFonts [" + QByteArray::number(cidFont) +
                        " 0 R] /ToUnicode " + QByteArray::number(toUnicode) + " 0 R >>",
                    nullptr);
        // Each entry ends with a space so entries of all faces can be joined into one font
        // resource dictionary.
        resources += "/F" + QByteArray::number(face.index) + ' ' + QByteArray::number(type0) + " 0 R ";
    }
    return resources;
}
