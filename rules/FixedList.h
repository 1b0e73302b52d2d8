#pragma once
// A list of at most N items kept in place: the robot's per-play lists without a heap allocation. Items
// past the capacity are dropped (every user sizes N to the most cards a list can hold).

#include <array>
#include <cstddef>

template <class T, int N> class CFixedList {
  public:
    void push_back(const T& v) {
        if (m_size < N) m_items[static_cast<size_t>(m_size++)] = v;
    }
    void pop_back() {
        if (m_size > 0) --m_size;
    }
    size_t size() const { return static_cast<size_t>(m_size); }
    bool empty() const { return m_size == 0; }
    T& operator[](size_t i) { return m_items[i]; }
    const T& operator[](size_t i) const { return m_items[i]; }
    T& back() { return m_items[static_cast<size_t>(m_size - 1)]; }
    const T& back() const { return m_items[static_cast<size_t>(m_size - 1)]; }
    T* data() { return m_items.data(); }
    const T* data() const { return m_items.data(); }
    T* begin() { return m_items.data(); }
    T* end() { return m_items.data() + m_size; }
    const T* begin() const { return m_items.data(); }
    const T* end() const { return m_items.data() + m_size; }

  private:
    std::array<T, N> m_items;
    int m_size = 0;
};
