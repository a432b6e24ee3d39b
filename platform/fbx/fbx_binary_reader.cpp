// Reader of the binary FBX 7.x layout: a 27-byte header, then records of
// (end offset, value count, value-list length, name) with 32-bit fields
// before version 7500 and 64-bit fields from it on, each list of children
// closed by an all-zero record. Arrays are stored raw or deflated (zlib).
#include "platform/fbx/fbx_records.h"

#include <zlib.h>

#include <cstring>

namespace fbxfile {
namespace {

// The literal has 20 visible characters; its terminating zero is the 21st byte that IsBinaryFbx
// compares.
constexpr char kMagic[] = "Kaydara FBX Binary  ";
constexpr size_t kHeaderSize = 27;

// Walks the file with an offset passed by reference and an end that shrinks to the enclosing
// record or value list. Fixed-size fields go through Get, and longer runs are checked against that
// end before use. A false return means Fail has stored a message.
class BinaryReader {
public:
    BinaryReader(const uint8_t* data, size_t size, std::string& error) : data_(data), size_(size), error_(error) {}

    bool Read(FbxFile& file) {
        if (!IsBinaryFbx(data_, size_)) return Fail("not a binary FBX file");
        uint32_t version = 0;
        // The version fills bytes 23 to 26, the last of the 27-byte header.
        std::memcpy(&version, data_ + 23, 4);
        file.version = version;
        file.binary = true;
        if (version < kMinVersion || version > kMaxVersion) return Fail("unsupported FBX version " + std::to_string(version));
        // Must be set before the first record is read, as it selects the field width: 7400 uses
        // 32-bit fields, 7500 uses 64-bit ones.
        wide_ = version >= 7500;
        size_t offset = kHeaderSize;
        return ReadChildren(offset, size_, file.root, 0, true);
    }

private:
    bool Fail(const std::string& why) {
        if (error_.empty()) error_ = why;
        return false;
    }
    // Three fields plus one byte for the name's length: 3 x 4 + 1 = 13, or 3 x 8 + 1 = 25.
    size_t HeaderSize() const { return wide_ ? 25 : 13; }

    template <typename T>
    bool Get(size_t& offset, size_t end, T& out) {
        // The first test keeps end - offset from wrapping below zero. The offset moves only on
        // success, and memcpy copes with unaligned data.
        if (offset > end || end - offset < sizeof(T)) return Fail("value runs past its record");
        std::memcpy(&out, data_ + offset, sizeof(T));
        offset += sizeof(T);
        return true;
    }

    // Reads records from offset until the closing zero record (or, at the top
    // level, until the file's footer: a zero record or too few bytes left).
    bool ReadChildren(size_t& offset, size_t end, FbxRecord& parent, int depth, bool topLevel) {
        if (depth > kMaxRecordDepth) return Fail("records nested too deeply");
        for (;;) {
            // Running out of bytes is an error at both levels; a list ends successfully only at
            // its zero record. At the top level, whatever follows that record is left unread.
            if (end - offset < HeaderSize()) return Fail(topLevel ? "file ends before its closing record" : "record list not closed");
            uint64_t recordEnd = 0, valueCount = 0, valueBytes = 0;
            if (wide_) {
                if (!Get(offset, end, recordEnd) || !Get(offset, end, valueCount) || !Get(offset, end, valueBytes)) return false;
            } else {
                uint32_t a = 0, b = 0, c = 0;
                if (!Get(offset, end, a) || !Get(offset, end, b) || !Get(offset, end, c)) return false;
                recordEnd = a, valueCount = b, valueBytes = c;
            }
            uint8_t nameLength = 0;
            if (!Get(offset, end, nameLength)) return false;
            if (recordEnd == 0 && valueCount == 0 && valueBytes == 0 && nameLength == 0) return true;
            // The end is an absolute position in the file, not a length. It must lie within the
            // parent and leave room for the name, which starts at offset.
            if (recordEnd > end || recordEnd < offset + nameLength) return Fail("record end outside its parent");
            FbxRecord& record = parent.children.emplace_back();
            record.name.assign(reinterpret_cast<const char*>(data_) + offset, nameLength);
            offset += nameLength;
            size_t recordEndOffset = size_t(recordEnd);
            // The check above guarantees that offset has not passed the record's end, so this
            // subtraction cannot wrap.
            if (valueBytes > recordEndOffset - offset) return Fail("value list longer than its record");
            size_t valuesEnd = offset + size_t(valueBytes);
            // Each value takes at least two bytes (type and payload).
            if (valueCount > valueBytes / 2 + 1) return Fail("more values than bytes");
            record.values.reserve(size_t(valueCount));
            for (uint64_t i = 0; i < valueCount; ++i) {
                if (!ReadValue(offset, valuesEnd, record.values.emplace_back())) return false;
            }
            // The values must use up exactly the announced bytes; otherwise the child list would
            // be read from the wrong position.
            if (offset != valuesEnd) return Fail("value list length does not match its values");
            // Bytes left after the values are a child list with its own zero record. A record that
            // ends right after its values has no children and needs none.
            if (offset < recordEndOffset) {
                if (!ReadChildren(offset, recordEndOffset, record, depth + 1, false)) return false;
                if (offset != recordEndOffset) return Fail("children do not end at their record's end");
            }
        }
    }

    bool ReadValue(size_t& offset, size_t end, FbxRecordValue& value) {
        char type = 0;
        if (!Get(offset, end, type)) return false;
        // Stored before the payload is read, because ReadArray and Decode choose their target by
        // value.type.
        value.type = type;
        switch (type) {
        case 'Y': { int16_t v; if (!Get(offset, end, v)) return false; value.integer = v; return true; }
        // Any nonzero byte becomes 1, so callers can compare with 0 and 1.
        case 'C': { uint8_t v; if (!Get(offset, end, v)) return false; value.integer = v != 0; return true; }
        case 'I': { int32_t v; if (!Get(offset, end, v)) return false; value.integer = v; return true; }
        case 'L': { int64_t v; if (!Get(offset, end, v)) return false; value.integer = v; return true; }
        case 'F': { float v; if (!Get(offset, end, v)) return false; value.real = v; return true; }
        case 'D': { double v; if (!Get(offset, end, v)) return false; value.real = v; return true; }
        case 'S':
        case 'R': {
            // Both kinds are a 32-bit length followed by that many bytes, copied as they are, zero
            // bytes included.
            uint32_t length = 0;
            if (!Get(offset, end, length)) return false;
            if (length > end - offset) return Fail("text runs past its record");
            value.text.assign(reinterpret_cast<const char*>(data_) + offset, length);
            offset += length;
            return true;
        }
        // The last argument is the size of an element in the file. In memory the elements are
        // widened to double or int64_t.
        case 'f': return ReadArray(offset, end, value, 4);
        case 'd': return ReadArray(offset, end, value, 8);
        case 'i': return ReadArray(offset, end, value, 4);
        case 'l': return ReadArray(offset, end, value, 8);
        case 'b': return ReadArray(offset, end, value, 1);
        default: return Fail(std::string("unknown value type '") + (type >= 32 && type < 127 ? type : '?') + "'");
        }
    }

    bool ReadArray(size_t& offset, size_t end, FbxRecordValue& value, uint64_t elementSize) {
        uint32_t count = 0, encoding = 0, storedLength = 0;
        if (!Get(offset, end, count) || !Get(offset, end, encoding) || !Get(offset, end, storedLength)) return false;
        if (storedLength > end - offset) return Fail("array runs past its record");
        uint64_t bytes = uint64_t(count) * elementSize;  // cannot overflow: 32 x 4 bits
        const uint8_t* source = data_ + offset;
        // Moves past the stored bytes now, whichever encoding follows, so the next value starts in
        // the right place.
        offset += storedLength;
        const uint8_t* raw = nullptr;
        if (encoding == 0) {
            // Three 'f' elements, for instance, must be stored in exactly 12 bytes.
            if (bytes != storedLength) return Fail("raw array length does not match its count");
            raw = source;
        } else if (encoding == 1) {
            // Deflate never expands by more than about 1032:1; a larger claim
            // is a lie, refused before anything is allocated.
            if (bytes > uint64_t(storedLength) * 1032 + 64) return Fail("array count larger than its compressed data allows");
            // Summed over all compressed arrays of the file and tested before the resize, so many
            // modest arrays cannot add up to an unlimited allocation.
            inflatedTotal_ += bytes;
            if (inflatedTotal_ > kMaxTotalInflatedBytes) return Fail("inflated arrays exceed the size limit");
            // 8-byte arrays inflate straight into their values (one copy less).
            if (value.type == 'd') {
                value.reals.resize(count);
                return Inflate(source, storedLength, reinterpret_cast<uint8_t*>(value.reals.data()), size_t(bytes));
            }
            if (value.type == 'l') {
                value.integers.resize(count);
                return Inflate(source, storedLength, reinterpret_cast<uint8_t*>(value.integers.data()), size_t(bytes));
            }
            // The remaining types need converting, so they are inflated into a buffer that is
            // reused from one array to the next.
            scratch_.resize(size_t(bytes));
            if (!Inflate(source, storedLength, scratch_.data(), size_t(bytes))) return false;
            raw = scratch_.data();
        } else {
            return Fail("unknown array encoding " + std::to_string(encoding));
        }
        // raw points into the file or into scratch_. Decode copies the elements, so the value
        // depends on neither afterwards.
        Decode(raw, count, value);
        return true;
    }

    bool Inflate(const uint8_t* source, uint32_t sourceLength, uint8_t* out, size_t outLength) {
        // A zeroed stream selects zlib's default allocators. Once inflateInit succeeds, each way
        // out has to call inflateEnd or its state leaks.
        z_stream stream{};
        if (inflateInit(&stream) != Z_OK) return Fail("zlib could not start");
        stream.next_in = const_cast<Bytef*>(source);
        stream.avail_in = sourceLength;
        stream.next_out = out;
        stream.avail_out = uInt(outLength);
        // All input and all output room are supplied at once, so a single call with Z_FINISH is
        // enough.
        int status = inflate(&stream, Z_FINISH);
        // One byte of room beyond the declared size tells "exactly" from "more".
        bool ended = status == Z_STREAM_END;
        size_t produced = stream.total_out;
        // The room is exactly outLength. Data that is too long fills it without reaching the
        // stream's end, and data that is too short ends with produced below outLength; both fail
        // this test.
        if (ended && produced == outLength) {
            inflateEnd(&stream);
            return true;
        }
        // Separates damaged data from a wrong size: running out of input or room gives Z_BUF_ERROR
        // or Z_OK and gets the size message below.
        if (!ended && status != Z_BUF_ERROR && status != Z_OK) {
            inflateEnd(&stream);
            return Fail("corrupt compressed array");
        }
        inflateEnd(&stream);
        return Fail("inflated array size differs from its count");
    }

    static void Decode(const uint8_t* raw, uint32_t count, FbxRecordValue& value) {
        switch (value.type) {
        case 'f':
            value.reals.resize(count);
            // Copied one at a time because raw may be unaligned and each float widens to a double.
            for (uint32_t i = 0; i < count; ++i) { float v; std::memcpy(&v, raw + 4 * size_t(i), 4); value.reals[i] = v; }
            break;
        case 'd':
            value.reals.resize(count);
            // An empty vector may have a null data pointer, which memcpy must not be given even
            // for zero bytes.
            if (count) std::memcpy(value.reals.data(), raw, 8 * size_t(count));
            break;
        case 'i':
            value.integers.resize(count);
            // Goes through a signed 32-bit variable so that negative elements keep their sign when
            // widened.
            for (uint32_t i = 0; i < count; ++i) { int32_t v; std::memcpy(&v, raw + 4 * size_t(i), 4); value.integers[i] = v; }
            break;
        case 'l':
            value.integers.resize(count);
            if (count) std::memcpy(value.integers.data(), raw, 8 * size_t(count));
            break;
        case 'b':
            value.integers.resize(count);
            for (uint32_t i = 0; i < count; ++i) value.integers[i] = raw[i] != 0;
            break;
        default: break;
        }
    }

    // Borrowed from the caller and needed only while reading; texts and arrays are copied into the
    // records.
    const uint8_t* data_;
    size_t size_;
    std::string& error_;
    bool wide_ = false;
    // Never reset, so the limit covers one file only as long as each file gets its own reader.
    uint64_t inflatedTotal_ = 0;
    std::vector<uint8_t> scratch_;
};

}  // namespace

bool IsBinaryFbx(const uint8_t* data, size_t size) {
    // The size is tested first, so the comparison never reads past a short buffer.
    return size >= kHeaderSize && std::memcmp(data, kMagic, 21) == 0;
}

bool ReadBinaryFbx(const uint8_t* data, size_t size, FbxFile& file, std::string& error) {
    error.clear();
    BinaryReader reader(data, size, error);
    return reader.Read(file);
}

bool ReadFbxFile(const uint8_t* data, size_t size, FbxFile& file, std::string& error) {
    // Anything without the binary signature is parsed as text, so an unrelated or very short file
    // is reported with an ASCII error.
    if (IsBinaryFbx(data, size)) return ReadBinaryFbx(data, size, file, error);
    return ReadAsciiFbx(reinterpret_cast<const char*>(data), size, file, error);
}

// Truncates toward zero: 2.9 gives 2 and -2.9 gives -2. The negated test also catches NaN, which
// fails both comparisons. The bounds lie just inside the int64_t limit of about 9.22e18.
int64_t ClampToInteger(double v) {
    // Out-of-range and NaN reals would make the conversion undefined.
    if (!(v > -9.0e18 && v < 9.0e18)) return 0;
    return int64_t(v);
}

double FbxRecordValue::AsReal() const {
    // Both readers put 'F' and 'D' scalars in real and the other numeric scalars in integer, so
    // the type letter tells which field to read.
    if (type == 'F' || type == 'D') return real;
    return double(integer);
}

int64_t FbxRecordValue::AsInteger() const {
    if (type == 'F' || type == 'D') return ClampToInteger(real);
    return integer;
}

const FbxRecord* FbxRecord::Find(const char* childName) const {
    // Linear and case-sensitive; with duplicate names the first child wins. The result points into
    // children, so it should not be kept while records are still being added.
    for (const FbxRecord& child : children)
        if (child.name == childName) return &child;
    return nullptr;
}

const FbxRecordValue* FbxRecord::FindValue(const char* childName) const {
    const FbxRecord* child = Find(childName);
    // A missing child and a child without values look the same to the caller. That is why an
    // FBXVersion record with no value is reported as having no version.
    if (!child || child->values.empty()) return nullptr;
    return &child->values[0];
}

}  // namespace fbxfile
