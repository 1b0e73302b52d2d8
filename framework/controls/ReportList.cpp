/*
 * Makes a flat report list with several columns out of a QTreeWidget. The column text is split
 * into triples, which RebuildColumns turns into header sections and FindColumn searches directly,
 * so its answer follows the stored text and not the columns now on screen. Rows are addressed by
 * index, and each keeps one number under Qt::UserRole in column 0. Column locks are stored by
 * position and put on the header again whenever columns are inserted.
 */
#include "framework/controls/ReportList.h"

#include "framework/GameHelpers.h"
#include "framework/controls/SysColors.h"

#include <QPaintEvent>
#include <QPainter>

#include <strings.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr int kMaxColumnParts = 1024;

Qt::Alignment FormatAlignment(int format) {
    switch (format) {
    case 1:
        return Qt::AlignRight | Qt::AlignVCenter;
    case 2:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// Cuts a copy of the column text at '|'; buffer keeps the parts alive.
int SplitColumnText(const std::string& columns, std::vector<char>& buffer, std::vector<char*>& parts) {
    buffer.assign(columns.begin(), columns.end());
    buffer.push_back('\0');
    // Slots that SplitBar does not fill stay null, and InsertColumns stops at a null.
    parts.assign(kMaxColumnParts, nullptr);
    char* rest = nullptr;
    return SplitBar(buffer.data(), parts.data(), kMaxColumnParts, &rest);
}

} // namespace

CReportList::CReportList(QWidget* parent) : QTreeWidget(parent), m_header(new CArrowHeaderCtrl(this)) {
    setHeader(m_header);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSortingEnabled(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    m_header->setStretchLastSection(false);
    m_header->setSectionsMovable(false);
    setColumnCount(0);
}

void CReportList::RebuildColumns() {
    DeleteAllColumns();
    std::vector<char> buffer;
    std::vector<char*> parts;
    const int n = SplitColumnText(m_spec, buffer, parts);
    // Parts of an unfinished last triple are dropped: 7 parts give 2 columns.
    InsertColumns(n / 3, parts.data());
}

void CReportList::InsertColumns(int count, const char* const* texts) {
    if (!texts) return;
    for (int i = 0; i < count; ++i) {
        const char* caption = texts[3 * i];
        if (!caption || !texts[3 * i + 1] || !texts[3 * i + 2]) break;
        const int width = atoi(texts[3 * i + 1]);
        const int format = atoi(texts[3 * i + 2]);
        // On an empty list each column is appended. On a list that already has columns the new
        // ones go in front, one after the other, and push the old ones to the right.
        if (i >= columnCount())
            setColumnCount(i + 1);
        else
            model()->insertColumns(i, 1);
        QTreeWidgetItem* h = headerItem();
        h->setText(i, QString::fromUtf8(caption));
        h->setTextAlignment(i, FormatAlignment(format));
        m_header->resizeSection(i, width);
    }
    ApplyLocks();
}

void CReportList::DeleteAllColumns() {
    setColumnCount(0);
}

int CReportList::FindColumn(const std::string& caption) const {
    std::vector<char> buffer;
    std::vector<char*> parts;
    const int n = SplitColumnText(m_spec, buffer, parts);
    // Looks at whole triples only, ignores letter case and takes the first match. The third
    // caption is part 6, which gives column 6 / 3 = 2.
    for (int i = 0; i + 2 < n; i += 3)
        if (strcasecmp(parts[i], caption.c_str()) == 0) return i / 3;
    return -1;
}

void CReportList::paintEvent(QPaintEvent* e) {
    QTreeWidget::paintEvent(e);
    if (!(m_exStyle & LVS_EX_GRIDLINES)) return;
    // Grid lines as a report list draws them: a line after every column, and
    // one after every row height down the whole list, below the last row too.
    QPainter dc(viewport());
    dc.setRenderHint(QPainter::Antialiasing, false);
    dc.setPen(ColorFromRef(GetSysColors().gridLine));
    const int w = viewport()->width(), h = viewport()->height();
    for (int i = 0; i < header()->count(); ++i) {
        const int logical = header()->logicalIndex(i);
        if (header()->isSectionHidden(logical)) continue;
        // The position already allows for scrolling. The line lies on the column's last pixel:
        // position 40 and size 100 give x = 139.
        const int x = header()->sectionViewportPosition(logical) + header()->sectionSize(logical) - 1;
        if (x >= 0 && x < w) dc.drawLine(x, 0, x, h - 1);
    }
    int rowHeight = topLevelItemCount() > 0 ? visualItemRect(topLevelItem(0)).height() : 0;
    if (rowHeight <= 0) rowHeight = fontMetrics().height() + 2;
    int y = topLevelItemCount() > 0 ? visualItemRect(topLevelItem(0)).top() : 0;
    // Starting from the first row's top keeps the lines in step with the rows when the list is
    // scrolled. With a top of -30 and a height of 20, y = -11 is skipped and lines follow at 9, 29
    // and so on.
    for (y += rowHeight - 1; y < h; y += rowHeight)
        if (y >= 0) dc.drawLine(0, y, w - 1, y);
}

void CReportList::AddExStyle(uint32_t bits) {
    m_exStyle |= bits;
    viewport()->update();
    // The behaviour follows all bits collected so far, so adding grid lines alone turns the
    // constructor's whole-row selection into selection of single cells.
    setSelectionBehavior((m_exStyle & LVS_EX_FULLROWSELECT) ? QAbstractItemView::SelectRows
                                                            : QAbstractItemView::SelectItems);
}

int CReportList::ClearSelection() {
    const int n = topLevelItemCount();
    for (int i = 0; i < n; ++i)
        topLevelItem(i)->setSelected(false);
    return n;
}

// Returns the first of several rows with the same value. New rows hold 0, so a search for 0 also
// finds a row whose data was never set.
int CReportList::FindItemByData(intptr_t value) const {
    const int n = topLevelItemCount();
    for (int i = 0; i < n; ++i)
        if (GetItemData(i) == value) return i;
    return -1;
}

void CReportList::SetColumnLocked(int column, bool locked) {
    if (column < 0 || column >= kMaxLocks) return;
    // The lock may be set before the column exists; ApplyLocks puts it on the header once the
    // column has been inserted.
    m_locks[column] = locked ? 1 : 0;
    ApplyLocks();
}

bool CReportList::IsColumnLocked(int column) const {
    return column >= 0 && column < kMaxLocks && m_locks[column] == 1;
}

// A locked column's divider does not start a resize drag.
void CReportList::ApplyLocks() {
    for (int i = 0; i < m_header->count(); ++i)
        m_header->setSectionResizeMode(i, IsColumnLocked(i) ? QHeaderView::Fixed : QHeaderView::Interactive);
}

int CReportList::InsertItem(int row, const std::string& text) {
    const int n = topLevelItemCount();
    // A negative row appends as well, so callers should go on with the returned row, not the one
    // they passed.
    if (row < 0 || row > n) row = n;
    auto* item = new QTreeWidgetItem;
    item->setText(0, QString::fromUtf8(text.c_str()));
    item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(0));
    insertTopLevelItem(row, item);
    return row;
}

bool CReportList::SetItemText(int row, int column, const std::string& text) {
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item || column < 0 || column >= columnCount()) return false;
    item->setText(column, QString::fromUtf8(text.c_str()));
    // The alignment is copied from the header at this moment, so the columns must be there before
    // the cells are filled. InsertItem does not do this for column 0.
    item->setTextAlignment(column, Qt::Alignment(headerItem()->textAlignment(column)));
    return true;
}

std::string CReportList::GetItemText(int row, int column) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    if (!item || column < 0) return std::string();
    return item->text(column).toStdString();
}

bool CReportList::SetItemData(int row, intptr_t data) {
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item) return false;
    item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(data));
    return true;
}

intptr_t CReportList::GetItemData(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? static_cast<intptr_t>(item->data(0, Qt::UserRole).toLongLong()) : 0;
}

bool CReportList::DeleteItem(int row) {
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item) return false;
    // Deleting a QTreeWidgetItem also takes it out of its tree, and the rows below move up by one.
    // A loop that deletes several rows by index should run from the end.
    delete item;
    return true;
}
