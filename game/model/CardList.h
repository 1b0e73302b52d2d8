#pragma once
// A list of 48 card places as the table keeps hands, plays and selections:
// card ids (or the placeholder 0 of a hidden card) anywhere in the 48, -1 for
// an empty place. The value type and the same operations on a raw 48-list.

#include <array>
#include <cstddef>
#include <cstdint>

class CCardList {
  public:
    static constexpr int kPlaces = 48;

    CCardList() { m_ids.fill(-1); }
    // The first 48 ids of list48 (null: empty).
    static CCardList Of(const int* list48);
    // The first n ids of ids (n clamped to 0..48), -1 behind.
    static CCardList Of(const int* ids, int n);
    // n hidden cards (placeholders 0) from the front, n clamped to 0..48.
    static CCardList Backs(int n);

    int* data() { return m_ids.data(); }
    const int* data() const { return m_ids.data(); }
    int& operator[](int i) { return m_ids[static_cast<size_t>(i)]; }
    int operator[](int i) const { return m_ids[static_cast<size_t>(i)]; }

    int Count() const { return Count(data()); }
    int First() const { return First(data()); }
    bool Has(int id) const { return Has(data(), id); }
    void Clear() { m_ids.fill(-1); }
    // The ids moved to the front in their order, -1 behind.
    void Pack() { Pack(data(), data()); }

    // On raw 48-lists.
    static int Count(const int* list48);
    static int First(const int* list48);
    static bool Has(const int* list48, int id);
    static void Clear(int* list48);
    static void Pack(const int* in48, int* out48);

  private:
    std::array<int, kPlaces> m_ids;
};
