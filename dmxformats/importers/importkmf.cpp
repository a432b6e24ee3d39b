// Map text ("kmf"): the top-level blocks of a map editor's file. Entities
// become "DmeKMFEntity" elements with typed attributes and an editor
// element; every other block becomes a plain element of text values with
// its sub-blocks under "subkeys". The reader records the highest "id".
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "datamodel/datamodel.h"
#include "datamodel/dmarray.h"
#include "dmxformats/importers/importkeyvaluebase.h"
#include "dmxformats/importers/textimporters.h"
#include "foundation/keyvalues.h"
#include "foundation/strtools.h"
#include "foundation/utlbuffer.h"
#include "platform/base/logging.h"

namespace {

// Converts between map text and a root element with two arrays, "entities" and "other". Reading
// walks the top-level keys, gives entities typed attributes and copies other blocks recursively as
// text; writing emits the leading blocks, then the entities, then the trailing blocks. Both
// directions share some conventions that must change together: an entity's id is its element name,
// a block's "name" key is stored as "__name", and "editorType" is a mark that is not written. The
// highest id is gathered in a member during the read and stored on the root at the end. The limit
// below applies to entity key names.
constexpr size_t kMaxKeyName = 511;

// These two lists both select and place top-level blocks: the first group goes before the
// entities, the second after them. Within a group, blocks keep the order of the "other" array, not
// the order of the list.
const char* const kLeadingBlocks[] = {"versioninfo", "visgroups", "viewsettings", "world"};
const char* const kTrailingBlocks[] = {"cameras", "cordon", "hidden"};

std::string Lower(const char* text, size_t limit = std::string::npos) {
    std::string out(text ? text : "");
    if (out.size() > limit) out.resize(limit);
    // The cast matters because tolower is undefined for negative values, which bytes above 127
    // have where char is signed.
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool IsBlock(const KeyValues* key) { return key->GetDataType() == KeyValues::TYPE_NONE; }
bool Same(const char* a, const char* b) { return K_StrCompareNoCase(a, b) == 0; }

void Append(CDmAttribute* array, CDmElement* element) {
    CDmArrayAttributeOp<DmElementHandle_t>(array).AddToTail(element->GetHandle());
}

// A block name is written bare, as map files have it; one that would not
// read back as one bare token is quoted.
bool ReadsBackBare(const std::string& name) {
    // The reader would take a leading '#' as the start of a directive and "//" as a comment, and
    // an empty name would leave no token at all.
    if (name.empty() || name[0] == '#' || name.compare(0, 2, "//") == 0) return false;
    for (char c : name)
        if (std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == '{' || c == '}' || c == '\\') return false;
    return true;
}

void PutBlockName(CUtlBuffer& buf, const std::string& name) {
    if (ReadsBackBare(name)) {
        buf.PutString(name.c_str());
    } else {
        PutKeyValueQuoted(buf, name.c_str());
    }
    buf.Put("\n", 1);
}

class CImportKMF final : public CImportKeyValueBase {
public:
    const char* EncodingName() const override { return "kmf"; }
    const char* Description() const override { return "Ostra Map File"; }
    const char* ImportedFormatName() const override { return "kmf"; }

    CDmElement* UnserializeFromKeyValues(KeyValues* keys) override {
        // One importer object serves every read, so the maximum of the previous file has to be
        // cleared first.
        m_nMaxId = 0;
        CDmElement* root = CreateImportElement("DmElement", "KMF");
        if (!root) return nullptr;
        root->SetValueString("editorType", "KMF");
        CDmAttribute* entities = root->AddAttribute("entities", AT_ELEMENT_ARRAY);
        CDmAttribute* other = root->AddAttribute("other", AT_ELEMENT_ARRAY);
        if (!entities || !other) return nullptr;

        // Starts at the given key itself and follows its siblings, because the top-level blocks of
        // a map file are a chain and not children of one root key.
        for (KeyValues* key = keys; key; key = key->GetNextKey()) {
            bool ok;
            if (Same(key->GetName(), "entity")) {
                ok = ImportEntity(entities, key);
            } else {
                CDmElement* block = CreateImportElement("DmElement", key->GetName());
                if (block) Append(other, block);
                // A failed creation is not checked separately: ImportBlock answers false for a
                // null element, and the read stops below.
                ok = ImportBlock(block, key);
            }
            if (!ok) {
                Warning("Error importing KMF element %s\n", key->GetName());
                return nullptr;
            }
        }
        ResolveElementTree(root);
        // Set last, when nested blocks and editor blocks have reported their ids too. Ids 4, 17
        // and 9 give 17; a file without ids gives 0.
        root->SetValueInt("maxBrovekId", m_nMaxId);
        return root;
    }

    bool Serialize(CUtlBuffer& buf, CDmElement* root) override {
        if (!root) return false;
        const CDmAttribute* other = root->FindTypedAttribute("other", AT_ELEMENT_ARRAY);
        const CDmAttribute* entities = root->FindTypedAttribute("entities", AT_ELEMENT_ARRAY);
        if (other && !WriteBlocks(buf, other, kLeadingBlocks, std::size(kLeadingBlocks), 0)) return false;
        if (entities && !WriteEntities(buf, entities)) return false;
        if (other && !WriteBlocks(buf, other, kTrailingBlocks, std::size(kTrailingBlocks), 0)) return false;
        return true;
    }

private:
    // Text that is not a number counts as 0 and so leaves the maximum as it is, as do negative
    // ids.
    void NoteId(const char* text) { m_nMaxId = std::max(m_nMaxId, int(ImportAtoL(text))); }

    bool ImportEntity(CDmAttribute* entities, KeyValues* key) {
        const KeyValues* idKey = key->FindKey("id");
        // The id is kept as the element's name and not as an attribute; WriteEntities prints the
        // name back as "id". An entity without one is named "-1".
        CDmElement* entity = CreateImportElement("DmeKMFEntity", idKey ? idKey->GetString() : "-1");
        if (!entity) return false;
        Append(entities, entity);
        entity->SetValueString("editorType", "kmfEntity");
        // A class name is required: without it the entity fails, and with it the whole read.
        if (!key->FindKey("classname")) return false;

        for (KeyValues* value = key->GetFirstSubKey(); value; value = value->GetNextKey()) {
            if (IsBlock(value)) continue;
            // Attribute names are lower case whatever the file has. The setters below look the key
            // up again by this name, so they rely on FindKey ignoring case.
            const std::string name = Lower(value->GetName(), kMaxKeyName);
            if (name == "id") {
                NoteId(value->GetString());
                continue;
            }
            // The type is the one the key-value reader gave the value. Only text goes on to be
            // tested for vectors; types not listed add no attribute.
            switch (value->GetDataType()) {
                case KeyValues::TYPE_FLOAT:
                    if (!SetFloatFromKey(entity, key, name.c_str())) return false;
                    break;
                case KeyValues::TYPE_INT:
                    if (!SetIntFromKey(entity, key, name.c_str())) return false;
                    break;
                case KeyValues::TYPE_STRING:
                    if (!SetEntityText(entity, key, value, name.c_str())) return false;
                    break;
                default:
                    break;
            }
        }

        // A valued "editor" key keeps its string attribute: the entity then
        // has no editor element, and its editor blocks are left out.
        CDmAttribute* editor = entity->AddAttribute("editor", AT_ELEMENT);
        // Holds the entity's blocks other than "editor". A null answer matters only if such a
        // block turns up, so it is tested inside the loop.
        CDmAttribute* other = entity->AddAttribute("other", AT_ELEMENT_ARRAY);
        for (KeyValues* block = key->GetFirstSubKey(); block; block = block->GetNextKey()) {
            if (!IsBlock(block)) continue;
            if (Same(block->GetName(), "editor")) {
                if (editor && !ImportEditor(editor, block)) return false;
                continue;
            }
            if (!other) return false;
            CDmElement* child = CreateImportElement("DmElement", block->GetName());
            if (child) Append(other, child);
            if (!ImportBlock(child, block)) return false;
        }
        return true;
    }

    bool SetEntityText(CDmElement* entity, KeyValues* key, KeyValues* value, const char* name) {
        const char* text = value->GetString();
        // Empty text counts as a failure here, and the caller passes it on, which ends the read.
        if (!*text) return false;
        float v[4];
        CUtlBuffer four(text, int(std::strlen(text)), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
        // Four numbers are tried before three, because text with four would also satisfy the
        // shorter pattern. "255 255 255 200" becomes a Vector4D, "0 90 0" goes on to the
        // three-number case, and "12 abc" ends up as a string.
        if (four.Scanf("%f %f %f %f", &v[0], &v[1], &v[2], &v[3]) == 4)
            return SetValueVector4DFlagged(entity, name, Vector4D(v[0], v[1], v[2], v[3]));
        // A new buffer is needed because the failed attempt has already moved the read position of
        // the first one.
        CUtlBuffer three(text, int(std::strlen(text)), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
        if (three.Scanf("%f %f %f", &v[0], &v[1], &v[2]) == 3) {
            CDmAttribute* a = entity->SetValueVector(name, Vector(v[0], v[1], v[2]));
            // An attribute that already exists with an angle type can refuse a vector, so the same
            // three numbers are offered again as a QAngle.
            if (!a) a = entity->SetValueQAngle(name, QAngle(v[0], v[1], v[2]));
            if (!a) return false;
            a->AddFlag(FATTRIB_USERDEFINED);
            return true;
        }
        return SetStringFromKey(entity, key, name);
    }

    bool ImportEditor(CDmAttribute* editorAttribute, KeyValues* key) {
        // A second "editor" block in the same entity finds the element made by the first and adds
        // to it.
        CDmElement* editor = editorAttribute->GetValueElement();
        if (!editor) {
            editor = CreateImportElement("DmElement", "editor");
            if (!editor) return false;
            editorAttribute->SetValueElement(editor);
        }
        int r, g, b;
        const char* colorText = key->GetString("color", "");
        CUtlBuffer color(colorText, int(std::strlen(colorText)), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
        // A missing or incomplete color is passed over; only a complete one that the element
        // refuses is an error. "255 128 0" is stored with alpha 255, as the text has no fourth
        // number.
        if (color.Scanf("%d %d %d", &r, &g, &b) == 3 && !editor->SetValueColor("color", Color(r, g, b, 255)))
            return false;
        if (const KeyValues* id = key->FindKey("id")) {
            // Editor ids count towards the same maximum as entity and block ids.
            NoteId(id->GetString());
            editor->SetValueInt("id", id->GetInt());
        }
        if (const KeyValues* comments = key->FindKey("comments"))
            editor->SetValueString("comments", comments->GetString());
        if (const KeyValues* shown = key->FindKey("visgroupshown"))
            editor->SetValueBool("visgroupshown", shown->GetInt() != 0);
        if (const KeyValues* shown = key->FindKey("visgroupautoshown"))
            editor->SetValueBool("visgroupautoshown", shown->GetInt() != 0);
        for (KeyValues* value = key->GetFirstSubKey(); value; value = value->GetNextKey()) {
            if (IsBlock(value)) continue;
            const char* name = value->GetName();
            // These keys were stored above with their own types. Passing them on as strings would
            // set the same attributes a second time, so only the remaining keys are copied as
            // text.
            if (Same(name, "color") || Same(name, "id") || Same(name, "comments") || Same(name, "visgroupshown") ||
                Same(name, "visgroupautoshown"))
                continue;
            editor->SetValueString(name, value->GetString());
        }
        return true;
    }

    // Depth is bounded by the key-value reader's nesting limit.
    bool ImportBlock(CDmElement* element, KeyValues* key) {
        // Callers pass the result of a creation straight in, so this test is what turns a failed
        // creation into a failed read.
        if (!element) return false;
        for (KeyValues* value = key->GetFirstSubKey(); value; value = value->GetNextKey()) {
            if (IsBlock(value)) continue;
            if (Same(value->GetName(), "id")) NoteId(value->GetString());
            // The attribute "name" belongs to the element itself and already holds the block's
            // name, so a key called "name" is stored as "__name". WriteAttribute turns it back.
            element->SetValueString(Same(value->GetName(), "name") ? "__name" : value->GetName(), value->GetString());
        }
        CDmAttribute* subkeys = element->AddAttribute("subkeys", AT_ELEMENT_ARRAY);
        for (KeyValues* block = key->GetFirstSubKey(); block; block = block->GetNextKey()) {
            if (!IsBlock(block)) continue;
            if (!subkeys) return false;
            CDmElement* child = CreateImportElement("DmElement", block->GetName());
            if (child) Append(subkeys, child);
            // The child is already in the array when its content is read, so its place among its
            // siblings follows the file.
            if (!ImportBlock(child, block)) return false;
        }
        return true;
    }

    // Entries that do not resolve to elements are left out. Trees built in
    // code may nest (or loop) without end: nothing deeper than the reader
    // could read back is written.
    bool WriteBlocks(CUtlBuffer& buf, const CDmAttribute* array, const char* const* filter, size_t filterCount,
                     int depth) {
        // Top-level blocks are at depth 0 and each "subkeys" level adds one. A tree that loops
        // back on itself therefore ends in a failed write instead of endless recursion.
        if (depth > KEYVALUES_MAX_NESTING) return false;
        for (DmElementHandle_t h : array->GetValue<CUtlVector<DmElementHandle_t>>()) {
            const CDmElement* block = g_pDataModel->GetElement(h);
            if (!block) continue;
            const char* name = block->GetName();
            // The filter applies to top-level blocks only; nested ones are written with a null
            // filter, which lets each name through.
            if (filter && std::none_of(filter, filter + filterCount, [&](const char* f) { return Same(f, name); }))
                continue;
            PutBlockName(buf, Lower(name));
            buf.PutString("{\n");
            buf.PushTab();
            // Two passes over the same attributes: this one prints the plain values, the next one
            // the nested blocks. Values thus come before sub-blocks whatever the attribute order
            // is.
            for (const CDmAttribute* a = block->FirstAttribute(); a; a = a->NextAttribute())
                if (!WriteAttribute(buf, a, false, depth)) return false;
            for (const CDmAttribute* a = block->FirstAttribute(); a; a = a->NextAttribute())
                if (!WriteAttribute(buf, a, true, depth)) return false;
            buf.PopTab();
            buf.PutString("}\n");
        }
        return true;
    }

    bool WriteAttribute(CUtlBuffer& buf, const CDmAttribute* a, bool blocksPass, int depth) {
        // This test looks at the stored name, before "__name" is translated below; in the other
        // order a block's real "name" key would be dropped along with the element's own.
        if (std::strcmp(a->GetName(), "name") == 0 || a->IsFlagSet(FATTRIB_DONTSAVE)) return true;
        const char* name = std::strcmp(a->GetName(), "__name") == 0 ? "name" : a->GetName();
        if (Same(name, "editorType")) return true;
        if (a->IsArray()) {
            // The array's own name is not printed: its blocks appear directly inside the parent,
            // which is where the reader found them. Arrays of other types are passed over.
            if (blocksPass && a->GetType() == AT_ELEMENT_ARRAY) return WriteBlocks(buf, a, nullptr, 0, depth + 1);
            return true;
        }
        if (blocksPass) return true;
        if (a->GetType() == AT_STRING) {
            PutKeyValuePair(buf, name, a->GetValueString());
            return true;
        }
        // Values that are not strings are turned into text by the attribute itself and then quoted
        // like any other, so the escaping is the same for both.
        CUtlBuffer text(0, 0, CUtlBuffer::TEXT_BUFFER);
        a->Serialize(text);
        const std::string value(static_cast<const char*>(text.Base()), size_t(text.TellPut()));
        PutKeyValuePair(buf, name, value.c_str());
        return true;
    }

    bool WriteEntities(CUtlBuffer& buf, const CDmAttribute* entities) {
        for (DmElementHandle_t h : entities->GetValue<CUtlVector<DmElementHandle_t>>()) {
            const CDmElement* entity = g_pDataModel->GetElement(h);
            if (!entity) continue;
            buf.PutString("entity\n{\n");
            buf.PushTab();
            PutKeyValuePair(buf, "id", entity->GetName());
            // The "editor" attribute is kept out of both passes, because its block has its own
            // layout and is written last by WriteEditor.
            for (const CDmAttribute* a = entity->FirstAttribute(); a; a = a->NextAttribute())
                if (!Same(a->GetName(), "editor") && !WriteAttribute(buf, a, false, 0)) return false;
            for (const CDmAttribute* a = entity->FirstAttribute(); a; a = a->NextAttribute())
                if (!Same(a->GetName(), "editor") && !WriteAttribute(buf, a, true, 0)) return false;
            if (const CDmAttribute* editor = entity->FindTypedAttribute("editor", AT_ELEMENT))
                WriteEditor(buf, editor->GetValueElement());
            buf.PopTab();
            buf.PutString("}\n");
        }
        return true;
    }

    void WriteEditor(CUtlBuffer& buf, const CDmElement* editor) {
        if (!editor) return;
        buf.PutString("editor\n{\n");
        buf.PushTab();
        if (const CDmAttribute* color = editor->FindAttribute("color")) {
            // An attribute of another type is printed as "0 0 0". Alpha is not written; the reader
            // sets it to 255 again.
            const Color c = color->GetType() == AT_COLOR ? color->GetValue<Color>() : Color(0, 0, 0, 0);
            buf.PrintFormatted("\"color\" \"%d %d %d\"\n", c.r, c.g, c.b);
        }
        PrintIdAttribute(editor, buf);
        PrintStringAttribute(editor, buf, "comments", false, false);
        PrintBoolAttribute(editor, buf, "visgroupshown");
        PrintBoolAttribute(editor, buf, "visgroupautoshown");
        for (const CDmAttribute* a = editor->FirstAttribute(); a; a = a->NextAttribute()) {
            const char* name = a->GetName();
            if (std::strcmp(name, "name") == 0 || a->IsFlagSet(FATTRIB_DONTSAVE) || Same(name, "color") ||
                Same(name, "id") || Same(name, "comments") || Same(name, "visgroupshown") ||
                Same(name, "visgroupautoshown"))
                continue;
            // Prints string attributes only, so an extra editor attribute of another type leaves
            // no line. The names skipped above already have theirs.
            PrintStringAttribute(editor, buf, name, false, false);
        }
        buf.PopTab();
        buf.PutString("}\n");
    }

    // Highest id seen so far in the current read. It starts at 0 for each read and is only raised
    // by NoteId.
    int m_nMaxId = 0;
};

}  // namespace

IDmSerializer* GetKMFImporter() {
    // The single object carries the state of a read, namely the file, its name and the highest id,
    // so two reads through it must not overlap.
    static CImportKMF s_Importer;
    return &s_Importer;
}
