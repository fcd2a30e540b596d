/*
 * Lays out, writes and reads the fixed-width rows of a data set, and hands out the memory they
 * live in. RowLayout::build fixes once where each field sits. sizeOf then gives the bytes a row
 * needs, write or writeNulls fill a block of that size, and read, bytes, integer, hashOf and
 * compare take values back out of it by field. RowArena supplies those blocks from growing chunks
 * and frees them all together.
 */
#include "rows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace nav {

namespace {

using Kind = RowLayout::Kind;

// Width of a field's slot in the fixed part of a row; build uses it for every kind but Text and
// Bytes, which get a 4-byte end offset instead.
uint32_t fixedSize(Kind k) {
    switch (k) {
        case Kind::None: return 0;
        case Kind::Bool: return 1;
        case Kind::Int16: return 2;
        case Kind::Int32:
        case Kind::Date:
        case Kind::Time: return 4;
        case Kind::Int64:
        case Kind::Double:
        case Kind::Timestamp: return 8;
        case Kind::Decimal: return 9;  // units, then the scale
        case Kind::Text:
        case Kind::Bytes: return 4;  // where the value's bytes end
    }
    return 0;
}

// Slots start at any byte (a decimal takes 9), so values are copied with memcpy rather than read
// through a cast pointer.
template <class T>
T load(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
void store(unsigned char* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// The bytes of a text or binary value; `scratch` holds a converted value.
std::string_view varBytes(const Value& v, std::string& scratch) {
    if (auto s = std::get_if<std::string>(&v)) return *s;
    if (auto b = std::get_if<Bytes>(&v)) return b->data;
    // Any other value is written as its text, which lives in `scratch` while the returned view is
    // used; the next conversion overwrites it.
    scratch = v.toText();
    return scratch;
}

int sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

}  // namespace

// Places the null bitmap after the header, then the fixed slots in field order, then one end
// offset per text or binary field. Example: Int32, Text, Decimal with an 8-byte header give the
// bitmap at 8 (1 byte), Int32 at 9, Decimal at 13, Text's end offset at 22 and varBase_ 26. None
// fields get no slot, though the bitmap still counts a bit for them.
void RowLayout::build(const std::vector<Kind>& kinds, uint32_t header, uint32_t align) {
    kinds_ = kinds;
    align_ = align;
    offset_.assign(kinds.size(), 0);
    bitmap_ = header;
    uint32_t pos = header + uint32_t((kinds.size() + 7) / 8);
    varCount_ = 0;
    for (size_t i = 0; i < kinds.size(); ++i) {
        if (kinds[i] == Kind::None || kinds[i] == Kind::Text || kinds[i] == Kind::Bytes) continue;
        offset_[i] = pos;
        pos += fixedSize(kinds[i]);
    }
    for (size_t i = 0; i < kinds.size(); ++i) {
        if (kinds[i] != Kind::Text && kinds[i] != Kind::Bytes) continue;
        offset_[i] = pos;
        pos += 4;
        ++varCount_;
    }
    varBase_ = pos;
}

// Example: with varBase_ 26 and align 8, a row whose only text is 5 bytes takes 26 + 5 = 31,
// rounded up to 32; a null text adds nothing.
size_t RowLayout::sizeOf(const std::vector<Value>& values) const {
    size_t n = varBase_;
    if (varCount_) {
        std::string scratch;
        for (size_t i = 0; i < kinds_.size(); ++i)
            if ((kinds_[i] == Kind::Text || kinds_[i] == Kind::Bytes) && !values[i].isNull())
                n += varBytes(values[i], scratch).size();
    }
    return roundUp(n);
}

// Every held field gets its null bit and every end offset is varBase_, so each variable value
// spans zero bytes; the header is not touched.
void RowLayout::writeNulls(unsigned char* row) const {
    std::memset(row + bitmap_, 0, varBase_ - bitmap_);
    for (size_t i = 0; i < kinds_.size(); ++i) {
        if (kinds_[i] == Kind::None) continue;
        row[bitmap_ + i / 8] |= uint8_t(1u << (i % 8));
        if (kinds_[i] == Kind::Text || kinds_[i] == Kind::Bytes) store<uint32_t>(row + offset_[i], varBase_);
    }
}

void RowLayout::write(unsigned char* row, const std::vector<Value>& values) const {
    std::memset(row + bitmap_, 0, varBase_ - bitmap_);
    uint32_t end = varBase_;
    std::string scratch;
    for (size_t i = 0; i < kinds_.size(); ++i) {
        const Kind k = kinds_[i];
        if (k == Kind::None) continue;
        const Value& v = values[i];
        unsigned char* p = row + offset_[i];
        if (v.isNull()) {
            row[bitmap_ + i / 8] |= uint8_t(1u << (i % 8));
            // A null text still stores the current end, so its span is empty and the next variable
            // value starts in the right place.
            if (k == Kind::Text || k == Kind::Bytes) store<uint32_t>(p, end);
            continue;
        }
        // Values reach a row converted to their field's type; another type is converted here.
        switch (k) {
            case Kind::None: break;
            case Kind::Bool: *p = v.toBool() ? 1 : 0; break;
            case Kind::Int16: store<int16_t>(p, int16_t(v.isInt() ? std::get<int64_t>(v) : v.toInt())); break;
            case Kind::Int32: store<int32_t>(p, int32_t(v.isInt() ? std::get<int64_t>(v) : v.toInt())); break;
            case Kind::Int64: store<int64_t>(p, v.isInt() ? std::get<int64_t>(v) : v.toInt()); break;
            case Kind::Decimal: {
                const Decimal d = v.toDecimal();
                store<int64_t>(p, d.units);
                p[8] = uint8_t(int8_t(d.scale));
                break;
            }
            case Kind::Double: store<double>(p, v.toDouble()); break;
            case Kind::Date: store<int32_t>(p, v.toDate() ? v.toDate()->day : 0); break;
            case Kind::Time: {
                uint32_t t = 0;
                // Only a Time or the time of a Timestamp is kept; any other value stores 0 ticks.
                if (auto x = std::get_if<Time>(&v)) t = x->ticks;
                else if (auto ts = std::get_if<Timestamp>(&v)) t = ts->time.ticks;
                store<uint32_t>(p, t);
                break;
            }
            case Kind::Timestamp: {
                // A Date becomes that day at tick 0; any other value that is not a Timestamp
                // leaves both parts 0.
                Timestamp t{};
                if (auto x = std::get_if<Timestamp>(&v)) t = *x;
                else if (auto d = std::get_if<Date>(&v)) t.date = *d;
                store<int32_t>(p, t.date.day);
                store<uint32_t>(p + 4, t.time.ticks);
                break;
            }
            case Kind::Text:
            case Kind::Bytes: {
                // Variable values are appended in field order and each end offset is stored after
                // its bytes, so the offsets never decrease from one text slot to the next; bytes()
                // relies on this.
                const std::string_view b = varBytes(v, scratch);
                if (!b.empty()) std::memcpy(row + end, b.data(), b.size());
                end += uint32_t(b.size());
                store<uint32_t>(p, end);
                break;
            }
        }
    }
}

std::string_view RowLayout::bytes(const unsigned char* row, int field) const {
    const size_t i = size_t(field);
    const uint32_t end = load<uint32_t>(row + offset_[i]);
    // The value begins where the one before it ends.
    uint32_t begin = varBase_;
    // The first end-offset slot sits at varBase_ - 4 x varCount_ and starts at varBase_; any later
    // one starts where the slot 4 bytes before it ends. Example: texts of 3 and 5 bytes with
    // varBase_ 30 store ends 33 and 38.
    if (offset_[i] > varBase_ - 4u * uint32_t(varCount_)) begin = load<uint32_t>(row + offset_[i] - 4);
    return {reinterpret_cast<const char*>(row) + begin, end - begin};
}

int64_t RowLayout::integer(const unsigned char* row, int field) const {
    const unsigned char* p = row + offset_[size_t(field)];
    switch (kinds_[size_t(field)]) {
        case Kind::Bool: return *p;
        case Kind::Int16: return load<int16_t>(p);
        case Kind::Int32: return load<int32_t>(p);
        case Kind::Int64: return load<int64_t>(p);
        default: return 0;
    }
}

Value RowLayout::read(const unsigned char* row, int field) const {
    const size_t i = size_t(field);
    // A field past the end, a None field or a null gives an empty Value, so no unused slot is ever
    // read.
    if (i >= kinds_.size() || kinds_[i] == Kind::None || isNull(row, field)) return Value();
    const unsigned char* p = row + offset_[i];
    switch (kinds_[i]) {
        case Kind::None: return Value();
        case Kind::Bool: return Value(bool(*p != 0));
        case Kind::Int16: return Value(int64_t(load<int16_t>(p)));
        case Kind::Int32: return Value(int64_t(load<int32_t>(p)));
        case Kind::Int64: return Value(load<int64_t>(p));
        case Kind::Decimal: return Value(Decimal(load<int64_t>(p), int(int8_t(p[8]))));
        case Kind::Double: return Value(load<double>(p));
        case Kind::Date: return Value(Date{load<int32_t>(p)});
        case Kind::Time: return Value(Time{load<uint32_t>(p)});
        case Kind::Timestamp: return Value(Timestamp{Date{load<int32_t>(p)}, Time{load<uint32_t>(p + 4)}});
        case Kind::Text: return Value(std::string(bytes(row, field)));
        case Kind::Bytes: return Value(Bytes{std::string(bytes(row, field))});
    }
    return Value();
}

// Entries for None fields keep whatever `values` held; `values` must have at least fieldCount()
// entries.
void RowLayout::readAll(const unsigned char* row, std::vector<Value>& values) const {
    for (size_t i = 0; i < kinds_.size(); ++i)
        if (kinds_[i] != Kind::None) values[i] = read(row, int(i));
}

bool RowLayout::indexable(int field) const {
    switch (kind(field)) {
        case Kind::Bool:
        case Kind::Int16:
        case Kind::Int32:
        case Kind::Int64:
        case Kind::Text:
        case Kind::Bytes: return true;
        default: return false;
    }
}

size_t RowLayout::keyHash(int64_t v) {
    uint64_t x = uint64_t(v) + 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return size_t(x ^ (x >> 31));
}

size_t RowLayout::keyHash(std::string_view v) { return std::hash<std::string_view>{}(v); }

size_t RowLayout::hashOf(const unsigned char* row, int field) const {
    // Bool and every integer width reach keyHash through integer(), so the same number hashes
    // alike in a row and as a lookup key.
    return isTextKind(field) ? keyHash(bytes(row, field)) : keyHash(integer(row, field));
}

int RowLayout::compare(const unsigned char* a, const unsigned char* b, int field, bool ci) const {
    const bool na = isNull(a, field), nb = isNull(b, field);
    // Nulls sort before every value and equal each other.
    if (na || nb) return na == nb ? 0 : (na ? -1 : 1);
    const unsigned char* pa = a + offset_[size_t(field)];
    const unsigned char* pb = b + offset_[size_t(field)];
    switch (kinds_[size_t(field)]) {
        case Kind::None: return 0;
        case Kind::Bool:
        case Kind::Int16:
        case Kind::Int32:
        case Kind::Int64: {
            const int64_t x = integer(a, field), y = integer(b, field);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        case Kind::Decimal: {
            const Decimal x(load<int64_t>(pa), int(int8_t(pa[8]))), y(load<int64_t>(pb), int(int8_t(pb[8])));
            return x < y ? -1 : (x == y ? 0 : 1);
        }
        case Kind::Double: {
            const double x = load<double>(pa), y = load<double>(pb);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        case Kind::Date:
        case Kind::Time:
        // Dates and times are read back as Values and ordered by compareValues.
        case Kind::Timestamp: return compareValues(read(a, field), read(b, field));
        case Kind::Text:
        case Kind::Bytes:
            // Without case folding the bytes are compared as they are and the result is brought to
            // -1, 0 or 1.
            return ci ? FoldCompare(bytes(a, field), bytes(b, field)) : sign(bytes(a, field).compare(bytes(b, field)));
    }
    return 0;
}

unsigned char* RowArena::allocate(size_t bytes, size_t align) {
    // Padding up to the next multiple of `align`, which must be a power of two: a next_ address
    // ending in 5 with align 8 gives skip 3.
    const size_t skip = size_t(-reinterpret_cast<uintptr_t>(next_)) & (align - 1);
    if (bytes + skip <= left_) {
        next_ += skip;
        left_ -= skip;
    } else {
        // Chunks grow with the data set (an eighth of what it holds), so that a short list
        // keeps a short chunk and a long one wastes little at its end.
        const size_t size = std::max(std::clamp(total_ / 8, size_t(1024), size_t(1) << 20), bytes);
        total_ += size;
        chunks_.push_back(std::unique_ptr<unsigned char[]>(new unsigned char[size]));
        next_ = chunks_.back().get();
        left_ = size;
    }
    unsigned char* p = next_;
    next_ += bytes;
    left_ -= bytes;
    return p;
}

// Frees every chunk, so every pointer allocate handed out becomes invalid; total_ restarts, so
// chunk sizes grow again from 1024.
void RowArena::clear() {
    chunks_.clear();
    next_ = nullptr;
    left_ = 0;
    total_ = 0;
}

}  // namespace nav
