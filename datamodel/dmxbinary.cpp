// The binary DMX encoding: a string table, the element headers, then one
// attribute block per element. Writes version 5, reads versions 0 to 5.
// Every count, index and type code of a body is checked against the bytes
// that remain before it is used.
#include <strings.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "datamodel/datamodel.h"
#include "datamodel/factory.h"
#include "datamodel/dmarray.h"
#include "datamodel/dmserializers.h"
#include "foundation/utlbuffer.h"
#include "foundation/uuid.h"
#include "platform/base/logging.h"

namespace {

// Turns a graph of data model elements into the binary body and back. The writer walks the graph
// once from the root, gives each element an index and each table text a slot, then puts out the
// table, the headers and the attribute blocks in that order. The reader follows the same order and
// has a handle for each header before it reads the first attribute block, since an attribute may
// point to a later element. A failure travels up as false to Unserialize, which clears the root.
// After a good read, control goes to the registry for the format update.
constexpr int kCurrentBinaryVersion = 5;
// A reference to an element of another file: -2, then its id text.
constexpr int kElementIndexNull = -1;
// Negative, so it can share the 32-bit field with real indexes, which start at 0. Only this value
// is followed by more bytes.
constexpr int kElementIndexExternal = -2;
// The reader keeps at most this many table strings (16-bit node numbers).
constexpr int kMaxStringTableCount = 65535;

// Binary strings: the bytes up to a zero, of any length. False (and the
// buffer left where it was) when no zero comes before the end.
bool GetBinaryString(CUtlBuffer& buf, std::string& out) {
    const int remaining = buf.GetBytesRemaining();
    // PeekGet leaves the get position alone, so a text without a zero needs nothing undone.
    const char* p = remaining > 0 ? static_cast<const char*>(buf.PeekGet(remaining, 0)) : nullptr;
    const void* zero = p ? std::memchr(p, 0, size_t(remaining)) : nullptr;
    if (!zero) {
        out.clear();
        return false;
    }
    const int length = int(static_cast<const char*>(zero) - p);
    out.assign(p, size_t(length));
    // Steps over the text and its zero: for "abc" the length is 3 and the position moves 4 bytes.
    buf.SeekGet(CUtlBuffer::SEEK_CURRENT, length + 1);
    return true;
}

// Writer ----------------------------------------------------------------------------

class CBinaryWriter {
public:
    // Holds a reference, so the buffer must outlive the writer. The tables are not cleared by
    // Write, so use a new writer for each body.
    explicit CBinaryWriter(CUtlBuffer& buf) : m_Buf(buf) {}

    // Works in two passes. The first fills the string table, which must be complete because it
    // goes out before any index into it; the second writes headers, then attribute blocks. The
    // header order is that of m_Elements, with the root at 0, and this position is what a
    // reference stores.
    void Write(CDmElement* root) {
        CollectDmxElements(root, m_Elements);
        for (size_t i = 0; i < m_Elements.size(); ++i) m_Index[m_Elements[i]->GetHandle()] = int(i);

        for (CDmElement* e : m_Elements) {
            AddString(e->GetType());
            AddString(e->GetNameSymbol());
            for (CDmAttribute* a = e->FirstAttribute(); a; a = a->NextAttribute()) {
                AddString(a->GetNameSymbol());
                // Only single strings go into the table. The texts of string arrays are written in
                // place by WriteAttributes.
                if (a->GetType() == AT_STRING) AddString(a->GetValueSymbol());
            }
        }
        m_Buf.PutInt(int(m_Strings.size()));
        for (const std::string& s : m_Strings) m_Buf.PutString(s.c_str());

        m_Buf.PutInt(int(m_Elements.size()));
        for (CDmElement* e : m_Elements) {
            m_Buf.PutInt(StringIndex(e->GetType()));
            // An element without a name stores -1, not the slot of the empty text. ReadName turns
            // -1 back into an empty text.
            m_Buf.PutInt(e->GetNameSymbol().IsValid() ? StringIndex(e->GetNameSymbol()) : -1);
            m_Buf.Put(e->GetId().m_Value, 16);
        }
        // The blocks carry no element number: the reader matches them to the headers by order
        // alone.
        for (CDmElement* e : m_Elements) WriteAttributes(e);
    }

private:
    // The name already travels in the element header, so writing it as an attribute as well would
    // store it twice.
    static bool IsWritten(const CDmAttribute* a) {
        return !a->IsFlagSet(FATTRIB_DONTSAVE) && std::strcmp(a->GetName(), "name") != 0;
    }

    // A known text is not added again, so its first use fixes its slot: "a", "b", "a" gives slots
    // 0 and 1 and a table of two. An invalid symbol counts as the empty text.
    void AddString(CUtlSymbolLarge symbol) {
        const std::string text = symbol.IsValid() ? g_pDataModel->GetString(symbol) : "";
        if (m_StringIndex.emplace(text, int(m_Strings.size())).second) m_Strings.push_back(text);
    }
    // Must map an invalid symbol to "" just as AddString does, or the lookup would miss the slot
    // made for it.
    int StringIndex(CUtlSymbolLarge symbol) const {
        auto it = m_StringIndex.find(symbol.IsValid() ? g_pDataModel->GetString(symbol) : "");
        return it == m_StringIndex.end() ? -1 : it->second;
    }

    // Picks one of three forms: an index for an element of the owner's file that the walk has
    // listed, -2 and the id text for one known only by id or kept in another file, and -1 when
    // there is neither a target nor an id.
    void WriteElementReference(const CDmElement* owner, DmElementHandle_t handle) {
        if (handle == DMELEMENT_HANDLE_INVALID) {
            m_Buf.PutInt(kElementIndexNull);
            return;
        }
        const CDmElement* target = g_pDataModel->GetElement(handle);
        if (target && target->GetFileId() == owner->GetFileId()) {
            auto it = m_Index.find(handle);
            if (it != m_Index.end()) {
                m_Buf.PutInt(it->second);
                return;
            }
        }
        // Another file's element, or one that is not loaded, by id.
        const DmObjectId_t* id = target ? &target->GetId() : g_pDataModel->GetPlaceholderId(handle);
        if (!id) {
            m_Buf.PutInt(kElementIndexNull);
            return;
        }
        char text[40];
        FormatObjectId(id->m_Value, text, sizeof(text));
        m_Buf.PutInt(kElementIndexExternal);
        m_Buf.PutString(text);
    }

    void WriteAttributes(CDmElement* e) {
        // Gathered first because the count of written attributes precedes them, and because the
        // list can only be followed from newest to oldest. A list of c, b, a is written as a, b,
        // c.
        std::vector<CDmAttribute*> attributes;
        for (CDmAttribute* a = e->FirstAttribute(); a; a = a->NextAttribute())
            if (IsWritten(a)) attributes.push_back(a);
        m_Buf.PutInt(int(attributes.size()));
        // Oldest first: the list is newest first.
        for (auto it = attributes.rbegin(); it != attributes.rend(); ++it) {
            CDmAttribute* a = *it;
            m_Buf.PutInt(StringIndex(a->GetNameSymbol()));
            // The code takes one byte, which ReadAttributeBlock reads back unsigned.
            m_Buf.PutUnsignedChar(static_cast<unsigned char>(a->GetType()));
            switch (a->GetType()) {
                case AT_ELEMENT:
                    WriteElementReference(e, a->GetValueElementHandle());
                    break;
                case AT_STRING:
                    m_Buf.PutInt(StringIndex(a->GetValueSymbol()));
                    break;
                case AT_ELEMENT_ARRAY: {
                    const CUtlVector<DmElementHandle_t>& handles = a->GetValue<CUtlVector<DmElementHandle_t>>();
                    m_Buf.PutInt(handles.Count());
                    for (int i = 0; i < handles.Count(); ++i) WriteElementReference(e, handles[i]);
                    break;
                }
                case AT_STRING_ARRAY: {
                    const CUtlVector<CUtlSymbolLarge>& strings = a->GetValue<CUtlVector<CUtlSymbolLarge>>();
                    // Array texts follow the count in place, zero-terminated. The reader expects
                    // this in all versions, unlike single strings.
                    m_Buf.PutInt(strings.Count());
                    for (int i = 0; i < strings.Count(); ++i)
                        m_Buf.PutString(strings[i].IsValid() ? g_pDataModel->GetString(strings[i]) : "");
                    break;
                }
                default:
                    // The remaining types write their own bytes, with no length in front. The
                    // reader must therefore know the type to get past a value, even one it drops.
                    a->Serialize(m_Buf);
                    break;
            }
        }
    }

    CUtlBuffer& m_Buf;
    std::vector<CDmElement*> m_Elements;
    // Handle to position in m_Elements, which is also the header number in the file.
    std::map<DmElementHandle_t, int> m_Index;
    std::vector<std::string> m_Strings;
    // Text to position in m_Strings. Both are extended together in AddString and must stay in
    // step.
    std::map<std::string, int> m_StringIndex;
};

// Reader ----------------------------------------------------------------------------

class CBinaryReader {
public:
    CBinaryReader(CUtlBuffer& buf, int version, DmFileId_t fileId, DmConflictResolution_t mode)
        : m_Buf(buf), m_nVersion(version), m_FileId(fileId), m_Mode(mode) {}

    bool Read(CDmElement** root);

private:
    // Reports only the first failure, so a caller can add its own reason after a failed Need
    // without a second message. It returns false so that checks can end in "return Fail(...)".
    bool Fail(const char* why) {
        if (!m_bFailed) Warning("Binary: %s at byte %d\n", why, m_Buf.TellGet());
        m_bFailed = true;
        return false;
    }
    // Takes 64 bits so that a product of a count cannot wrap: 4 times 2,000,000,000 is
    // 8,000,000,000, too much for an int, and is simply refused as more than what remains.
    bool Need(long long bytes) {
        if (bytes < 0 || bytes > m_Buf.GetBytesRemaining()) return Fail("the file ends early");
        return true;
    }
    bool ReadInt(int& value) {
        if (!Need(4)) return false;
        value = m_Buf.GetInt();
        return m_Buf.IsValid() || Fail("the file ends early");
    }
    // Unsigned, so an index such as 40000 does not turn negative.
    bool ReadShort(int& value) {
        if (!Need(2)) return false;
        value = m_Buf.GetUnsignedShort();
        return m_Buf.IsValid() || Fail("the file ends early");
    }
    bool ReadString(std::string& out) { return GetBinaryString(m_Buf, out) || Fail("unterminated string"); }

    bool ReadStringTable();
    // A name by the version's form: a table index of 16 or 32 bits, or a
    // string in place.
    bool ReadName(int indexBits, std::string& out);
    // The four kinds of text moved into the table at different versions: type and attribute names
    // at 2, element names and string values at 4. Version 5 widened all four from 16 to 32 bits.
    // In version 3, for example, a type name is a 16-bit index but the element name beside it is a
    // string in place.
    bool ReadTypeName(std::string& out) { return ReadName(m_nVersion >= 5 ? 32 : m_nVersion >= 2 ? 16 : 0, out); }
    bool ReadElementName(std::string& out) { return ReadName(m_nVersion >= 5 ? 32 : m_nVersion >= 4 ? 16 : 0, out); }
    bool ReadAttributeName(std::string& out) { return ReadName(m_nVersion >= 5 ? 32 : m_nVersion >= 2 ? 16 : 0, out); }
    bool ReadStringValue(std::string& out) { return ReadName(m_nVersion >= 5 ? 32 : m_nVersion >= 4 ? 16 : 0, out); }

    bool ReadElementHeader();
    bool ReadAttributeBlock(CDmElement* element);
    bool ReadAttributeValue(CDmElement* element, CDmAttribute* target, DmAttributeType_t type);
    bool ReadElementReference(DmElementHandle_t& handle);

    CUtlBuffer& m_Buf;
    int m_nVersion;
    DmFileId_t m_FileId;
    DmConflictResolution_t m_Mode;
    bool m_bFailed = false;
    std::vector<std::string> m_Strings;
    // Filled before the first header is read and not extended afterwards, so a hit means a clash
    // with an element from before this read.
    std::map<DmObjectId_t, DmElementHandle_t> m_IdMap;
    // One handle per header, in file order. References index into it, so a header that reuses an
    // existing element must still add its entry.
    std::vector<DmElementHandle_t> m_Elements;
    std::vector<bool> m_Created;
};

bool CBinaryReader::ReadStringTable() {
    int count = 0;
    // Version 4 widened the count to 32 bits, while the indexes into the table stayed at 16 bits
    // until version 5.
    if (m_nVersion >= 4) {
        if (!ReadInt(count)) return false;
    } else if (!ReadShort(count)) {
        return false;
    }
    if (count < 0) return Fail("negative string count");
    // With 65535 strings the highest index is 65534, which leaves 0xffff free to mean "no text" in
    // the 16-bit form.
    if (count > kMaxStringTableCount) return Fail("more than 65535 strings in the string table");
    // Each string is at least its terminator.
    if (!Need(count)) return false;
    // Comes after the byte check, so a false count cannot make the table larger than the number of
    // bytes left.
    m_Strings.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        if (!ReadString(m_Strings[size_t(i)])) return false;
    return true;
}

bool CBinaryReader::ReadName(int indexBits, std::string& out) {
    if (indexBits == 0) return ReadString(out);
    int index = 0;
    if (indexBits == 16) {
        if (!ReadShort(index)) return false;
        // The writer's -1 (an element without name) is 0xffff in 16 bits.
        if (index == 0xffff) index = -1;
    } else if (!ReadInt(index)) {
        return false;
    }
    if (index == -1) {
        out.clear();
        return true;
    }
    if (index < 0 || index >= int(m_Strings.size())) return Fail("string index out of range");
    out = m_Strings[size_t(index)];
    return true;
}

// Reads type, name and id, settles a clash of ids by the conflict mode, and creates the element
// without its attributes. Changing the id does not break references inside the body, as those go
// by header position.
bool CBinaryReader::ReadElementHeader() {
    std::string typeName, name;
    DmObjectId_t id;
    if (!ReadTypeName(typeName) || !ReadElementName(name)) return false;
    if (!Need(16)) return false;
    m_Buf.Get(id.m_Value, 16);

    DmObjectId_t newId = id;
    bool fresh = m_Mode == CR_FORCE_COPY;
    if (!fresh) {
        auto it = m_IdMap.find(id);
        if (it != m_IdMap.end()) {
            switch (m_Mode) {
                case CR_DELETE_NEW:
                    // The existing element takes the header's place, so references in this body
                    // lead to it. Its attribute block is still read later, and is applied only if
                    // the element belongs to the file being loaded.
                    m_Elements.push_back(it->second);
                    m_Created.push_back(false);
                    return true;
                case CR_DELETE_OLD:
                    // The holder of the id has to go before CreateElement below asks for the same
                    // id.
                    g_pDataModel->DestroyElement(it->second, DMDESTROY_KEEP_PLACEHOLDER);
                    break;
                default:
                    fresh = true;
                    break;
            }
        }
    }
    // Ids come from a fixed-seed sequence, so a fresh id given earlier in
    // this read can be the file's own id of a later element (a file written
    // by a process of this program): copying modes then take another one.
    if (!fresh && m_Mode != CR_DELETE_NEW && m_Mode != CR_DELETE_OLD && g_pDataModel->IsElementIdInUse(newId))
        fresh = true;
    // Repeats until the id is unused, as a newly made id may already belong to an element.
    if (fresh) {
        do CreateUniqueId(&newId);
        while (g_pDataModel->IsElementIdInUse(newId));
    }
    // A type without a factory keeps its name (the default factory makes a
    // plain element of that type), so the file saves back as it was read.
    const IDmElementFactory* factory = g_pDataModel->FindElementFactory(typeName.c_str());
    if (factory && factory->IsAbstract() && !g_pDataModel->IsCreatingUntypedElements()) {
        Warning("Binary: Element uses abstract element type %s\n", typeName.c_str());
        return Fail("an element of an abstract type");
    }
    DmElementHandle_t handle = g_pDataModel->CreateElement(typeName.c_str(), name.c_str(), m_FileId, &newId);
    // The fallback to a plain element is tried only when the id is still free. If the id is taken,
    // the type is not the cause and a second attempt would not help.
    if (handle == DMELEMENT_HANDLE_INVALID && !g_pDataModel->IsElementIdInUse(newId)) {
        Warning("Binary: Element uses unknown element type %s\n", typeName.c_str());
        handle = g_pDataModel->CreateElement("DmElement", name.c_str(), m_FileId, &newId);
    }
    if (handle == DMELEMENT_HANDLE_INVALID) return Fail("unable to create an element (its id may be in use twice)");
    // Held back until FinishDmxElementRead turns notifications on again, once all attribute blocks
    // are in.
    if (CDmElement* e = g_pDataModel->GetElement(handle)) e->SetAcceptNotifications(false);
    m_Elements.push_back(handle);
    m_Created.push_back(true);
    return true;
}

bool CBinaryReader::ReadElementReference(DmElementHandle_t& handle) {
    handle = DMELEMENT_HANDLE_INVALID;
    int index = 0;
    if (!ReadInt(index)) return false;
    if (index == kElementIndexExternal) {
        std::string text;
        if (!ReadString(text)) return false;
        DmObjectId_t id;
        if (text.size() > 40 || !ParseObjectId(text.c_str(), id.m_Value)) return Fail("invalid element id text");
        handle = g_pDataModel->FindOrCreateElementHandle(id);
        return true;
    }
    // Any other negative number, -1 among them, leaves the handle invalid and reads nothing more.
    if (index >= 0) {
        if (index >= int(m_Elements.size())) return Fail("element index out of range");
        handle = m_Elements[size_t(index)];
    }
    return true;
}

// With a null target the value is still read in full and then dropped. This keeps the buffer at
// the start of the next attribute.
bool CBinaryReader::ReadAttributeValue(CDmElement* element, CDmAttribute* target, DmAttributeType_t type) {
    switch (type) {
        case AT_ELEMENT: {
            DmElementHandle_t h;
            if (!ReadElementReference(h)) return false;
            if (target) target->SetValueElementHandle(h);
            return true;
        }
        case AT_STRING: {
            std::string text;
            if (!ReadStringValue(text)) return false;
            if (target) target->SetValueSymbol(g_pDataModel->GetSymbol(text.c_str()));
            return true;
        }
        case AT_ELEMENT_ARRAY: {
            int count = 0;
            if (!ReadInt(count)) return false;
            // A reference takes at least its 4-byte index, so 100 references need 400 bytes or
            // more. The check also bounds the capacity reserved below.
            if (count < 0 || !Need(4ll * count)) return Fail("bad element array count");
            CUtlVector<DmElementHandle_t> handles;
            handles.EnsureCapacity(count);
            for (int i = 0; i < count; ++i) {
                DmElementHandle_t h;
                if (!ReadElementReference(h)) return false;
                handles.AddToTail(h);
            }
            // Set in one step after the last reference is read, so an array that breaks off leaves
            // the attribute as it was.
            if (target) CDmArrayAttributeOp<DmElementHandle_t>(target).CopyArray(handles.Base(), handles.Count());
            return true;
        }
        case AT_STRING_ARRAY: {
            int count = 0;
            if (!ReadInt(count)) return false;
            // An empty text still takes its zero byte, so the count cannot exceed the bytes left.
            if (count < 0 || !Need(count)) return Fail("bad string array count");
            CUtlVector<CUtlSymbolLarge> strings;
            strings.EnsureCapacity(count);
            for (int i = 0; i < count; ++i) {
                std::string text;
                if (!ReadString(text)) return false;
                strings.AddToTail(g_pDataModel->GetSymbol(text.c_str()));
            }
            if (target) CDmArrayAttributeOp<CUtlSymbolLarge>(target).CopyArray(strings.Base(), strings.Count());
            return true;
        }
        default: {
            const bool ok = target ? target->Unserialize(m_Buf) : GetAttributeOp(type)->SkipUnserialize(m_Buf);
            if (!ok || !m_Buf.IsValid()) return Fail("bad attribute value");
            return true;
        }
    }
}

bool CBinaryReader::ReadAttributeBlock(CDmElement* element) {
    int count = 0;
    if (!ReadInt(count)) return false;
    // An attribute is at least a name and a type byte.
    const int minimum = m_nVersion >= 5 ? 5 : m_nVersion >= 2 ? 3 : 2;
    // The minimum is the name plus the type byte: 4 + 1 from version 5, 2 + 1 for versions 2 to 4,
    // and 1 + 1 before that, where an empty name is just its zero.
    if (count < 0 || !Need(static_cast<long long>(minimum) * count)) return Fail("bad attribute count");
    // False for an element that is not loaded or that belongs to another file, such as one kept
    // under CR_DELETE_NEW. Its block is then read only to get past it.
    const bool apply = element && element->GetFileId() == m_FileId;
    for (int i = 0; i < count; ++i) {
        std::string name;
        if (!ReadAttributeName(name)) return false;
        if (!Need(1)) return false;
        const int type = m_Buf.GetUnsignedChar();
        // In versions 0 to 2 this code marks an id of 16 bytes, not a time. It must be caught
        // before the value is read by type, which would take the wrong bytes.
        if (m_nVersion <= 2 && type == AT_TIME) {
            Warning("CDmSerializerBinary: Removing deprecated objectid attribute '%s' of element '%s'\n",
                    name.c_str(), element ? element->GetName() : "");
            if (!Need(16)) return false;
            m_Buf.SeekGet(CUtlBuffer::SEEK_CURRENT, 16);
            continue;
        }
        if (type < AT_FIRST_VALUE_TYPE || type >= AT_TYPE_COUNT) return Fail("unknown attribute type code");
        CDmAttribute* target = nullptr;
        if (apply) {
            target = element->FindAttribute(name.c_str());
            // The element may already have this attribute, for instance from its own type. On a
            // type mismatch the existing value stays and the one in the file is skipped.
            if (target && target->GetType() != type) {
                Warning("CDmSerializerBinary: Attribute '%s' of element '%s' read as '%s' but expected '%s'\n",
                        name.c_str(), element->GetName(), AttributeTypeName(type), target->GetTypeString());
                target = nullptr;
            } else if (!target) {
                target = element->AddAttribute(name.c_str(), DmAttributeType_t(type));
                if (!target) {
                    Warning("CDmSerializerBinary: Unknown error reading '%s' attribute '%s' of element '%s'\n",
                            AttributeTypeName(type), name.c_str(), element->GetName());
                    m_bFailed = true;
                    return false;
                }
            }
        }
        if (!ReadAttributeValue(element, target, DmAttributeType_t(type))) return false;
    }
    return true;
}

// Reads the table, then all headers, then all attribute blocks, and only then finishes the
// elements. Versions 0 and 1 have no table.
bool CBinaryReader::Read(CDmElement** root) {
    if (m_nVersion >= 2 && !ReadStringTable()) return false;
    int count = 0;
    if (!ReadInt(count)) return false;
    // A body without elements is a success, and the root stays null.
    if (count == 0) return true;
    // A header is at least its two names and the 16 id bytes.
    const int minimum = m_nVersion >= 5 ? 24 : m_nVersion >= 4 ? 20 : m_nVersion >= 2 ? 19 : 18;
    // The minimum for version 5 is 4 + 4 + 16 = 24, for version 4 it is 2 + 2 + 16 = 20. Versions
    // 2 and 3 have the element name in place, so 2 + 1 + 16 = 19, and older ones 1 + 1 + 16 = 18.
    if (count < 0 || !Need(static_cast<long long>(minimum) * count)) return Fail("bad element count");

    // Forced copies get a new id in any case, so the map of known ids is not needed.
    if (m_Mode != CR_FORCE_COPY) {
        // The ids known before the read; ids of this body are not in it.
        for (DmElementHandle_t h = g_pDataModel->FirstAllocatedElement(); h != DMELEMENT_HANDLE_INVALID;
             h = g_pDataModel->NextAllocatedElement(h))
            m_IdMap.emplace(g_pDataModel->GetElementId(h), h);
    }
    m_Elements.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        if (!ReadElementHeader()) return false;
    *root = g_pDataModel->GetElement(m_Elements[0]);

    for (size_t i = 0; i < m_Elements.size(); ++i)
        if (!ReadAttributeBlock(g_pDataModel->GetElement(m_Elements[i]))) return false;

    // A separate loop, so that an element is finished only when those it refers to in this body
    // have their attributes too. Elements of other files, kept in place of new ones, are left
    // alone.
    for (size_t i = 0; i < m_Elements.size(); ++i) {
        CDmElement* e = g_pDataModel->GetElement(m_Elements[i]);
        if (e && e->GetFileId() == m_FileId) FinishDmxElementRead(e);
    }
    FinishDmxRead();
    return m_Buf.IsValid() || Fail("the file ends early");
}

// Adapts the writer and reader to the registry's interface. It has no state of its own, so one
// instance serves all loads and saves.
class CDmSerializerBinary final : public IDmSerializer {
public:
    const char* EncodingName() const override { return "binary"; }
    const char* Description() const override { return "Binary"; }
    bool IsBinary() const override { return true; }
    bool IsVersioned() const override { return true; }
    int CurrentVersion() const override { return kCurrentBinaryVersion; }
    bool Serialize(CUtlBuffer& buf, CDmElement* root) override {
        // Without a root no body is written, not even an empty table, and the call succeeds.
        if (!root) return true;
        CBinaryWriter(buf).Write(root);
        return true;
    }
    bool Unserialize(CUtlBuffer& buf, const char* encodingName, int encodingVersion, const char* formatName,
                     int formatVersion, DmFileId_t fileId, DmConflictResolution_t mode, CDmElement** root) override {
        if (!root) return false;
        *root = nullptr;
        if (!encodingName || strcasecmp(encodingName, "binary") != 0) return false;
        if (encodingVersion < 0 || encodingVersion > kCurrentBinaryVersion) return false;
        CBinaryReader reader(buf, encodingVersion, fileId, mode);
        if (!reader.Read(root)) {
            *root = nullptr;
            return false;
        }
        // Runs with the elements already finished. The updater gets the root pointer itself and
        // may replace the root.
        return g_pDmSerializers->UpdateUnserializedElements(formatName, formatVersion, fileId, mode, root);
    }
    const char* ImportedFormatName() const override { return nullptr; }
    int ImportedFormatVersion() const override { return 1; }
};

}  // namespace

IDmSerializer* GetBinarySerializer() {
    // The registry keeps the bare pointer, so the object has to live as long as the process.
    static CDmSerializerBinary s_Serializer;
    return &s_Serializer;
}
