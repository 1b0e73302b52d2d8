/*
 * Writes chat markup into a text document as formatted text, pictures and clickable links.
 * AppendMarkup splits the text and InsertSegment parses each piece, then InsertFace and InsertText
 * add the result at the document's end through cursors of their own, which leaves the user's
 * selection alone. A link's anchor holds only a running number, which OnAnchor turns back into an
 * entry of m_linkSegments. OnContentsChange watches for removed text and keeps the segments, the
 * stored targets and their use counts in step with the document.
 */
#include "framework/controls/ChatEdit.h"
#include "framework/UrlPolicy.h"

#include "framework/GameHelpers.h"
#include "support/QelUtil.h"

#include <QImageReader>
#include <QMetaMethod>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

#include <algorithm>

CRichEditLib g_richEditLib;

bool InitRichEdit20() {
    return g_richEditLib.Load();
}

namespace {

constexpr char kLinkScheme[] = "chatlink";
// An emoticon is a small picture; a face file claiming more is not one.
constexpr int kFaceMaxSide = 512;

int TwipsToPixels(int twips) {
    // Rounds to the nearest pixel: 180 twips give 187 / 15 = 12. The floor of 1 is needed because
    // QFont does not take a pixel size of 0.
    return std::max(1, (twips + 7) / 15);
} // 1440 twips = 96 pixels

// Line ends as the text view wants them; other control characters dropped.
QString ToViewText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\r') {
            // "\r\n" becomes one line end and a lone "\r" becomes one too. Bytes from 0x80 up pass
            // the test below, so UTF-8 sequences stay whole.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += '\n';
        } else if (c >= 0x20 || c == '\n' || c == '\t') {
            out += static_cast<char>(c);
        }
    }
    return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}

} // namespace

CChatEdit::CChatEdit(QWidget* parent) : QTextBrowser(parent) {
    // With both off a click only emits anchorClicked; otherwise the browser would try to load the
    // "chatlink:" address in place of the chat.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    // Undo could bring back text whose link segments OnContentsChange has already forgotten.
    setUndoRedoEnabled(false);
    connect(this, &QTextBrowser::anchorClicked, this, &CChatEdit::OnAnchor);
    // Every removal from the document, whoever makes it, goes through here.
    // (A document set later with setDocument is not followed; nobody sets one.)
    connect(document(), &QTextDocument::contentsChange, this, &CChatEdit::OnContentsChange);
}

bool CChatEdit::Create(const QRect& rect, QWidget* parent, int id) {
    if (!InitRichEdit20()) return false;
    setParent(parent);
    setGeometry(rect);
    m_id = id;
    show();
    return true;
}

void CChatEdit::SetDefaultFont() {
    QFont font(QString::fromUtf8(kChatDefaultFace));
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    font.setStyleHint(QFont::AnyStyle, QFont::PreferDefault);
    setFont(font);
    // DefaultFormat reads the document's font, not the widget's, so both are set.
    document()->setDefaultFont(font);
}

ChatFormat CChatEdit::DefaultFormat() const {
    ChatFormat f;
    const QFont font = document()->defaultFont();
    f.face = font.family().toStdString();
    // Sizes are in twips: 12 pixels give 180, and so do 9 points. pixelSize() is -1 for a font
    // that was set in points.
    f.size = font.pixelSize() > 0 ? font.pixelSize() * 15 : static_cast<int>(font.pointSizeF() * 20);
    return f;
}

void CChatEdit::AppendMarkup(const std::string& text) {
    for (std::string_view piece : SplitChatMarkup(text))
        InsertSegment(std::string(piece));
    // Done after the last piece, because the bar's maximum grows with the text.
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

void CChatEdit::InsertSegment(const std::string& piece) {
    ChatMarkupOptions options;
    options.sizeCap = m_sizeCap;
    options.linksEnabled = m_linksEnabled;
    options.base = DefaultFormat();
    ChatSegment segment;
    // Markup that begins with '<' has an empty first piece, which is refused here.
    if (!ParseChatPiece(piece, options, segment)) return;
    // The picture belongs to the tag, which stands before the text, so it goes in first.
    if (segment.face >= 0) InsertFace(segment.face);
    InsertText(segment.text, segment.format);
}

void CChatEdit::ParseTag(const std::string& tag, ChatFormat& format) {
    const int face = ParseChatTag(tag, format, m_sizeCap, m_linksEnabled);
    if (face >= 0) InsertFace(face);
}

bool CChatEdit::InsertFace(int id) {
    if (id < 0 || m_faceFolder.empty()) return false;
    // The name is digits only, so the picture stays inside the face folder.
    const std::string path = m_faceFolder + std::to_string(id) + ".bmp";
    if (!PathExists(path, false)) return false;
    QImageReader reader(QString::fromStdString(path), "bmp");
    // The size comes from the file's header, so a picture that is too large is refused before its
    // pixels are decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kFaceMaxSide || size.height() > kFaceMaxSide) return false;
    const QImage image = reader.read();
    if (image.isNull()) return false;
    // Named by id, so repeats of one face in the chat share a single resource.
    const QUrl name(QStringLiteral("chatface:%1").arg(id));
    document()->addResource(QTextDocument::ImageResource, name, image);
    QTextImageFormat format;
    format.setName(name.toString());
    format.setWidth(image.width());
    format.setHeight(image.height());
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertImage(format);
    return true;
}

void CChatEdit::InsertText(const std::string& text, const ChatFormat& format) {
    if (text.empty()) return;
    QTextCharFormat cf;
    QFont font(QString::fromStdString(format.face.empty() ? std::string(kChatDefaultFace) : format.face));
    font.setPixelSize(TwipsToPixels(format.size));
    font.setWeight((format.effects & CFE_BOLD) ? QFont::Bold : QFont::Normal);
    font.setItalic((format.effects & CFE_ITALIC) != 0);
    font.setUnderline((format.effects & CFE_UNDERLINE) != 0);
    cf.setFont(font);
    cf.setForeground(ColorFromRef(format.color));

    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    auto anchored = [&](const std::string& part, bool stored) {
        QTextCharFormat link = cf;
        link.setAnchor(true);
        // The number this segment gets once it is pushed below: with m_firstLink 5 and 3 segments
        // held it is 8, and OnAnchor finds it again at 8 - 5 = 3.
        link.setAnchorHref(QStringLiteral("%1:%2").arg(kLinkScheme).arg(m_firstLink + m_linkSegments.size()));
        // Recorded once the text is in: the insertion moves no segment.
        const int64_t position = m_removedChars + cursor.position();
        // The position had to be taken before this call, which moves the cursor behind the new
        // text.
        cursor.insertText(ToViewText(part), link);
        m_linkSegments.push_back({part, position, stored});
    };
    if (format.effects & CFE_LINK) {
        m_links[text] = format; // a later segment with the same text replaces it
        // Two segments reading "news" make a count of 2, and the target stays until both have left
        // the document.
        ++m_linkUses[text];
        anchored(text, true);
        return;
    }
    size_t done = 0;
    if (m_autoUrl) {
        for (auto [at, length] : FindChatUrls(text)) {
            cursor.insertText(ToViewText(text.substr(done, at - done)), cf);
            anchored(text.substr(at, length), false);
            done = at + length;
        }
    }
    cursor.insertText(ToViewText(text.substr(done)), cf);
}

std::string CChatEdit::LookupLink(const std::string& text, int* flag) const {
    const auto it = m_links.find(text);
    if (it == m_links.end()) return {};
    if (flag) *flag = it->second.extra;
    return it->second.link;
}

bool CChatEdit::OpenLinkText(const std::string& text) {
    int flag = 0;
    std::string target = LookupLink(text, &flag);
    if (target.empty()) {
        target = text;
        // An empty stored target falls back to the text as well, but LookupLink has then already
        // set the flag, so it is cleared again.
        flag = 0;
    }
    TrimSpaces(target);
    if (flag == 1) return false; // needs the user's signed query, which the pane adds
    return OpenWebPage(target, 0);
}

void CChatEdit::OnAnchor(const QUrl& url) {
    if (url.scheme() != QLatin1String(kLinkScheme)) return;
    bool ok = false;
    const qulonglong index = url.path().toULongLong(&ok);
    // Segments trimmed from the front have numbers below m_firstLink. They are turned away before
    // the subtraction, which is unsigned and would wrap.
    if (!ok || index < m_firstLink || index - m_firstLink >= m_linkSegments.size()) return;
    const LinkSegment& segment = m_linkSegments[index - m_firstLink];
    // Part of the link's text may still be visible and clickable after its beginning was removed.
    if (segment.gone) return;
    const std::string& text = segment.text;
    const int position = static_cast<int>(segment.position - m_removedChars);
    // A connected receiver decides about the click alone; the link is opened here only when nobody
    // listens.
    if (isSignalConnected(QMetaMethod::fromSignal(&CChatEdit::LinkNotice)))
        emit LinkNotice(QString::fromStdString(text), position);
    else
        OpenLinkText(text);
}

size_t CChatEdit::LinkSegmentCount() const {
    return static_cast<size_t>(
        std::count_if(m_linkSegments.begin(), m_linkSegments.end(), [](const LinkSegment& s) { return !s.gone; }));
}

void CChatEdit::OnContentsChange(int position, int removed, int added) {
    // A change of format only reports its characters as removed and added again.
    if (removed <= 0 || removed == added) return;
    // Only marks the segment. It stays in the deque because removing it from the middle would
    // shift the numbers of the anchors behind it. Detected addresses stored no target, so they
    // have no use to count down.
    auto forget = [&](LinkSegment& segment) {
        if (segment.gone) return;
        segment.gone = true;
        if (!segment.stored) return;
        const auto uses = m_linkUses.find(segment.text);
        if (uses != m_linkUses.end() && --uses->second <= 0) {
            m_links.erase(segment.text);
            m_linkUses.erase(uses);
        }
    };
    // Brought to the same count as the segments' positions. With m_removedChars at 100, a cut of
    // 20 characters at the head covers 100 up to but not including 120.
    const int64_t from = m_removedChars + position, to = from + removed;
    const int64_t shift = static_cast<int64_t>(added) - removed;
    // The segments are in the document's order: those before the change stay,
    // those that began in the removed text go, those after it move.
    size_t i = 0;
    const size_t n = m_linkSegments.size();
    while (i < n && m_linkSegments[i].position < from)
        ++i;
    for (; i < n && m_linkSegments[i].position < to; ++i)
        forget(m_linkSegments[i]);
    // After that cut m_removedChars is 120, so a segment recorded at 130 now stands at 10 in the
    // document with its entry untouched.
    if (position == 0) {
        // A cut of the head moves the origin, not every segment after it.
        m_removedChars -= shift;
    } else {
        // A change further in leaves the origin alone, so the recorded positions behind it must
        // move themselves.
        for (; i < n; ++i)
            m_linkSegments[i].position += shift;
    }
    // Entries leave only from the front, together with m_firstLink, which keeps number minus
    // m_firstLink right for the rest. A forgotten segment behind a living one waits for its turn.
    while (!m_linkSegments.empty() && m_linkSegments.front().gone) {
        m_linkSegments.pop_front();
        ++m_firstLink;
    }
}
