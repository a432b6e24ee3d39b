// CImportKeyValueBase: the shared part of the text formats that are read as
// key-value text (material text, map text, ActBusy scripts, commentary).
// The base parses the whole buffer with the KeyValues reader and hands the
// key tree to the format's conversion; it also holds the print and
// key-to-attribute helpers that the writers and readers share.
//
// Elements made by a read go into the file being read, so that a failed
// read (whose file the data model removes) leaves none of them behind.
#pragma once

#include <string>

#include "datamodel/dmserializers.h"

class CDmAttribute;
class CDmElement;
class CUtlBuffer;
class KeyValues;

class CImportKeyValueBase : public IDmSerializer {
public:
    bool IsBinary() const override { return false; }
    bool IsVersioned() const override { return false; }
    int CurrentVersion() const override { return 0; }
    int ImportedFormatVersion() const override { return 1; }

    // Parses the buffer and converts the key tree; false when the text does
    // not parse or the tree cannot be converted.
    bool Unserialize(CUtlBuffer& buf, const char* encodingName, int encodingVersion, const char* formatName,
                     int formatVersion, DmFileId_t fileId, DmConflictResolution_t idConflictResolution,
                     CDmElement** root) override;

    // The root element of the converted tree, or null.
    virtual CDmElement* UnserializeFromKeyValues(KeyValues* keyValuesRoot) = 0;

protected:
    ~CImportKeyValueBase() = default;

    // Sets the file that elements go into and the name used in messages.
    void BeginRead(DmFileId_t fileId);
    const char* FileName() const { return m_FileName.c_str(); }
    DmFileId_t ReadFileId() const { return m_FileId; }
    // A new element in the file being read; warns and answers null when it
    // cannot be created.
    CDmElement* CreateImportElement(const char* typeName, const char* name);

    // One line each; nothing when the attribute is missing or of another type.
    static void PrintBoolAttribute(const CDmElement* element, CUtlBuffer& buf, const char* name);
    static void PrintIdAttribute(const CDmElement* element, CUtlBuffer& buf);
    static void PrintFloatAttribute(const CDmElement* element, CUtlBuffer& buf, const char* name);
    static void PrintStringAttribute(const CDmElement* element, CUtlBuffer& buf, const char* name, bool skipEmpty,
                                     bool valueOnly);

    // Set (adding when missing) the attribute `name` from the subkey of that
    // name, and flag it FATTRIB_USERDEFINED; false when it cannot be set.
    static bool SetIntFromKey(CDmElement* element, KeyValues* key, const char* name);
    static bool SetFloatFromKey(CDmElement* element, KeyValues* key, const char* name);
    static bool SetStringFromKey(CDmElement* element, KeyValues* key, const char* name);

    // Resolves the element and everything it reaches through element and
    // element_array attributes, each element once.
    static void ResolveElementTree(CDmElement* element);

private:
    std::string m_FileName;
    DmFileId_t m_FileId = DMFILEID_INVALID;
};

// Text written so that the KeyValues reader (escapes on) reads it back
// unchanged: '"' as \", a backslash doubled only where the reader would
// take it as an escape (before n, t, '\\' or '"', and at the end); every
// other character as it stands, so Windows paths stay readable.
std::string EscapeKeyValueText(const char* text);
// Writes "text" quoted and escaped. Only the opening quote goes through the
// buffer's indentation: a line break inside the text stays part of it.
void PutKeyValueQuoted(CUtlBuffer& buf, const char* text);
// Writes the line "name" "value".
void PutKeyValuePair(CUtlBuffer& buf, const char* name, const char* value);

// printf into a string in the C locale (as CUtlBuffer::PrintFormatted).
std::string ImportFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// strtod / atof / atol in the C locale, whatever the process locale is.
double ImportStrToD(const char* text, char** end);
inline float ImportAtoF(const char* text) { return float(ImportStrToD(text, nullptr)); }
long ImportAtoL(const char* text);
