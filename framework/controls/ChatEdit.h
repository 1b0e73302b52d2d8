#pragma once
// The chat output: a read-only text view that appends chat markup
// (ChatMarkup.h), with emoticon pictures from the face folder inline and link
// segments whose targets are kept by their text.

#include "framework/controls/ChatMarkup.h"

#include <QFont>
#include <QTextBrowser>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

// The rich-edit library holder of the Windows build; nothing to load here.
class CRichEditLib {
  public:
    bool Load() { return true; }
};
extern CRichEditLib g_richEditLib;
// Always TRUE: the text view is part of the widget library.
bool InitRichEdit20();

class CChatEdit : public QTextBrowser {
    Q_OBJECT
  public:
    explicit CChatEdit(QWidget* parent = nullptr);

    virtual void SetAutoURLDetect(bool on) { m_autoUrl = on; }
    // Creates the control as a child of parent (a control of a form is
    // attached instead); false when the library is not there.
    virtual bool Create(const QRect& rect, QWidget* parent, int id);

    void SetFaceFolder(const std::string& path) { m_faceFolder = path; }
    const std::string& GetFaceFolder() const { return m_faceFolder; }
    void EnableLinks(bool on) { m_linksEnabled = on; }
    bool LinksEnabled() const { return m_linksEnabled; }
    void SetSizeCap(int twips) { m_sizeCap = twips; }
    int GetSizeCap() const { return m_sizeCap; }
    int GetControlId() const { return m_id; }

    // Appends a markup text at the end and scrolls to the bottom.
    void AppendMarkup(const std::string& text);
    void InsertSegment(const std::string& piece);
    // Fills format from the tag; a "z=" key inserts its picture at once.
    void ParseTag(const std::string& tag, ChatFormat& format);
    // Inserts face folder + "<id>.bmp" at the end; false when it is not a
    // file or not a bitmap.
    bool InsertFace(int id);

    // The target stored for a link segment with exactly this text and its
    // extra flag; empty (flag untouched) when there is none.
    std::string LookupLink(const std::string& text, int* flag) const;
    // The face "宋体", 12 pixels, normal weight.
    void SetDefaultFont();

    // What a click on a link opens when nobody takes LinkNotice: the stored
    // target, else the text itself, trimmed of blanks; http and https only,
    // through the page launcher. A signed target is not opened here.
    bool OpenLinkText(const std::string& text);

    // The base format of untagged text (the control's font, black).
    ChatFormat DefaultFormat() const;

    // Text removed from the document (a trim of its head, a cut anywhere,
    // clear()) forgets the link segments that began in it (a click on what is
    // left of one does nothing) and the stored targets no segment uses any
    // more; the later segments' positions follow the text.
    size_t LinkSegmentCount() const;
    size_t StoredLinkCount() const { return m_links.size(); }

  signals:
    // A click on a link segment: its text and its first position.
    void LinkNotice(const QString& text, int position);

  private:
    void OnAnchor(const QUrl& url);
    void InsertText(const std::string& text, const ChatFormat& format);
    void OnContentsChange(int position, int removed, int added);

    int m_sizeCap = kChatDefaultSizeCap;
    std::string m_faceFolder;
    bool m_linksEnabled = true;
    bool m_autoUrl = false;
    int m_id = 0;
    std::unordered_map<std::string, ChatFormat> m_links;
    // How many segments still in the document stored each target of m_links.
    std::unordered_map<std::string, int> m_linkUses;
    struct LinkSegment {
        std::string text;
        int64_t position; // its first character, counted with the characters removed since
        bool stored;      // it put its target in m_links
        bool gone = false; // its text was removed from inside the document
    };
    // The link segments from the first still in the document on, in the
    // document's order; anchor n addresses m_linkSegments[n - m_firstLink].
    std::deque<LinkSegment> m_linkSegments;
    size_t m_firstLink = 0;
    // Characters removed from the document's start so far: a segment's position in the document
    // is its own less this, so a trim of the head moves none of them.
    int64_t m_removedChars = 0;
};
