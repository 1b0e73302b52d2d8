#pragma once
// Report-style list: columns from a text of "caption|width|format|" triples, columns found
// by caption and rows by item data, single columns lockable against resizing.
// Rows are top-level items; a row's item data lives in column 0.

#include "framework/controls/ArrowHeaderCtrl.h"

#include <QTreeWidget>

#include <cstdint>
#include <string>

// Extended styles the list honours (others are kept and reported back).
constexpr uint32_t LVS_EX_GRIDLINES = 0x1;
constexpr uint32_t LVS_EX_FULLROWSELECT = 0x20;

class CReportList : public QTreeWidget {
    Q_OBJECT
  public:
    static constexpr int kMaxLocks = 256;

    explicit CReportList(QWidget* parent = nullptr);

    CArrowHeaderCtrl* GetHeaderCtrl() const { return m_header; }

    void SetColumnSpec(const std::string& spec) { m_spec = spec; }
    const std::string& GetColumnSpec() const { return m_spec; }
    void RebuildColumns();
    // Column i gets caption texts[3i], width atoi(texts[3i+1]) and format
    // atoi(texts[3i+2]) (0 left, 1 right, 2 centre).
    void InsertColumns(int count, const char* const* texts);
    void DeleteAllColumns();
    int FindColumn(const std::string& caption) const;
    int GetColumnCount() const { return columnCount(); }

    void AddExStyle(uint32_t bits);
    uint32_t GetExStyle() const { return m_exStyle; }

    // Clears the selection of every row, leaving the focused row; returns the
    // row count.
    int ClearSelection();
    int FindItemByData(intptr_t value) const;

    void SetColumnLocked(int column, bool locked);
    bool IsColumnLocked(int column) const;

    // The list-view operations the panes use.
    int GetItemCount() const { return topLevelItemCount(); }
    int InsertItem(int row, const std::string& text); // row beyond the end appends; returns the row
    bool SetItemText(int row, int column, const std::string& text);
    std::string GetItemText(int row, int column) const;
    bool SetItemData(int row, intptr_t data);
    intptr_t GetItemData(int row) const;
    bool DeleteItem(int row);
    void DeleteAllItems() { clear(); }

  protected:
    // Draws the grid lines over the rows when LVS_EX_GRIDLINES is set.
    void paintEvent(QPaintEvent* e) override;

  private:
    void ApplyLocks();

    CArrowHeaderCtrl* m_header;
    std::string m_spec;
    uint32_t m_exStyle = 0;
    int m_locks[kMaxLocks] = {};
};
