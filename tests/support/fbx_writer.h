// A small FBX 7.x writer for tests, the fuzz seeds and the benchmark: a
// record tree written as binary (raw or zlib arrays, 32- or 64-bit record
// headers by version) or as ASCII, and a scene helper that lays out the
// sections an FBX scene file holds. Header-only so that any test target
// (and the fuzz and bench programs) can use it without linking more.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace fbxtest {

// One value. 'N' is an object name: "name\0\1class" in binary files and
// "class::name" in ASCII.
struct Value {
    char type = 'L';
    int64_t integer = 0;
    double real = 0;
    std::string text, objectClass;
    std::vector<double> reals;
    std::vector<int64_t> integers;

    static Value I(int64_t v) { Value x; x.type = 'I'; x.integer = v; return x; }
    static Value L(int64_t v) { Value x; x.type = 'L'; x.integer = v; return x; }
    static Value D(double v) { Value x; x.type = 'D'; x.real = v; return x; }
    static Value S(const std::string& v) { Value x; x.type = 'S'; x.text = v; return x; }
    static Value Name(const std::string& name, const std::string& cls) { Value x; x.type = 'N'; x.text = name; x.objectClass = cls; return x; }
    static Value Doubles(std::vector<double> v) { Value x; x.type = 'd'; x.reals = std::move(v); return x; }
    // Kept as doubles here and narrowed to float when written.
    static Value Floats(std::vector<double> v) { Value x; x.type = 'f'; x.reals = std::move(v); return x; }
    static Value Ints(std::vector<int64_t> v) { Value x; x.type = 'i'; x.integers = std::move(v); return x; }
    static Value Longs(std::vector<int64_t> v) { Value x; x.type = 'l'; x.integers = std::move(v); return x; }
};

// A node of the tree. For the record passed to the writers only the children are written, so a
// root needs no name or values.
struct Record {
    std::string name;
    std::vector<Value> values;
    std::vector<Record> children;

    // Appends even if the name exists already, since FBX lists repeat names. The reference points
    // into the children vector and is good only until the next child is added to this same record;
    // adding below the returned child doesn't disturb it.
    Record& Add(const std::string& childName, std::vector<Value> childValues = {}) {
        children.push_back(Record{childName, std::move(childValues), {}});
        return children.back();
    }
    // Looks at direct children only and returns the first match, or null.
    Record* Find(const std::string& childName) {
        for (Record& c : children)
            if (c.name == childName) return &c;
        return nullptr;
    }
    // Finds or creates, for sections that should exist once per owner.
    Record& Child(const std::string& childName) {
        Record* found = Find(childName);
        return found ? *found : Add(childName);
    }
};

// ---- binary ----

class BinaryWriter {
public:
    // From version 7500 on, the three header fields of a record take 8 bytes each instead of 4.
    BinaryWriter(uint32_t version, bool compress) : version_(version), compress_(compress), wide_(version >= 7500) {}

    std::vector<uint8_t> Write(const Record& root) {
        out_.clear();
        const char magic[] = "Kaydara FBX Binary  ";
        // The 21 bytes are the 20 characters and the terminating zero. With the two bytes below
        // and the version, the file header is 27 bytes long.
        PutBytes(magic, 21);
        out_.push_back(0x1A);
        out_.push_back(0x00);
        Put32(version_);
        for (const Record& r : root.children) WriteRecord(r);
        // Closes the top-level list, as the same marker closes the children of a nested record.
        WriteNullRecord();
        // A footer of zeros; readers stop at the closing record.
        out_.insert(out_.end(), 16, 0);
        return out_;
    }

private:
    void Put32(uint32_t v) { for (int i = 0; i < 4; ++i) out_.push_back(uint8_t(v >> (8 * i))); }
    void Put64(uint64_t v) { for (int i = 0; i < 8; ++i) out_.push_back(uint8_t(v >> (8 * i))); }
    void PutHeaderField(uint64_t v) { wide_ ? Put64(v) : Put32(uint32_t(v)); }
    // Overwrites a header field that was reserved as zero, once its value is known. It must use
    // the same width as PutHeaderField.
    void Patch(size_t at, uint64_t v) {
        int n = wide_ ? 8 : 4;
        for (int i = 0; i < n; ++i) out_[at + size_t(i)] = uint8_t(v >> (8 * i));
    }
    void PutBytes(const void* data, size_t size) {
        // An empty vector or string may hand over a null pointer, which memcpy must not get even
        // for zero bytes.
        if (size == 0) return;
        size_t at = out_.size();
        out_.resize(at + size);
        std::memcpy(out_.data() + at, data, size);
    }
    // As long as a record header with an empty name: three fields plus the name length byte, so 3
    // * 4 + 1 = 13 or 3 * 8 + 1 = 25.
    void WriteNullRecord() { out_.insert(out_.end(), wide_ ? 25 : 13, 0); }

    // Writes a header of end offset, value count and value length, then the name, values and
    // children. The first and third fields are known only afterwards, so they are patched. In a
    // narrow file, a record "Version" with one 32-bit value starting at byte 27 takes 13 + 7 + 5
    // bytes: its end is 52 and its value length 5.
    void WriteRecord(const Record& r) {
        size_t start = out_.size();
        PutHeaderField(0);
        PutHeaderField(r.values.size());
        PutHeaderField(0);
        // The length has a single byte, so a name can be at most 255 characters.
        out_.push_back(uint8_t(r.name.size()));
        PutBytes(r.name.data(), r.name.size());
        size_t valuesStart = out_.size();
        for (const Value& v : r.values) WriteValue(v);
        // Measured before the children are written, because the field covers the values alone.
        size_t valuesLength = out_.size() - valuesStart;
        if (!r.children.empty()) {
            for (const Record& c : r.children) WriteRecord(c);
            WriteNullRecord();
        }
        // An offset from the start of the file, past the children and their closing marker. This
        // works because out_ holds the file from its first byte.
        Patch(start, out_.size());
        Patch(start + (wide_ ? 16 : 8), valuesLength);
    }

    void WriteValue(const Value& v) {
        switch (v.type) {
        case 'I': out_.push_back('I'); Put32(uint32_t(int32_t(v.integer))); break;
        case 'L': out_.push_back('L'); Put64(uint64_t(v.integer)); break;
        case 'D': { out_.push_back('D'); PutBytes(&v.real, 8); break; }
        case 'S':
        case 'N': {
            std::string text = v.text;
            // The explicit length is needed, as the separator begins with a zero byte that would
            // end a C string. "Body" of class "Model" becomes 4 + 2 + 5 = 11 bytes, stored under
            // the ordinary string letter.
            if (v.type == 'N') text += std::string("\x00\x01", 2) + v.objectClass;
            out_.push_back('S');
            Put32(uint32_t(text.size()));
            PutBytes(text.data(), text.size());
            break;
        }
        case 'd':
        case 'f':
        case 'i':
        case 'l': WriteArray(v); break;
        default: break;
        }
    }

    // Layout: type letter, element count, encoding (1 for zlib, 0 for raw), byte length, data. Two
    // 32-bit integers written raw take 1 + 12 + 8 = 21 bytes.
    void WriteArray(const Value& v) {
        size_t count = v.type == 'd' || v.type == 'f' ? v.reals.size() : v.integers.size();
        size_t size = v.type == 'd' || v.type == 'l' ? 8 : 4;
        // Elements are narrowed into one contiguous block first, so both encodings start from the
        // same bytes. They are copied in the host's byte order, which matches the file on a
        // little-endian machine.
        std::vector<uint8_t> raw(count * size);
        for (size_t i = 0; i < count; ++i) {
            uint8_t* at = raw.data() + i * size;
            if (v.type == 'd') { double x = v.reals[i]; std::memcpy(at, &x, 8); }
            if (v.type == 'f') { float x = float(v.reals[i]); std::memcpy(at, &x, 4); }
            if (v.type == 'i') { int32_t x = int32_t(v.integers[i]); std::memcpy(at, &x, 4); }
            if (v.type == 'l') { int64_t x = v.integers[i]; std::memcpy(at, &x, 8); }
        }
        out_.push_back(uint8_t(v.type));
        Put32(uint32_t(count));
        if (compress_) {
            // Goes in as the capacity of packed and comes back as the compressed size, so the
            // length fields must be written after the call.
            uLongf length = compressBound(uLong(raw.size()));
            std::vector<uint8_t> packed(length);
            compress2(packed.data(), &length, raw.data(), uLong(raw.size()), 6);
            Put32(1);
            Put32(uint32_t(length));
            PutBytes(packed.data(), length);
        } else {
            Put32(0);
            Put32(uint32_t(raw.size()));
            PutBytes(raw.data(), raw.size());
        }
    }

    uint32_t version_;
    bool compress_, wide_;
    std::vector<uint8_t> out_;
};

// The version sets the file header and the record width. The FBXVersion record in the tree is left
// as it is; Scene::Binary keeps the two in step.
inline std::vector<uint8_t> WriteBinary(const Record& root, uint32_t version, bool compress) {
    return BinaryWriter(version, compress).Write(root);
}

// ---- ASCII ----

inline void AppendAsciiValue(std::string& out, const Value& v, const std::string& indent) {
    char buffer[64];
    switch (v.type) {
    // Both integer widths look the same in text, so a reader can't tell them apart from the
    // digits.
    case 'I':
    case 'L': std::snprintf(buffer, sizeof(buffer), "%lld", (long long)v.integer); out += buffer; break;
    // Seventeen significant digits are enough to read back the same double; the nine used for
    // float arrays do the same for a float.
    case 'D': std::snprintf(buffer, sizeof(buffer), "%.17g", v.real); out += buffer; break;
    case 'S': out += "\"" + v.text + "\""; break;
    // The class comes first here, the reverse of the binary order.
    case 'N': out += "\"" + v.objectClass + "::" + v.text + "\""; break;
    // All array types: a star and the count, then the numbers in a block of their own. The text
    // doesn't show which element type it was.
    default: {
        size_t count = v.type == 'd' || v.type == 'f' ? v.reals.size() : v.integers.size();
        out += "*" + std::to_string(count) + " {\n" + indent + "\ta: ";
        for (size_t i = 0; i < count; ++i) {
            // Breaks the line after every 16 numbers, with the comma kept at the end of the old
            // line.
            if (i) out += (i % 16 == 0) ? ",\n" + indent + "\t" : ",";
            if (v.type == 'd') std::snprintf(buffer, sizeof(buffer), "%.17g", v.reals[i]);
            else if (v.type == 'f') std::snprintf(buffer, sizeof(buffer), "%.9g", double(float(v.reals[i])));
            else std::snprintf(buffer, sizeof(buffer), "%lld", (long long)v.integers[i]);
            out += buffer;
        }
        out += "\n" + indent + "}";
    }
    }
}

// Writes the values on the name's line and the children in braces, one tab deeper. Array values
// get the record's own indent so that their closing brace lines up with it.
inline void AppendAsciiRecord(std::string& out, const Record& r, const std::string& indent) {
    out += indent + r.name + ": ";
    for (size_t i = 0; i < r.values.size(); ++i) {
        if (i) out += ", ";
        AppendAsciiValue(out, r.values[i], indent);
    }
    if (!r.children.empty()) {
        out += " {\n";
        for (const Record& c : r.children) AppendAsciiRecord(out, c, indent + "\t");
        out += indent + "}";
    }
    out += "\n";
}

inline std::string WriteAscii(const Record& root) {
    std::string out = "; FBX 7.4.0 project file\n; written by the tarnquill test writer\n\n";
    for (const Record& r : root.children) AppendAsciiRecord(out, r, "");
    return out;
}

// ---- scene layout ----

// Lays out header, settings, templates, objects, connections and takes.
class Scene {
public:
    // Creates the sections that the methods below look up. Those methods use the result of Find
    // without testing it, so these records must stay in the root under these names.
    explicit Scene(uint32_t version = 7400) {
        Record& header = root.Add("FBXHeaderExtension");
        header.Add("FBXHeaderVersion", {Value::I(1003)});
        header.Add("FBXVersion", {Value::I(int64_t(version))});
        root.Add("GlobalSettings").Add("Version", {Value::I(1000)});
        root.Add("Definitions").Add("Version", {Value::I(100)});
        root.Add("Objects");
        root.Add("Connections");
    }

    Record& Objects() { return *root.Find("Objects"); }
    // The id is what connections refer to, so it must be unique within a scene and not 0, which
    // stands for the root. Complete the returned record before adding another object, since that
    // may move it.
    Record& Object(const std::string& cls, int64_t id, const std::string& name, const std::string& subType) {
        return Objects().Add(cls, {Value::L(id), Value::Name(name, cls), Value::S(subType)});
    }
    // A property line: name, type, label, flags, values.
    static Record& P(Record& owner, const std::string& name, const std::string& type, const std::string& flags, std::vector<Value> values) {
        // The label, third of the four leading strings, is left empty.
        std::vector<Value> all{Value::S(name), Value::S(type), Value::S(""), Value::S(flags)};
        all.insert(all.end(), values.begin(), values.end());
        // Properties share one Properties70 record per owner, created with the first of them.
        return owner.Child("Properties70").Add("P", all);
    }
    static Record& P3(Record& owner, const std::string& name, double x, double y, double z) {
        // Local transform properties use their own name as their type; any other name is written
        // as a Vector3D.
        return P(owner, name, name.rfind("Lcl ", 0) == 0 ? name : "Vector3D", "A", {Value::D(x), Value::D(y), Value::D(z)});
    }
    void Global(const std::string& name, const std::string& type, Value value) { P(*root.Find("GlobalSettings"), name, type, "", {value}); }
    Record& Template(const std::string& objectType, const std::string& templateName) {
        Record& type = root.Find("Definitions")->Add("ObjectType", {Value::S(objectType)});
        return type.Add("PropertyTemplate", {Value::S(templateName)});
    }
    Record& SceneInfo() {
        // Each call adds another record, so call it once per scene.
        return root.Find("FBXHeaderExtension")->Add("SceneInfo", {Value::Name("GlobalInfo", "SceneInfo"), Value::S("UserData")});
    }
    // Connects object to object, the source below the destination.
    void OO(int64_t source, int64_t destination) {
        root.Find("Connections")->Add("C", {Value::S("OO"), Value::L(source), Value::L(destination)});
    }
    // Connects an object to one named property of the destination, as a texture to a colour or a
    // curve to a channel.
    void OP(int64_t source, int64_t destination, const std::string& property) {
        root.Find("Connections")->Add("C", {Value::S("OP"), Value::L(source), Value::L(destination), Value::S(property)});
    }
    Record& Takes(const std::string& current) {
        // This section is not made by the constructor, so scenes without animation have none.
        Record& takes = root.Child("Takes");
        takes.Add("Current", {Value::S(current)});
        return takes;
    }
    // A curve of keys (time in ticks, value) with one attribute per key.
    Record& Curve(int64_t id, const std::vector<int64_t>& times, const std::vector<double>& values, const std::vector<int64_t>& flags,
                  const std::vector<double>& attributeData) {
        // Times and values must have the same length, and attributeData holds four numbers per
        // flag value.
        Record& c = Object("AnimationCurve", id, "", "");
        c.Add("Default", {Value::D(0)});
        c.Add("KeyVer", {Value::I(4009)});
        c.Add("KeyTime", {Value::Longs(times)});
        c.Add("KeyValueFloat", {Value::Floats(values)});
        c.Add("KeyAttrFlags", {Value::Ints(flags)});
        c.Add("KeyAttrDataFloat", {Value::Floats(attributeData)});
        // One attribute for all keys, or one per key.
        std::vector<int64_t> refs = flags.size() == 1 ? std::vector<int64_t>{int64_t(times.size())} : std::vector<int64_t>(flags.size(), 1);
        // Tells how many keys in a row use each attribute. Two keys with one flag value give {2};
        // three keys with three give {1, 1, 1}.
        c.Add("KeyAttrRefCount", {Value::Ints(refs)});
        return c;
    }

    std::vector<uint8_t> Binary(uint32_t version, bool compress) const {
        // The version is set in a copy, so one scene can be written in several versions and
        // encodings without changing.
        Record copy = root;
        SetVersion(copy, version);
        return WriteBinary(copy, version, compress);
    }
    std::string Ascii(uint32_t version = 7400) const {
        Record copy = root;
        SetVersion(copy, version);
        return WriteAscii(copy);
    }

    Record root;

private:
    // Replaces the value set by the constructor. If the header or its version record has been
    // removed, nothing is changed.
    static void SetVersion(Record& r, uint32_t version) {
        if (Record* header = r.Find("FBXHeaderExtension"))
            if (Record* v = header->Find("FBXVersion")) v->values = {Value::I(int64_t(version))};
    }
};

}  // namespace fbxtest
