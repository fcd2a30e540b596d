// Compact storage of the rows of a data set.
//
// A row is one block of bytes laid out once for every row of the data set: a header the data
// set keeps for itself, a bit per field for null, then a slot per field sized for its type (2
// bytes for a small integer, 4 for an integer or a date, 9 for a decimal, ...), then the bytes
// of the text and binary values.  A row is written once, at its final width; a changed row
// is a new row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "value.h"

namespace nav {

class RowLayout {
public:
    // How a field's value is held.  None: the field is not held by this layout.
    enum class Kind : uint8_t { None, Bool, Int16, Int32, Int64, Decimal, Double, Date, Time, Timestamp, Text, Bytes };

    // `kinds` has one entry per field of the data set; `header` bytes are reserved at the start
    // of each row; rows are `align`-byte aligned.
    void build(const std::vector<Kind>& kinds, uint32_t header, uint32_t align);
    void clear() { *this = RowLayout(); }

    size_t fieldCount() const { return kinds_.size(); }
    Kind kind(int field) const { return kinds_[size_t(field)]; }
    bool holds(int field) const { return size_t(field) < kinds_.size() && kinds_[size_t(field)] != Kind::None; }
    uint32_t align() const { return align_; }

    // Bytes a row with these values takes (values in field order; fields not held are ignored).
    size_t sizeOf(const std::vector<Value>& values) const;
    // Writes the row into `row`, which has sizeOf(values) bytes; the header is left as it is.
    void write(unsigned char* row, const std::vector<Value>& values) const;
    // A row of nulls takes this many bytes.
    size_t nullRowSize() const { return roundUp(varBase_); }
    void writeNulls(unsigned char* row) const;

    bool isNull(const unsigned char* row, int field) const {
        return (row[bitmap_ + size_t(field) / 8] >> (size_t(field) % 8)) & 1;
    }
    Value read(const unsigned char* row, int field) const;
    // Reads every field held into `values` (sized for the data set's fields).
    void readAll(const unsigned char* row, std::vector<Value>& values) const;

    // Fields that can be found through a key index: integers, booleans, texts and bytes.
    bool indexable(int field) const;
    bool isTextKind(int field) const { return kind(field) == Kind::Text || kind(field) == Kind::Bytes; }
    int64_t integer(const unsigned char* row, int field) const;        // integer kinds and Bool
    std::string_view bytes(const unsigned char* row, int field) const;  // Text and Bytes
    // The hash of a non-null key, as keyHash() gives it for the same value.
    size_t hashOf(const unsigned char* row, int field) const;
    static size_t keyHash(int64_t v);
    static size_t keyHash(std::string_view v);

    // The order of compareValues() between the values of two rows.
    int compare(const unsigned char* a, const unsigned char* b, int field, bool caseInsensitive) const;

private:
    size_t roundUp(size_t n) const { return (n + align_ - 1) / align_ * align_; }
    std::vector<Kind> kinds_;
    std::vector<uint32_t> offset_;  // fixed slot, or the slot of the end offset of a variable value
    uint32_t bitmap_ = 0, varBase_ = 0, align_ = 8;
    int varCount_ = 0;
};

// Memory for rows read in bulk: large chunks handed out in order, all given back at once.
class RowArena {
public:
    RowArena() = default;
    RowArena(const RowArena&) = delete;
    RowArena& operator=(const RowArena&) = delete;
    unsigned char* allocate(size_t bytes, size_t align = 8);  // align: 1, 2, 4 or 8
    void clear();

private:
    std::vector<std::unique_ptr<unsigned char[]>> chunks_;
    unsigned char* next_ = nullptr;
    size_t left_ = 0;
    size_t total_ = 0;
};

}  // namespace nav
