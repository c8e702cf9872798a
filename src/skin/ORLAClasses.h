#pragma once
// The small helpers under the skin engine: an owning object list, UTF-16 strings
// in streams, and Unicode text drawing and comparison.
#include "platform/Canvas.h"
#include "skin/Streams.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tavrix {

class EListError : public std::out_of_range {
public:
    explicit EListError(int index)
        : std::out_of_range("List index out of bounds (" + std::to_string(index) + ")") {}
};

// A list of object pointers that frees an item when it leaves the list, as long
// as OwnsObjects is true (the default).
template <class T> class TORLAObjectList {
public:
    TORLAObjectList() = default;
    ~TORLAObjectList() { Clear(); }
    TORLAObjectList(const TORLAObjectList&) = delete;
    TORLAObjectList& operator=(const TORLAObjectList&) = delete;

    bool OwnsObjects = true;

    int Count() const { return int(items.size()); }
    T* Items(int index) const {
        if (index < 0 || index >= Count()) throw EListError(index);
        return items[std::size_t(index)];
    }
    T* operator[](int index) const { return Items(index); }

    int Add(T* item) {
        items.push_back(item);
        return Count() - 1;
    }
    int Add(std::unique_ptr<T> item) {
        items.reserve(items.size() + 1);
        return Add(item.release());
    }
    void Delete(int index) {
        T* item = Items(index);
        items.erase(items.begin() + index);
        Release(item);
    }
    // Returns the index the item had, or -1 when it was not in the list.
    int Remove(T* item) {
        for (int i = 0; i < Count(); ++i)
            if (items[std::size_t(i)] == item) {
                Delete(i);
                return i;
            }
        return -1;
    }
    void Clear() {
        std::vector<T*> old;
        old.swap(items);
        for (T* item : old)
            Release(item);
    }

    auto begin() const { return items.begin(); }
    auto end() const { return items.end(); }

private:
    void Release(T* item) {
        if (OwnsObjects && item) delete item;
    }
    std::vector<T*> items;
};

// A 16-bit length in code units, then the UTF-16LE code units. When not even the
// length is there the string comes back empty and nothing is raised; a short
// string body raises the stream's read error.
void ReadUnicodeString(TStream& stream, std::u16string& s);
// Only the low 16 bits of the length are written, as the format has no room for more.
void WriteUnicodeString(TStream& stream, const std::u16string& s);

// Draws text with the canvas's font; rect is the caller's and never changes.
void DrawTextUnicode(TCanvas& canvas, std::u16string_view text, const TRect& rect, unsigned flags);
// Equal length and equal ignoring case.
bool SameTextUnicode(std::u16string_view a, std::u16string_view b);

} // namespace tavrix
