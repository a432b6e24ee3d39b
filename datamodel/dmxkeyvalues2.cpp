// The keyvalues2 DMX encoding: elements as quoted text blocks, nested at
// their one reference or at the top level by id ("keyvalues2_flat" puts
// every element at the top level). The reader has no token length limit
// (hex blobs and matrices of our own writer are long) and limits nesting.
#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "datamodel/datamodel.h"
#include "datamodel/factory.h"
#include "datamodel/dmarray.h"
#include "datamodel/dmserializers.h"
#include "datamodel/valueforms.h"
#include "foundation/utlbuffer.h"
#include "foundation/uuid.h"
#include "platform/base/logging.h"

namespace {

constexpr int kKeyValues2Version = 1;
// Error prints the first 64 open type names plain and wraps any deeper ones as "(*name*)". Nesting
// may go to 256, so both forms can appear in one message.
constexpr int kMaxContextEntries = 64;
// In-place elements nest by recursion: a hostile file must not exhaust the stack.
constexpr int kMaxNestingDepth = 256;

std::string IdText(const DmObjectId_t& id) {
    char text[40];
    FormatObjectId(id.m_Value, text, sizeof(text));
    return text;
}

// Writer ----------------------------------------------------------------------------

class CKeyValues2Writer {
public:
    CKeyValues2Writer(CUtlBuffer& buf, bool flat) : m_Buf(buf), m_bFlat(flat) {}

    // Works in two passes. The first decides for each collected element whether it gets a block of
    // its own; the second writes those blocks, and the rest come out inside them. The decision
    // must be complete before the first body is written, because WriteAttribute asks IsInPlace
    // about elements further down the list. For a root A that refers once to B and twice to C, the
    // nested form has blocks for A and C, with B inside A; the flat form has three blocks.
    void Write(CDmElement* root) {
        std::vector<int> reached;
        CollectDmxElements(root, m_Elements, &reached);
        for (size_t i = 0; i < m_Elements.size(); ++i) {
            // The first collected element gets a block even when something refers back to it just
            // once, as in a cycle; otherwise nothing would start the output. A count above 1 means
            // that no single place could hold the body, so the references go by id.
            const bool top = i == 0 || m_bFlat || reached[i] > 1;
            m_TopLevel[m_Elements[i]->GetHandle()] = top;
        }
        for (CDmElement* e : m_Elements) {
            if (!m_TopLevel[e->GetHandle()]) continue;
            PutQuoted(e->GetTypeString());
            m_Buf.PutString("\n{\n");
            m_Buf.PushTab();
            WriteBody(e);
            m_Buf.PopTab();
            m_Buf.PutString("}\n\n");
        }
    }

private:
    // Escapes with the same C string conversion that ReadToken uses to undo it, so the two must
    // change together. A null text is written as an empty quoted string.
    void PutQuoted(const char* text) { m_Buf.PutDelimitedString(GetCStringCharConversion(), text ? text : ""); }

    // Written in place: in the list and not at the top level.
    bool IsInPlace(DmElementHandle_t h) const {
        // A handle that was never collected, such as a null one or one whose element is not
        // loaded, is absent from the map and gives false. It is then written as a reference and
        // not followed.
        auto it = m_TopLevel.find(h);
        return it != m_TopLevel.end() && !it->second;
    }

    // Recurses through WriteBody and WriteAttribute. It ends without a line break, because the
    // caller decides what follows: a line end after a single attribute, or a comma between array
    // entries.
    void WriteInPlace(CDmElement* e) {
        PutQuoted(e->GetTypeString());
        m_Buf.PutString("\n{\n");
        m_Buf.PushTab();
        WriteBody(e);
        m_Buf.PopTab();
        m_Buf.PutString("}");
    }

    // Writes the type word "element" and then the id. When neither an element nor a placeholder id
    // is found the id text is empty, which the reader turns back into a null reference.
    void WriteReference(DmElementHandle_t h) {
        // An element that is not loaded keeps the id it is known by.
        const CDmElement* target = g_pDataModel->GetElement(h);
        const DmObjectId_t* id = target ? &target->GetId() : g_pDataModel->GetPlaceholderId(h);
        PutQuoted("element");
        m_Buf.PutChar(' ');
        PutQuoted(id ? IdText(*id).c_str() : "");
    }

    // The id line comes first on purpose. While reading, taking over an id can move the element to
    // another handle, and the references read after it record their owner by handle.
    void WriteBody(CDmElement* e) {
        m_Buf.PutString("\"id\" \"elementid\" ");
        PutQuoted(IdText(e->GetId()).c_str());
        m_Buf.PutChar('\n');
        std::vector<CDmAttribute*> attributes;
        for (CDmAttribute* a = e->FirstAttribute(); a; a = a->NextAttribute())
            if (!a->IsFlagSet(FATTRIB_DONTSAVE)) attributes.push_back(a);
        // An element links new attributes at the head of its list, so walking it backwards writes
        // the oldest first. Reading the text back then creates them in the same order, and the
        // list ends up as it was.
        for (auto it = attributes.rbegin(); it != attributes.rend(); ++it) WriteAttribute(*it);
    }

    void WriteAttribute(CDmAttribute* a) {
        PutQuoted(a->GetName());
        m_Buf.PutChar(' ');
        const DmAttributeType_t type = a->GetType();
        if (type == AT_ELEMENT) {
            const DmElementHandle_t h = a->GetValueElementHandle();
            // The word after the attribute name tells the reader which form follows: an element
            // type and a brace for an element written here, or "element" and a quoted id for a
            // reference.
            if (IsInPlace(h)) {
                WriteInPlace(g_pDataModel->GetElement(h));
            } else {
                WriteReference(h);
            }
            m_Buf.PutChar('\n');
            return;
        }
        PutQuoted(a->GetTypeString());
        // Strings get no quotes here, unlike the other single values below. Their serialization
        // has to bring the quotes itself, since the reader expects a quoted token in this place.
        if (type == AT_STRING) {
            m_Buf.PutChar(' ');
            a->Serialize(m_Buf);
            m_Buf.PutChar('\n');
            return;
        }
        if (!IsArrayType(type)) {
            // A value that spans several lines starts on a line of its own. This is layout only,
            // as ReadToken skips blanks and line ends between tokens.
            m_Buf.PutString(a->SerializesOnMultipleLines() ? "\n" : " ");
            m_Buf.PutChar('"');
            a->Serialize(m_Buf);
            m_Buf.PutString("\"\n");
            return;
        }
        m_Buf.PutString("\n[\n");
        m_Buf.PushTab();
        if (type == AT_ELEMENT_ARRAY) {
            const CUtlVector<DmElementHandle_t>& handles = a->GetValue<CUtlVector<DmElementHandle_t>>();
            for (int i = 0; i < handles.Count(); ++i) {
                if (IsInPlace(handles[i]))
                    WriteInPlace(g_pDataModel->GetElement(handles[i]));
                else
                    WriteReference(handles[i]);
                // The comma stands between entries and not after the last one. The reader reports
                // an error for a closing bracket that follows a comma.
                m_Buf.PutString(i + 1 < handles.Count() ? ",\n" : "\n");
            }
        } else {
            const int count = CDmGenericArrayRef(a).Count();
            for (int i = 0; i < count; ++i) {
                if (type == AT_STRING_ARRAY) {
                    a->SerializeElement(i, m_Buf);
                } else {
                    m_Buf.PutChar('"');
                    a->SerializeElement(i, m_Buf);
                    m_Buf.PutChar('"');
                }
                m_Buf.PutString(i + 1 < count ? ",\n" : "\n");
            }
        }
        m_Buf.PopTab();
        m_Buf.PutString("]\n");
    }

    CUtlBuffer& m_Buf;
    bool m_bFlat;
    std::vector<CDmElement*> m_Elements;
    // Has an entry for each collected element, true for those with a block of their own. IsInPlace
    // depends on the difference between a false entry and no entry at all.
    std::map<DmElementHandle_t, bool> m_TopLevel;
};

// Reader ----------------------------------------------------------------------------

enum TokenType_t {
    // Stands for both a stray character outside quotes and a quoted string that never ends.
    TOKEN_INVALID = -1,
    TOKEN_OPEN_BRACE,
    TOKEN_CLOSE_BRACE,
    TOKEN_OPEN_BRACKET,
    TOKEN_CLOSE_BRACKET,
    TOKEN_COMMA,
    TOKEN_DELIMITED_STRING,
    TOKEN_EOF,
};

class CKeyValues2Reader {
public:
    CKeyValues2Reader(CUtlBuffer& buf, DmFileId_t fileId, DmConflictResolution_t mode)
        : m_Buf(buf), m_FileId(fileId), m_Mode(mode) {
        const char* name = g_pDataModel->GetFileName(fileId);
        m_FileName = name ? name : "";
        // Messages give the file's own line numbers: count the header lines
        // that were read before the body.
        const char* base = static_cast<const char*>(buf.Base());
        for (int i = 0; base && i < buf.TellGet(); ++i)
            if (base[i] == '\n') ++m_nLine;
    }

    bool Read(CDmElement** root);

private:
    // A recorded reference: set once the whole text is read.
    struct PendingReference {
        // The owner is kept as a handle and the attribute as a name symbol, not as pointers,
        // because the owner may be destroyed before Finish runs. Finish looks both up again and
        // skips what is gone.
        DmElementHandle_t owner;
        CUtlSymbolLarge attribute;
        // True means that id names the target. False means that listIndex is a slot in m_Elements,
        // or -1 for a null reference. A slot is used instead of a handle because Finish may put
        // another element into it.
        bool byId;
        DmObjectId_t id;
        int listIndex;
    };
    // Holds all entries of one element array in text order, null entries included, so that Finish
    // can set the array in one go with each entry at its position.
    struct PendingArray {
        DmElementHandle_t owner;
        CUtlSymbolLarge attribute;
        std::vector<PendingReference> entries;
    };

    TokenType_t ReadToken(std::string& token);
    // Whether the next token opens a brace, reading nothing.
    bool NextTokenOpensBrace();
    // Returns false so that a caller can report and fail in one statement. The format attribute
    // counts the hidden object argument as the first, hence 2 and 3.
    bool Error(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Reads an element body after its type name; the list index of the element, -1 on failure.
    int ReadElement(const std::string& typeName, int depth);
    bool ReadAttribute(int elementIndex, const std::string& name, const std::string& typeName, int depth);
    bool ReadElementArray(int elementIndex, CDmAttribute* attribute, int depth);
    bool ReadValueArray(CDmAttribute* attribute, DmAttributeType_t type);
    bool SetElementId(int elementIndex, const DmObjectId_t& id);
    DmElementHandle_t ResolveId(const DmObjectId_t& fileId);
    DmElementHandle_t ResolveReference(const PendingReference& ref);
    void Finish();

    CDmElement* ElementAt(int index) const { return g_pDataModel->GetElement(m_Elements[size_t(index)]); }

    CUtlBuffer& m_Buf;
    DmFileId_t m_FileId;
    DmConflictResolution_t m_Mode;
    std::string m_FileName;
    int m_nLine = 1;
    // Type names of the elements now open, outermost first, printed with each error. ReadElement
    // removes its entry on success only; after a failure reading stops, so the leftovers do no
    // harm and still show where it happened.
    std::vector<std::string> m_Context;
    // One slot per element, in the order in which the elements were opened. The slot number stays
    // fixed while the handle in it can change, in SetElementId and in Finish.
    std::vector<DmElementHandle_t> m_Elements;
    // Mode 0: list slots that take an existing element; the element read is destroyed.
    std::vector<std::pair<int, DmElementHandle_t>> m_Replacements;
    // Ids of the file mapped to the ids the elements got.
    std::map<DmObjectId_t, DmObjectId_t> m_IdMap;
    std::vector<PendingReference> m_References;
    std::vector<PendingArray> m_Arrays;
};

// Builds "file(line) : message", ends that line, and adds the open elements on the next. Messages
// longer than 1023 characters are cut. The line break is added only if the message does not bring
// one, as some callers' formats do.
bool CKeyValues2Reader::Error(const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    std::string text = m_FileName + "(" + std::to_string(m_nLine) + ") : " + message;
    if (text.empty() || text.back() != '\n') text += '\n';
    for (size_t i = 0; i < m_Context.size(); ++i)
        text += i < size_t(kMaxContextEntries) ? m_Context[i] + ", " : "(*" + m_Context[i] + "*), ";
    text += '\n';
    Warning("%s", text.c_str());
    return false;
}

// Scans over a view of all remaining bytes, which is why a token has no length limit. Nothing is
// consumed until finish or the error path moves the read position, whereas m_nLine is advanced
// during the scan.
TokenType_t CKeyValues2Reader::ReadToken(std::string& token) {
    token.clear();
    const int available = m_Buf.GetBytesRemaining();
    const char* text = available > 0 ? static_cast<const char*>(m_Buf.PeekGet(available, 0)) : nullptr;
    int pos = 0;
    auto finish = [&](TokenType_t type) {
        m_Buf.SeekGet(CUtlBuffer::SEEK_CURRENT, pos);
        return type;
    };
    for (;;) {
        // A zero byte counts as the end of the text. It is not consumed, so later calls give
        // TOKEN_EOF again.
        if (!text || pos >= available || text[pos] == '\0') return finish(TOKEN_EOF);
        const char c = text[pos];
        if (c == '\n') {
            ++m_nLine;
            ++pos;
        } else if ((c >= '\t' && c <= '\r') || c == ' ') {
            // The range from tab to carriage return also includes the line feed, so that one is
            // tested first; otherwise lines would not be counted. A // comment stops before its
            // line end for the same reason.
            ++pos;
        } else if (c == '/' && pos + 1 < available && text[pos + 1] == '/') {
            while (pos < available && text[pos] != '\n' && text[pos] != '\0') ++pos;
        } else {
            break;
        }
    }
    const char c = text[pos++];
    switch (c) {
        case '{': return finish(TOKEN_OPEN_BRACE);
        case '}': return finish(TOKEN_CLOSE_BRACE);
        case '[': return finish(TOKEN_OPEN_BRACKET);
        case ']': return finish(TOKEN_CLOSE_BRACKET);
        case ',': return finish(TOKEN_COMMA);
        case '"': break;
        default:
            token.assign(1, c);
            return finish(TOKEN_INVALID);
    }
    CUtlCharConversion* conv = GetCStringCharConversion();
    const char escape = conv->GetEscapeChar();
    while (pos < available && text[pos] != '\0') {
        // The plain run up to the next quote, escape, line end or end is
        // taken whole.
        int run = pos;
        // Stops at an escape character too, so an escaped quote is seen by the conversion below
        // and does not end the string.
        while (run < available) {
            const char ch = text[run];
            if (ch == '"' || ch == escape || ch == '\n' || ch == '\0') break;
            ++run;
        }
        token.append(text + pos, size_t(run - pos));
        pos = run;
        if (pos >= available || text[pos] == '\0') break;
        const char ch = text[pos];
        if (ch == '"') {
            ++pos;
            return finish(TOKEN_DELIMITED_STRING);
        }
        // FindConversion looks at the text after the escape character and reports how many
        // characters it used. For a backslash followed by n that is 1, so pos moves on by 2 and
        // one character is stored. With length 0 the escape character itself is kept as plain
        // text.
        if (ch == escape && pos + 1 < available) {
            int length = 0;
            const char converted = conv->FindConversion(text + pos + 1, available - pos - 1, &length);
            if (length > 0) {
                token.push_back(converted);
                pos += 1 + length;
                continue;
            }
        }
        // Quoted text may run over several lines, as multi-line values do. Its line ends are kept
        // in the token and counted, so later messages still give the right line.
        if (ch == '\n') ++m_nLine;
        token.push_back(ch);
        ++pos;
    }
    m_Buf.SeekGet(CUtlBuffer::SEEK_CURRENT, pos);
    Error("Unexpected EOF in quoted string");
    return TOKEN_INVALID;
}

// Looks ahead by really reading a token and then restoring both the position and the line counter.
// Without the second step, line ends before the token would be counted twice.
bool CKeyValues2Reader::NextTokenOpensBrace() {
    const int position = m_Buf.TellGet();
    const int line = m_nLine;
    std::string token;
    const bool brace = ReadToken(token) == TOKEN_OPEN_BRACE;
    m_Buf.SeekGet(CUtlBuffer::SEEK_HEAD, position);
    m_nLine = line;
    return brace;
}

// Gives a newly created element the id from the file, or settles what happens if that id is taken.
// Whenever the element keeps its fresh id instead, m_IdMap records the pair, so that ResolveId
// sends references in the file to this element and not to one that already had the id.
bool CKeyValues2Reader::SetElementId(int elementIndex, const DmObjectId_t& id) {
    CDmElement* element = ElementAt(elementIndex);
    if (!element) return false;
    const DmObjectId_t freshId = element->GetId();
    if (m_Mode == CR_FORCE_COPY) {
        m_IdMap[id] = freshId;
        return true;
    }
    const DmElementHandle_t existing = g_pDataModel->FindElement(id);
    if (existing != DMELEMENT_HANDLE_INVALID && existing != element->GetHandle()) {
        switch (m_Mode) {
            case CR_DELETE_NEW:
                // The new element is still read to its closing brace, since its text must be
                // consumed anyway. Finish then destroys it and puts the existing one into its
                // slot.
                m_Replacements.emplace_back(elementIndex, existing);
                return true;
            case CR_DELETE_OLD:
                // The placeholder left behind keeps the id known, and the change of id below lets
                // the new element take its place.
                g_pDataModel->DestroyElement(existing, DMDESTROY_KEEP_PLACEHOLDER);
                break;
            default:
                // In the remaining modes both elements live on, the new one under its fresh id.
                m_IdMap[id] = freshId;
                return true;
        }
    }
    const DmElementHandle_t moved = g_pDataModel->ChangeElementId(element->GetHandle(), freshId, id);
    if (moved == DMELEMENT_HANDLE_INVALID) {
        m_IdMap[id] = freshId;
        return true;
    }
    // Taking over a placeholder moves the element to the placeholder's handle.
    m_Elements[size_t(elementIndex)] = moved;
    return true;
}

// Expects the type name to be consumed and the opening brace to be next. Top-level elements have
// depth 0 and each element written in place adds 1, so depth 256 is still read and 257 fails.
int CKeyValues2Reader::ReadElement(const std::string& typeName, int depth) {
    if (depth > kMaxNestingDepth) {
        Error("Elements nested more than %d deep", kMaxNestingDepth);
        return -1;
    }
    // A type without a factory keeps its name (the default factory makes a
    // plain element of that type), so the file saves back as it was read.
    const IDmElementFactory* factory = g_pDataModel->FindElementFactory(typeName.c_str());
    if (factory && factory->IsAbstract() && !g_pDataModel->IsCreatingUntypedElements()) {
        Error("Element uses abstract element type %s\n", typeName.c_str());
        return -1;
    }
    const DmElementHandle_t handle = g_pDataModel->CreateElement(typeName.c_str(), "", m_FileId);
    CDmElement* element = g_pDataModel->GetElement(handle);
    if (!element) {
        Error("Element uses unknown element type %s\n", typeName.c_str());
        return -1;
    }
    // The element is filled piece by piece and its references are set only in Finish, so it should
    // not react to changes before then.
    element->SetAcceptNotifications(false);
    // Children append to m_Elements during the loop below, and an id line can change this
    // element's handle, so the index is what identifies the element from here on.
    const int index = int(m_Elements.size());
    m_Elements.push_back(handle);
    m_Context.push_back(typeName);

    std::string token;
    if (ReadToken(token) != TOKEN_OPEN_BRACE) {
        Error("Expecting '{', didn't find it!");
        return -1;
    }
    for (;;) {
        const TokenType_t type = ReadToken(token);
        if (type == TOKEN_CLOSE_BRACE) break;
        if (type == TOKEN_EOF || type == TOKEN_INVALID) {
            Error("Expecting '}', didn't find it!");
            return -1;
        }
        if (type != TOKEN_DELIMITED_STRING) {
            Error("Expecting attribute name, didn't find it!");
            return -1;
        }
        // A copy is needed because the same token buffer receives the type name next.
        const std::string name = token;
        if (ReadToken(token) != TOKEN_DELIMITED_STRING) {
            Error("Expecting attribute type for attribute %s, didn't find it!", name.c_str());
            return -1;
        }
        if (!ReadAttribute(index, name, token, depth)) return -1;
    }
    m_Context.pop_back();
    return index;
}

// Handles one attribute after its name and type word were read. An id is applied at once and plain
// values and value arrays are set at once, but element references are only recorded, since their
// target may stand further down in the text.
bool CKeyValues2Reader::ReadAttribute(int elementIndex, const std::string& name, const std::string& typeName,
                                      int depth) {
    std::string token;
    // An element written in place may have a type named like a value type
    // ("int", "element", "elementid"): the brace that follows tells them apart.
    const bool inPlace = NextTokenOpensBrace();
    if (!inPlace && strcasecmp(typeName.c_str(), "elementid") == 0) {
        if (ReadToken(token) != TOKEN_DELIMITED_STRING)
            return Error("Expecting quoted attribute value for attribute \"%s\", didn't find one!", name.c_str());
        // An "elementid" under any other name is consumed and ignored.
        if (strcasecmp(name.c_str(), "id") != 0) return true;
        DmObjectId_t id;
        CUtlBuffer idText(token.data(), int(token.size()), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
        if (!Unserialize_ObjectId(idText, id)) return Error("Encountered invalid element ID data!");
        return SetElementId(elementIndex, id);
    }

    const DmAttributeType_t type =
        strcasecmp(typeName.c_str(), "unknown") == 0 ? AT_UNKNOWN : AttributeTypeFromName(typeName.c_str());
    CDmElement* element = ElementAt(elementIndex);
    if (!element) return Error("Error reading attribute \"%s\"", name.c_str());
    const DmElementHandle_t owner = m_Elements[size_t(elementIndex)];

    if (type == AT_UNKNOWN || inPlace) {
        // The type token names an element type: the element is written here.
        CDmAttribute* attribute = element->AddAttribute(name.c_str(), AT_ELEMENT);
        if (!attribute)
            return Error("Attempted to read an attribute (\"%s\") of unknown type %s!\n", name.c_str(),
                         typeName.c_str());
        // The name symbol is taken before the recursion. Reading the child may destroy other
        // elements through its id, so the attribute pointer is not used after it.
        const CUtlSymbolLarge attributeName = attribute->GetNameSymbol();
        const int child = ReadElement(typeName, depth + 1);
        if (child < 0) return false;
        m_References.push_back({owner, attributeName, false, DmObjectId_t{}, child});
        return true;
    }

    if (type == AT_ELEMENT_ARRAY) {
        CDmAttribute* attribute = element->AddAttribute(name.c_str(), AT_ELEMENT_ARRAY);
        if (!attribute) return Error("Attempted to read an attribute (\"%s\") of an inappropriate type!\n", name.c_str());
        return ReadElementArray(elementIndex, attribute, depth);
    }

    if (IsArrayType(type)) {
        CDmAttribute* attribute = element->AddAttribute(name.c_str(), type);
        if (!attribute)
            return Error("Attempted to read an attribute (\"%s\") of an inappropriate type %s!\n", name.c_str(),
                         typeName.c_str());
        return ReadValueArray(attribute, type);
    }

    if (ReadToken(token) != TOKEN_DELIMITED_STRING)
        return Error("Expecting quoted attribute value for attribute \"%s\", didn't find one!", name.c_str());
    CDmAttribute* attribute = element->AddAttribute(name.c_str(), type);
    if (!attribute)
        return Error("Attempted to read an attribute (\"%s\") of an inappropriate type %s!\n", name.c_str(),
                     typeName.c_str());
    if (type == AT_ELEMENT) {
        // Starts as a reference by id with no slot. An empty text clears byId, which leaves -1 as
        // the slot, and ResolveReference turns that into the invalid handle.
        PendingReference ref{owner, attribute->GetNameSymbol(), true, DmObjectId_t{}, -1};
        if (!token.empty()) {
            CUtlBuffer idText(token.data(), int(token.size()), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
            if (!Unserialize_ObjectId(idText, ref.id))
                return Error("Invalid format for element ID encountered for attribute \"%s\"", name.c_str());
        } else {
            ref.byId = false;
        }
        m_References.push_back(ref);
        return true;
    }
    if (type == AT_STRING) {
        // ReadToken has already undone the escapes, so the token is the final text and needs no
        // parsing, unlike the other types.
        attribute->SetValueString(token.c_str());
        return true;
    }
    CUtlBuffer value(token.data(), int(token.size()), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
    if (!attribute->Unserialize(value)) return Error("Error reading attribute \"%s\"", name.c_str());
    return true;
}

// Only gathers entries; the attribute itself is filled in Finish. If the text ends early or a
// child fails, the entries gathered so far are recorded all the same, because Finish also runs
// after an error.
bool CKeyValues2Reader::ReadElementArray(int elementIndex, CDmAttribute* attribute, int depth) {
    std::string token;
    TokenType_t type = ReadToken(token);
    if (type != TOKEN_OPEN_BRACKET) return Error("Expecting '[', didn't find it!");
    PendingArray pending{m_Elements[size_t(elementIndex)], attribute->GetNameSymbol(), {}};
    bool first = true;
    for (;;) {
        type = ReadToken(token);
        if (type == TOKEN_CLOSE_BRACKET) break;
        if (type == TOKEN_EOF) {
            m_Arrays.push_back(std::move(pending));
            return Error("Expecting ']', didn't find it!");
        }
        // From the second entry on, the token just read must be a comma and the entry follows it.
        // After "a," a closing bracket is therefore taken as a missing element type.
        if (!first) {
            if (type != TOKEN_COMMA) return Error("Expecting ',', didn't find it!");
            type = ReadToken(token);
        }
        first = false;
        if (type != TOKEN_DELIMITED_STRING) return Error("Expecting element type, didn't find it!");
        if (strcasecmp(token.c_str(), "element") == 0 && !NextTokenOpensBrace()) {
            if (ReadToken(token) != TOKEN_DELIMITED_STRING) return Error("Expecting element reference, didn't find it!");
            // An empty reference still adds an entry, so the entries after it keep their index.
            PendingReference ref{pending.owner, pending.attribute, !token.empty(), DmObjectId_t{}, -1};
            if (!token.empty()) {
                CUtlBuffer idText(token.data(), int(token.size()), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
                if (!Unserialize_ObjectId(idText, ref.id)) return Error("Encountered invalid element ID data!");
            }
            pending.entries.push_back(ref);
        } else {
            const int child = ReadElement(token, depth + 1);
            if (child < 0) {
                m_Arrays.push_back(std::move(pending));
                return false;
            }
            pending.entries.push_back({pending.owner, pending.attribute, false, DmObjectId_t{}, child});
        }
    }
    m_Arrays.push_back(std::move(pending));
    return true;
}

bool CKeyValues2Reader::ReadValueArray(CDmAttribute* attribute, DmAttributeType_t type) {
    std::string token;
    if (ReadToken(token) != TOKEN_OPEN_BRACKET) return Error("Expecting '[', didn't find it!");
    // The attribute may already have existed when AddAttribute returned it. Clearing it makes the
    // values from the text replace the old ones and not follow them.
    CDmGenericArrayRef(attribute).RemoveAll();
    IDmAttributeOp* op = GetAttributeOp(type);
    const char* name = attribute->GetName();
    int index = 0;
    for (;;) {
        TokenType_t t = ReadToken(token);
        if (t == TOKEN_CLOSE_BRACKET) return true;
        if (t == TOKEN_EOF || t == TOKEN_INVALID) return Error("Expecting ']', didn't find it!");
        if (index > 0) {
            if (t != TOKEN_COMMA) return Error("Expecting ',', didn't find it!");
            t = ReadToken(token);
            if (t == TOKEN_CLOSE_BRACKET) return Error("Expecting array attribute value, didn't find it!");
            if (t == TOKEN_EOF || t == TOKEN_INVALID) return Error("Expecting ']', didn't find it!");
        }
        if (t != TOKEN_DELIMITED_STRING) return Error("Expecting array attribute value, didn't find it!");
        bool ok;
        if (type == AT_STRING_ARRAY) {
            ok = CDmArrayAttributeOp<CUtlSymbolLarge>(attribute).AddToTail(g_pDataModel->GetSymbol(token.c_str())) >= 0;
        } else {
            CUtlBuffer value(token.data(), int(token.size()), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
            ok = op->UnserializeAppend(attribute, value);
        }
        // The index in the message counts from 0, so a bad third value is reported as element 2.
        if (!ok) return Error("Error reading in array attribute \"%s\" element %d", name, index);
        ++index;
    }
}

// An id changed by SetElementId is translated first. An id that no loaded element has still yields
// a handle, and WriteReference can later write that id out again through the placeholder.
DmElementHandle_t CKeyValues2Reader::ResolveId(const DmObjectId_t& fileId) {
    auto it = m_IdMap.find(fileId);
    return g_pDataModel->FindOrCreateElementHandle(it != m_IdMap.end() ? it->second : fileId);
}

DmElementHandle_t CKeyValues2Reader::ResolveReference(const PendingReference& ref) {
    if (ref.byId) return ResolveId(ref.id);
    if (ref.listIndex >= 0 && ref.listIndex < int(m_Elements.size())) return m_Elements[size_t(ref.listIndex)];
    return DMELEMENT_HANDLE_INVALID;
}

// The order matters. Replacements come first, so that references by slot lead to the surviving
// elements. Arrays and single references follow, and only then are the elements finished, with
// their references in place.
void CKeyValues2Reader::Finish() {
    for (const auto& [index, existing] : m_Replacements) {
        g_pDataModel->DestroyElement(m_Elements[size_t(index)], DMDESTROY_FREE_HANDLE);
        m_Elements[size_t(index)] = existing;
    }
    for (const PendingArray& pending : m_Arrays) {
        CDmElement* owner = g_pDataModel->GetElement(pending.owner);
        CDmAttribute* attribute = owner ? owner->FindAttribute(pending.attribute) : nullptr;
        if (!attribute || attribute->GetType() != AT_ELEMENT_ARRAY) continue;
        CUtlVector<DmElementHandle_t> handles;
        handles.EnsureCapacity(int(pending.entries.size()));
        for (const PendingReference& ref : pending.entries) handles.AddToTail(ResolveReference(ref));
        CDmArrayAttributeOp<DmElementHandle_t>(attribute).CopyArray(handles.Base(), handles.Count());
    }
    for (const PendingReference& ref : m_References) {
        CDmElement* owner = g_pDataModel->GetElement(ref.owner);
        CDmAttribute* attribute = owner ? owner->FindAttribute(ref.attribute) : nullptr;
        if (attribute && attribute->GetType() == AT_ELEMENT) attribute->SetValueElementHandle(ResolveReference(ref));
    }
    for (size_t i = 0; i < m_Elements.size(); ++i) {
        CDmElement* e = g_pDataModel->GetElement(m_Elements[i]);
        // A slot may hold an existing element from another file after a replacement, or nothing
        // valid any more. Both are passed over.
        if (e && e->GetFileId() == m_FileId) FinishDmxElementRead(e);
    }
    FinishDmxRead();
}

// The first top-level element becomes the root; later ones are reached through references by id.
// Finish runs after an error as well, but the root is then null. Text without any element counts
// as success with a null root.
bool CKeyValues2Reader::Read(CDmElement** root) {
    bool ok = true;
    std::string token;
    int rootIndex = -1;
    for (;;) {
        const TokenType_t type = ReadToken(token);
        if (type == TOKEN_EOF) break;
        if (type != TOKEN_DELIMITED_STRING) {
            ok = Error("Expecting element type name, didn't find it!");
            break;
        }
        const int index = ReadElement(token, 0);
        if (index < 0) {
            ok = false;
            break;
        }
        if (rootIndex < 0) rootIndex = index;
    }
    Finish();
    *root = ok && rootIndex >= 0 ? g_pDataModel->GetElement(m_Elements[size_t(rootIndex)]) : nullptr;
    return ok;
}

// Serves both encodings. The flag changes the names and the writer only: the reader accepts nested
// and flat text alike.
class CDmSerializerKeyValues2 final : public IDmSerializer {
public:
    explicit CDmSerializerKeyValues2(bool flat) : m_bFlat(flat) {}
    const char* EncodingName() const override { return m_bFlat ? "keyvalues2_flat" : "keyvalues2"; }
    const char* Description() const override { return m_bFlat ? "KeyValues2 (flat)" : "KeyValues2"; }
    bool IsBinary() const override { return false; }
    bool IsVersioned() const override { return true; }
    int CurrentVersion() const override { return kKeyValues2Version; }
    bool Serialize(CUtlBuffer& buf, CDmElement* root) override {
        // Conversion and separator are settings of the global data model, in force only while this
        // text is written. They go back to null and not to their earlier values, so a caller
        // cannot rely on its own settings surviving this call.
        g_pDataModel->SetTextStringConversion(GetCStringCharConversion());
        g_pDataModel->SetArraySeparator(",");
        if (root) CKeyValues2Writer(buf, m_bFlat).Write(root);
        g_pDataModel->SetTextStringConversion(nullptr);
        g_pDataModel->SetArraySeparator(nullptr);
        return true;
    }
    bool Unserialize(CUtlBuffer& buf, const char* encodingName, int encodingVersion, const char* formatName,
                     int formatVersion, DmFileId_t fileId, DmConflictResolution_t mode, CDmElement** root) override {
        if (!root) return false;
        *root = nullptr;
        CKeyValues2Reader reader(buf, fileId, mode);
        if (!reader.Read(root)) {
            *root = nullptr;
            return false;
        }
        return g_pDmSerializers->UpdateUnserializedElements(formatName, formatVersion, fileId, mode, root);
    }
    const char* ImportedFormatName() const override { return nullptr; }
    int ImportedFormatVersion() const override { return 1; }

private:
    bool m_bFlat;
};

}  // namespace

// Both objects are created on the first call and live until the program ends. The caller must not
// delete what it gets.
IDmSerializer* GetKeyValues2Serializer(bool flat) {
    static CDmSerializerKeyValues2 s_Nested(false);
    static CDmSerializerKeyValues2 s_Flat(true);
    return flat ? &s_Flat : &s_Nested;
}
