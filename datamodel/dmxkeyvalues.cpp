// The keyvalues DMX encoding: a plain key-value text read as a tree of
// elements (keys with sub-keys) holding attributes (keys with values), and
// such a tree written back.
#include <cctype>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "datamodel/datamodel.h"
#include "datamodel/dmarray.h"
#include "datamodel/dmserializers.h"
#include "datamodel/dmxkeyvalues.h"
#include "foundation/keyvalues.h"
#include "foundation/utlbuffer.h"
#include "platform/base/logging.h"

namespace {

// Asked by ReadElement for the type of each element, with the key's name and its depth, where
// top-level keys are at depth 0. While it is null, elements are created as DmElement.
DmxKeyValuesElementTypeFn s_ElementTypeFn = nullptr;

// The attribute type of a text value: up to four numbers make a vector, one
// whole integer an int, one whole number a float; anything that does not
// parse as a whole is a string.
DmAttributeType_t InferTextType(const char* text) {
    // Splitting on whitespace means "1 2 3" gives three parts and AT_VECTOR3, while leading,
    // trailing or repeated spaces change nothing.
    std::istringstream words(text ? text : "");
    std::vector<std::string> parts;
    for (std::string w; words >> w;) parts.push_back(w);
    // Empty or blank text stays a string, and so do five or more words, even if all of them are
    // numbers.
    if (parts.empty() || parts.size() > 4) return AT_STRING;
    // One word that is not a number decides for the whole text: "1 2 x" is a string, not a
    // two-part vector.
    for (const std::string& p : parts)
        if (!KeyValues::IsWholeFloat(p.c_str())) return AT_STRING;
    switch (parts.size()) {
        case 4: return AT_VECTOR4;
        case 3: return AT_VECTOR3;
        case 2: return AT_VECTOR2;
        default: break;
    }
    // Only a single part gets here. "5" becomes an int, while "5.0" contains a dot and becomes a
    // float.
    if (KeyValues::IsWholeInt(parts[0].c_str()) && std::strchr(parts[0].c_str(), '.') == nullptr) return AT_INT;
    return AT_FLOAT;
}

// Only string keys have their text examined; the other types map directly. AT_UNKNOWN tells
// ReadAttribute to skip the key.
DmAttributeType_t AttributeTypeOfKey(const KeyValues* key) {
    switch (key->GetDataType()) {
        case KeyValues::TYPE_STRING: return InferTextType(key->GetString());
        case KeyValues::TYPE_INT: return AT_INT;
        case KeyValues::TYPE_FLOAT: return AT_FLOAT;
        case KeyValues::TYPE_COLOR: return AT_COLOR;
        // Pointers mean nothing outside the process that made them.
        default: return AT_UNKNOWN;
    }
}

// Builds the elements for one key tree. Each element made through Create is recorded in m_Created,
// so that Read can finish them together once the tree is complete.
class CKeyValuesReader {
public:
    explicit CKeyValuesReader(DmFileId_t fileId) : m_FileId(fileId) {}

    CDmElement* Read(KeyValues* keys) {
        // This root has no counterpart in the text. It holds the top-level keys, which are
        // siblings and so have no common parent of their own.
        CDmElement* root = Create("DmElement", "root");
        if (!root) return nullptr;
        for (KeyValues* key = keys; key; key = key->GetNextKey()) {
            CDmElement* child = ReadElement(key, 0);
            if (child) AppendSubkey(root, child);
        }
        // Runs after the whole tree is linked, so each element is finished with its attributes and
        // children in place. Elements are looked up by handle again, and one that no longer
        // resolves is passed over.
        for (DmElementHandle_t h : m_Created)
            if (CDmElement* e = g_pDataModel->GetElement(h)) FinishDmxElementRead(e);
        FinishDmxRead();
        return root;
    }

private:
    CDmElement* Create(const char* typeName, const char* name) {
        const DmElementHandle_t h = g_pDataModel->CreateElement(typeName, name, m_FileId);
        CDmElement* e = g_pDataModel->GetElement(h);
        if (!e) return nullptr;
        // Notifications are turned off before any attribute is added, so the element does not
        // react to a half-read state.
        e->SetAcceptNotifications(false);
        m_Created.push_back(h);
        return e;
    }

    static void AppendSubkey(CDmElement* parent, CDmElement* child) {
        // Runs once per child, so it counts on AddAttribute returning the existing array from the
        // second child on. Children keep the order of their keys.
        CDmAttribute* subkeys = parent->AddAttribute("subkeys", AT_ELEMENT_ARRAY);
        if (subkeys) CDmArrayAttributeOp<DmElementHandle_t>(subkeys).AddToTail(child->GetHandle());
    }

    // The key tree is bounded by the key-value reader's nesting limit.
    CDmElement* ReadElement(KeyValues* key, int depth) {
        // A null or empty answer from the callback falls back to DmElement, so a callback need
        // only name the types it cares about.
        const char* typeName = s_ElementTypeFn ? s_ElementTypeFn(key->GetName(), depth) : nullptr;
        if (!typeName || !*typeName) typeName = "DmElement";
        // An unknown type is refused only when untyped elements are not allowed. The null return
        // drops this key with everything below it, and the caller goes on with the next sibling.
        if (!g_pDataModel->IsCreatingUntypedElements() && !g_pDataModel->FindElementFactory(typeName)) {
            Warning("KeyValues: Element uses unknown element type %s\n", typeName);
            return nullptr;
        }
        CDmElement* element = Create(typeName, key->GetName());
        if (!element) {
            Warning("KeyValues: Element uses unknown element type %s\n", typeName);
            return nullptr;
        }
        for (KeyValues* sub = key->GetFirstSubKey(); sub; sub = sub->GetNextKey()) {
            // Having sub-keys is what separates an element from an attribute; a key without them
            // is read as a value of this element.
            if (sub->GetFirstSubKey()) {
                if (CDmElement* child = ReadElement(sub, depth + 1)) AppendSubkey(element, child);
                continue;
            }
            ReadAttribute(element, sub);
        }
        return element;
    }

    static void ReadAttribute(CDmElement* element, KeyValues* key) {
        const DmAttributeType_t type = AttributeTypeOfKey(key);
        if (type == AT_UNKNOWN) return;
        std::string name = key->GetName();
        // Attribute names are stored in lower case, so "Color" is written back as "color". The
        // cast matters because tolower is undefined for negative char values.
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        // "name" is taken by the element's own name, which comes from the block's key. A key
        // "Name" is therefore stored as "_name", and WriteAttribute turns it back into "name".
        if (name == "name") name = "_name";
        CDmAttribute* attribute = element->AddAttribute(name.c_str(), type);
        if (!attribute) {
            Warning("Dm Unserialize: Attempted to read an attribute (\"%s\") of an inappropriate type!\n",
                    name.c_str());
            return;
        }
        // String values are stored as they stand; the other types are parsed from the key's text
        // form, including keys that already hold an int, float or color.
        if (type == AT_STRING)
            attribute->SetValueString(key->GetString());
        else
            attribute->SetValueFromString(key->GetString());
    }

    DmFileId_t m_FileId;
    std::vector<DmElementHandle_t> m_Created;
};

// Quoted text as the key-value reader reads it back. Only the opening
// quote goes through the buffer's indentation: a line break inside the
// value is part of it and must not gain the tabs of the block.
void PutKeyValuesQuoted(CUtlBuffer& buf, const char* text) {
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '"' || *p == '\\') out += '\\';
        out += *p;
    }
    // The closing quote joins the raw bytes, so it too gets no indentation when the value ends in
    // a line break.
    out += '"';
    buf.PutString("\"");
    buf.Put(out.data(), int(out.size()));
}

class CKeyValuesWriter {
public:
    explicit CKeyValuesWriter(CUtlBuffer& buf) : m_Buf(buf) {}

    // Writes the children of parent, not parent itself. It calls WriteElement, which comes back
    // here through the "subkeys" attribute with depth raised by one. Without that attribute
    // nothing is written.
    void WriteSubkeys(const CDmElement* parent, int depth) {
        const CDmAttribute* subkeys = parent->FindTypedAttribute("subkeys", AT_ELEMENT_ARRAY);
        if (!subkeys) return;
        const CUtlVector<DmElementHandle_t>& handles = subkeys->GetValue<CUtlVector<DmElementHandle_t>>();
        for (int i = 0; i < handles.Count(); ++i) {
            const CDmElement* e = g_pDataModel->GetElement(handles[i]);
            // A cycle through "subkeys" has no key-value form.
            if (!e || depth > KEYVALUES_MAX_NESTING) continue;
            WriteElement(e, depth);
        }
    }

private:
    void WriteElement(const CDmElement* e, int depth) {
        PutKeyValuesQuoted(m_Buf, e->GetName());
        m_Buf.PutString("\n{\n");
        m_Buf.PushTab();
        // Gathered first because the list is walked forward only, while the output takes it last
        // to first. "name" is left out since it already stands as the block's key.
        std::vector<const CDmAttribute*> attributes;
        for (const CDmAttribute* a = e->FirstAttribute(); a; a = a->NextAttribute())
            if (!a->IsFlagSet(FATTRIB_DONTSAVE) && std::strcmp(a->GetName(), "name") != 0) attributes.push_back(a);
        for (auto it = attributes.rbegin(); it != attributes.rend(); ++it) WriteAttribute(*it, depth);
        m_Buf.PopTab();
        m_Buf.PutString("}\n");
    }

    void WriteAttribute(const CDmAttribute* a, int depth) {
        const DmAttributeType_t type = a->GetType();
        // Only the array named "subkeys" becomes nested blocks; other element arrays end in the
        // warning below.
        if (type == AT_ELEMENT_ARRAY && std::strcmp(a->GetName(), "subkeys") == 0) {
            // The nested blocks stand for themselves: a key-value block has
            // no name line for its children.
            WriteSubkeys(a->GetOwner(), depth + 1);
            return;
        }
        const char* name = std::strcmp(a->GetName(), "_name") == 0 ? "name" : a->GetName();
        // Escaped like element names: a quote or backslash in a key read
        // from text must not end the name early when the text is read back.
        PutKeyValuesQuoted(m_Buf, name);
        m_Buf.PutChar(' ');
        switch (type) {
            case AT_INT:
            case AT_FLOAT:
            case AT_BOOL:
                // Numbers and bools are written without quotes.
                a->Serialize(m_Buf);
                break;
            case AT_UNKNOWN:
            case AT_ELEMENT:
            case AT_ELEMENT_ARRAY:
            case AT_STRING_ARRAY:
            case AT_BINARY_ARRAY:
                Warning("KeyValues: Can't serialize attribute of type %s into KeyValues files!\n",
                        a->GetTypeString());
                // The name is already in the buffer, so an empty value must follow; otherwise the
                // next name would be read as this one's value.
                m_Buf.PutString("\"\"");
                break;
            case AT_STRING:
                PutKeyValuesQuoted(m_Buf, a->GetValueString());
                break;
            default: {
                // Serialized into a scratch buffer first, so that the text can be escaped and
                // quoted before it reaches m_Buf. The length comes from TellPut, so no terminator
                // is needed.
                CUtlBuffer text(0, 0, CUtlBuffer::TEXT_BUFFER);
                a->Serialize(text);
                std::string value(static_cast<const char*>(text.Base()), size_t(text.TellPut()));
                PutKeyValuesQuoted(m_Buf, value.c_str());
                break;
            }
        }
        m_Buf.PutString("\n");
    }

    CUtlBuffer& m_Buf;
};

class CDmSerializerKeyValues final : public IDmSerializer {
public:
    const char* EncodingName() const override { return "keyvalues"; }
    const char* Description() const override { return "KeyValues"; }
    bool IsBinary() const override { return false; }
    bool IsVersioned() const override { return false; }
    int CurrentVersion() const override { return 0; }
    bool Serialize(CUtlBuffer& buf, CDmElement* root) override {
        // A null root counts as success and writes nothing.
        if (!root) return true;
        const int tab = buf.GetTabLevel();
        // Starts with the children of root, matching Read, which makes up a root for the top-level
        // keys. The root's own name and other attributes are not written.
        CKeyValuesWriter(buf).WriteSubkeys(root, 0);
        buf.SetTabLevel(tab);
        return true;
    }
    bool Unserialize(CUtlBuffer& buf, const char* encodingName, int encodingVersion, const char* formatName,
                     int formatVersion, DmFileId_t fileId, DmConflictResolution_t mode, CDmElement** root) override {
        // The caller must supply a place for the result. It is cleared at once, so a failed parse
        // leaves it null.
        if (!root) return false;
        *root = nullptr;
        KeyValues* keys = new KeyValues("keyvalues file");
        const bool parsed = keys->LoadFromBuffer("keyvalues file", buf);
        if (!parsed) {
            keys->Destroy();
            return false;
        }
        *root = CKeyValuesReader(fileId).Read(keys);
        // The key tree is needed only until Read returns, and both paths release it through
        // Destroy.
        keys->Destroy();
        if (!*root) return false;
        // Uses the fixed format name and version below instead of the ones passed in, since this
        // encoding is read as "dmx" version 1. The mode for conflicting elements is applied here,
        // after reading.
        return g_pDmSerializers->UpdateUnserializedElements(ImportedFormatName(), ImportedFormatVersion(), fileId,
                                                            mode, root);
    }
    const char* ImportedFormatName() const override { return "dmx"; }
    int ImportedFormatVersion() const override { return 1; }
};

}  // namespace

// The setting is shared by all reads and applies from the next element read; null brings back
// DmElement for every key.
void SetDmxKeyValuesElementTypeFn(DmxKeyValuesElementTypeFn fn) { s_ElementTypeFn = fn; }

// Returns the same instance on each call, created on the first one. It is static, so callers must
// not delete it.
IDmSerializer* GetKeyValuesSerializer() {
    static CDmSerializerKeyValues s_Serializer;
    return &s_Serializer;
}
