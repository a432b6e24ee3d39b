// The FBX 7.x file as a tree of named records, each holding a list of typed
// values and child records. The binary and the ASCII readers both build this
// tree; the scene builder reads only the tree. Both readers treat the file as
// hostile: every offset and length is checked against the bytes that remain,
// nesting is limited and inflated arrays are bounded by their declared size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fbxfile {

// Limits that keep a hostile file from exhausting the stack or memory.
constexpr int kMaxRecordDepth = 64;
// The sum of every inflated array of one file.
constexpr uint64_t kMaxTotalInflatedBytes = 1ull << 30;
constexpr uint32_t kMinVersion = 7000;
constexpr uint32_t kMaxVersion = 7700;

// One value of a record. Binary files keep the type letter of the file
// (Y C I F D L S R, arrays f d i l b); ASCII values are 'L' (integer), 'D'
// (real), 'S' (text) and arrays 'l' or 'd'.
int64_t ClampToInteger(double v);

struct FbxRecordValue {
    char type = 0;
    int64_t integer = 0;
    double real = 0.0;
    std::string text;             // S and R
    std::vector<double> reals;    // f, d
    std::vector<int64_t> integers;  // i, l, b

    bool IsArray() const { return type == 'f' || type == 'd' || type == 'i' || type == 'l' || type == 'b'; }
    bool IsText() const { return type == 'S' || type == 'R'; }
    bool IsNumber() const { return !IsArray() && !IsText() && type != 0; }
    double AsReal() const;
    int64_t AsInteger() const;
    size_t ArraySize() const { return reals.empty() ? integers.size() : reals.size(); }
    double RealAt(size_t i) const { return reals.empty() ? double(integers[i]) : reals[i]; }
    int64_t IntegerAt(size_t i) const { return reals.empty() ? integers[i] : ClampToInteger(reals[i]); }
};

struct FbxRecord {
    std::string name;
    std::vector<FbxRecordValue> values;
    std::vector<FbxRecord> children;

    // First child of that name, or null.
    const FbxRecord* Find(const char* childName) const;
    // The first value of the first child of that name, or null.
    const FbxRecordValue* FindValue(const char* childName) const;
};

// A parsed file: its version and the top-level records as children of root.
struct FbxFile {
    uint32_t version = 0;
    bool binary = false;
    FbxRecord root;
};

bool IsBinaryFbx(const uint8_t* data, size_t size);
// Each returns false with a reason in error and leaves file partly filled.
bool ReadBinaryFbx(const uint8_t* data, size_t size, FbxFile& file, std::string& error);
bool ReadAsciiFbx(const char* data, size_t size, FbxFile& file, std::string& error);
// Picks the reader by the binary magic.
bool ReadFbxFile(const uint8_t* data, size_t size, FbxFile& file, std::string& error);

}  // namespace fbxfile
