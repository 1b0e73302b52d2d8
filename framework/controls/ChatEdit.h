#pragma once
// The chat output: a read-only text view that appends chat markup
// (ChatMarkup.h), with emoticon pictures from the face folder inline and link
// segments whose targets are kept by their text.

#include "framework/controls/ChatMarkup.h"

#include <QFont>
#include <QTextBrowser>
#include <QUrl>

#include <string>
#include <unordered_map>
#include <vector>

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

  signals:
    // A click on a link segment: its text and its first position.
    void LinkNotice(const QString& text, int position);

  private:
    void OnAnchor(const QUrl& url);
    void InsertText(const std::string& text, const ChatFormat& format);

    int m_sizeCap = kChatDefaultSizeCap;
    std::string m_faceFolder;
    bool m_linksEnabled = true;
    bool m_autoUrl = false;
    int m_id = 0;
    std::unordered_map<std::string, ChatFormat> m_links;
    // Every link segment (its text and start), addressed by its anchor.
    std::vector<std::pair<std::string, int>> m_linkSegments;
};
