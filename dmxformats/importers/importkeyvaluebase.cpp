// The key-value text importer base: parse, convert, print and key helpers.
#include "dmxformats/importers/importkeyvaluebase.h"

#include <locale.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "datamodel/datamodel.h"
#include "foundation/keyvalues.h"
#include "foundation/utlbuffer.h"
#include "platform/base/logging.h"

namespace {

// Implements the read sequence shared by the key-value text importers, with the number, escaping
// and printing helpers they use. A read records the target file, parses the buffer into a
// temporary key tree and hands that to the derived class, whose elements are then created in the
// recorded file. Printing goes the other way, from typed attributes to quoted lines, with names
// and text escaped so the reader can take them back. Number parsing uses the "C" locale object
// made here once and kept for the life of the process.
locale_t CLocale() {
    static locale_t s_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return s_locale;
}

CDmAttribute* FindTyped(const CDmElement* element, const char* name, DmAttributeType_t type) {
    return element ? element->FindTypedAttribute(name, type) : nullptr;
}

}  // namespace

double ImportStrToD(const char* text, char** end) {
    if (!text) {
        // Null text reports a null end pointer, so a caller that compares the end with its start
        // sees that nothing was consumed.
        if (end) *end = nullptr;
        return 0.0;
    }
    // Under a process locale with a decimal comma, plain strtod would stop at the point and read
    // "0.5" as 0.
    return strtod_l(text, end, CLocale());
}

std::string ImportFormat(const char* format, ...) {
    CUtlBuffer text(0, 0, CUtlBuffer::TEXT_BUFFER);
    va_list args;
    va_start(args, format);
    text.VaPrintf(format, args);
    va_end(args);
    return std::string(static_cast<const char*>(text.Base()), size_t(text.TellPut()));
}

// The base is fixed at ten, so "010" gives 10 and not 8; text without leading digits gives 0.
long ImportAtoL(const char* text) { return text ? std::strtol(text, nullptr, 10) : 0; }

std::string EscapeKeyValueText(const char* text) {
    std::string out;
    if (!text) return out;
    for (const char* p = text; *p; ++p) {
        if (*p == '"') {
            out += "\\\"";
        } else if (*p == '\\') {
            // Reading p[1] stays within the string, because at the last character it is the
            // terminator. In a\b the backslash stays single, while in a\new it is doubled, or the
            // reader would see a line break. A final backslash is doubled because it would
            // otherwise escape the closing quote.
            const char next = p[1];
            out += (next == 'n' || next == 't' || next == '\\' || next == '"' || next == '\0') ? "\\\\" : "\\";
        } else {
            out += *p;
        }
    }
    return out;
}

void PutKeyValueQuoted(CUtlBuffer& buf, const char* text) {
    // The closing quote is joined to the text and sent through Put. Written with PutString after
    // text that ends in a line break, it could be indented, and the tabs would become part of the
    // value.
    const std::string escaped = EscapeKeyValueText(text) + "\"";
    buf.PutString("\"");
    buf.Put(escaped.data(), int(escaped.size()));
}

void PutKeyValuePair(CUtlBuffer& buf, const char* name, const char* value) {
    PutKeyValueQuoted(buf, name);
    buf.Put(" ", 1);
    PutKeyValueQuoted(buf, value);
    buf.Put("\n", 1);
}

// Reading ----------------------------------------------------------------------------------

void CImportKeyValueBase::BeginRead(DmFileId_t fileId) {
    // Has to run before any CreateImportElement of the read, since that places elements in this
    // file. The name is copied for use in messages.
    m_FileId = fileId;
    const char* name = g_pDataModel->GetFileName(fileId);
    m_FileName = name ? name : "";
}

CDmElement* CImportKeyValueBase::CreateImportElement(const char* typeName, const char* name) {
    // A failed creation shows up as a handle that leads to no element, so the check is made on the
    // looked-up pointer.
    CDmElement* element = g_pDataModel->GetElement(g_pDataModel->CreateElement(typeName, name, m_FileId));
    if (!element) Warning("%s: Element uses unknown element type %s\n", FileName(), typeName);
    return element;
}

bool CImportKeyValueBase::Unserialize(CUtlBuffer& buf, const char* encodingName, int encodingVersion,
                                      const char* formatName, int formatVersion, DmFileId_t fileId,
                                      DmConflictResolution_t idConflictResolution, CDmElement** root) {
    if (!root) return false;
    *root = nullptr;
    BeginRead(fileId);
    KeyValues* keys = new KeyValues("dmx file");
    const bool parsed = keys->LoadFromBuffer("dmx file", buf);
    if (parsed) *root = UnserializeFromKeyValues(keys);
    // The key tree ends here on both paths, so a conversion must not keep pointers to keys or to
    // their text.
    keys->Destroy();
    // A text that parsed but could not be converted is a failed read, so
    // that its file (and the partial tree in it) goes.
    return parsed && *root != nullptr;
}

// The element's setters convert among the numeric types, so an attribute
// of another numeric type takes the value; any other type refuses it.
bool CImportKeyValueBase::SetIntFromKey(CDmElement* element, KeyValues* key, const char* name) {
    const KeyValues* sub = key ? key->FindKey(name) : nullptr;
    if (!element || !sub) return false;
    CDmAttribute* attribute = element->SetValueInt(name, sub->GetInt());
    if (!attribute) return false;
    // The flag is added only once the setter has accepted the value, so a refused key leaves an
    // existing attribute unflagged.
    attribute->AddFlag(FATTRIB_USERDEFINED);
    return true;
}

bool CImportKeyValueBase::SetFloatFromKey(CDmElement* element, KeyValues* key, const char* name) {
    const KeyValues* sub = key ? key->FindKey(name) : nullptr;
    if (!element || !sub) return false;
    CDmAttribute* attribute = element->SetValueFloat(name, sub->GetFloat());
    if (!attribute) return false;
    attribute->AddFlag(FATTRIB_USERDEFINED);
    return true;
}

bool CImportKeyValueBase::SetStringFromKey(CDmElement* element, KeyValues* key, const char* name) {
    const KeyValues* sub = key ? key->FindKey(name) : nullptr;
    if (!element || !sub) return false;
    CDmAttribute* attribute = element->SetValueString(name, sub->GetString());
    if (!attribute) return false;
    attribute->AddFlag(FATTRIB_USERDEFINED);
    return true;
}

void CImportKeyValueBase::ResolveElementTree(CDmElement* element) {
    if (!element) return;
    // A worklist with a visited set: trees read from files may share
    // elements or hold cycles, and their depth is the file's to choose.
    std::set<DmElementHandle_t> visited;
    std::vector<CDmElement*> pending{element};
    while (!pending.empty()) {
        CDmElement* e = pending.back();
        pending.pop_back();
        // An element reachable by two paths may be pushed twice; the second pop finds it in the
        // set and drops it, which also ends cycles.
        if (!visited.insert(e->GetHandle()).second) continue;
        e->ResolveElement();
        // Gathered in list order first and then pushed backwards: children A and B go on as B, A,
        // so A and its subtree are handled before B.
        std::vector<CDmElement*> children;
        for (CDmAttribute* a = e->FirstAttribute(); a; a = a->NextAttribute()) {
            if (a->GetType() == AT_ELEMENT) {
                if (CDmElement* child = a->GetValueElement()) children.push_back(child);
            } else if (a->GetType() == AT_ELEMENT_ARRAY) {
                for (DmElementHandle_t h : a->GetValue<CUtlVector<DmElementHandle_t>>())
                    if (CDmElement* child = g_pDataModel->GetElement(h)) children.push_back(child);
            }
        }
        // Pushed in reverse so that elements resolve in attribute-list order.
        for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(*it);
    }
}

// Printing ---------------------------------------------------------------------------------

void CImportKeyValueBase::PrintBoolAttribute(const CDmElement* element, CUtlBuffer& buf, const char* name) {
    if (const CDmAttribute* a = FindTyped(element, name, AT_BOOL))
        buf.PrintFormatted("\"%s\" \"%d\"\n", EscapeKeyValueText(name).c_str(), a->GetValue<bool>() ? 1 : 0);
}

void CImportKeyValueBase::PrintIdAttribute(const CDmElement* element, CUtlBuffer& buf) {
    if (const CDmAttribute* a = FindTyped(element, "id", AT_INT))
        buf.PrintFormatted("\"%s\" \"%d\"\n", "id", a->GetValue<int>());
}

void CImportKeyValueBase::PrintFloatAttribute(const CDmElement* element, CUtlBuffer& buf, const char* name) {
    // Fixed notation with ten decimals: 0.5 is written as 0.5000000000, and no value is printed
    // with an exponent.
    if (const CDmAttribute* a = FindTyped(element, name, AT_FLOAT))
        buf.PrintFormatted("\"%s\" \"%.10f\"\n", EscapeKeyValueText(name).c_str(), double(a->GetValue<float>()));
}

void CImportKeyValueBase::PrintStringAttribute(const CDmElement* element, CUtlBuffer& buf, const char* name,
                                               bool skipEmpty, bool valueOnly) {
    const CDmAttribute* a = FindTyped(element, name, AT_STRING);
    if (!a) return;
    const char* text = a->GetValueString();
    // Null text counts as empty, so skipEmpty covers both, and without it the line gets an empty
    // pair of quotes.
    if (!text) text = "";
    if (skipEmpty && !*text) return;
    if (valueOnly) {
        PutKeyValueQuoted(buf, text);
        buf.Put("\n", 1);
    } else {
        PutKeyValuePair(buf, name, text);
    }
}
