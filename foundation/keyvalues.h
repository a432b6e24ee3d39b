// KeyValues: a tree of named keys read from (and written as) key-value text.
// Each node has a name (compared case-insensitively), either a value of one
// type or a block of sub-keys, a first child and a next peer.
//
// Text form: tokens are quoted ("a b", escapes \n \t \\ \") or bare (ended
// by white space, a quote or a brace); // starts a comment to the line end.
//     "key" "value" [$CONDITION]
//     "block" [$CONDITION] { ...keys... }
// At the top level `#include "file"` appends the keys of that file as peers
// and `#base "file"` merges its keys in where they are missing. A condition
// is [$SYM], [!$SYM], and combinations with || and && and parentheses,
// evaluated against a set of defined symbols (by default $WIN32 and
// $WINDOWS, the platform the files are written for); a key whose condition
// is false is parsed and dropped.
//
// The reader treats text as hostile: nesting deeper than
// KEYVALUES_MAX_NESTING, includes deeper than KEYVALUES_MAX_INCLUDE_DEPTH,
// unterminated strings and stray braces make LoadFromBuffer log why and
// return false; it never throws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/color.h"

class IFileSystem;
class CUtlBuffer;

constexpr int KEYVALUES_MAX_NESTING = 100;
constexpr int KEYVALUES_MAX_INCLUDE_DEPTH = 16;

// Answers whether a condition symbol ("$WIN32" with its '$') is defined.
using KeyValuesSymbolProc = bool (*)(const char* symbol);

class KeyValues {
public:
    enum types_t {
        TYPE_NONE = 0,  // a block of sub-keys
        TYPE_STRING,
        TYPE_INT,
        TYPE_FLOAT,
        TYPE_PTR,
        TYPE_WSTRING,
        TYPE_COLOR,
        TYPE_UINT64,
        TYPE_NUMTYPES,
    };

    explicit KeyValues(const char* name);
    // A node with one text sub-key.
    KeyValues(const char* name, const char* firstKey, const char* firstValue);
    KeyValues(const char* name, const char* firstKey, int firstValue);
    // Frees the children (and the peers this node owns, see Destroy).
    ~KeyValues();
    KeyValues(const KeyValues&) = delete;
    KeyValues& operator=(const KeyValues&) = delete;

    // Frees the node, its children and, for the first node of a loaded text,
    // the later top-level keys that were made its peers.
    void Destroy() { delete this; }
    void deleteThis() { Destroy(); }

    const char* GetName() const { return m_name.c_str(); }
    void SetName(const char* name) { m_name = name ? name : ""; }

    // --- reading text ---
    // Parses text; the node takes the name and contents of the first
    // top-level key, later top-level keys become its peers. fileSystem and
    // pathID serve #include / #base (null: host files, paths as given);
    // symbolProc null uses the defined-symbol set.
    bool LoadFromBuffer(const char* resourceName, const char* text, IFileSystem* fileSystem = nullptr,
                        const char* pathID = nullptr, KeyValuesSymbolProc symbolProc = nullptr);
    bool LoadFromBuffer(const char* resourceName, const char* text, size_t length, IFileSystem* fileSystem,
                        const char* pathID, KeyValuesSymbolProc symbolProc = nullptr);
    // The readable bytes of the buffer (get position to put position).
    bool LoadFromBuffer(const char* resourceName, CUtlBuffer& buffer, IFileSystem* fileSystem = nullptr,
                        const char* pathID = nullptr, KeyValuesSymbolProc symbolProc = nullptr);
    // Reads and parses a file; false when it is missing or does not parse.
    // A null file system reads the host file at the path as given.
    bool ReadFile(IFileSystem* fileSystem, const char* fileName, const char* pathID = nullptr,
                  KeyValuesSymbolProc symbolProc = nullptr);
    bool LoadFromFile(IFileSystem* fileSystem, const char* fileName, const char* pathID = nullptr) {
        return ReadFile(fileSystem, fileName, pathID);
    }

    // --- writing text ---
    // The node and its peers that it owns, as key-value text.
    void RecursiveSaveToFile(std::string& out, int indentLevel = 0) const;
    void RecursiveSaveToFile(CUtlBuffer& out, int indentLevel = 0) const;
    bool SaveToFile(IFileSystem* fileSystem, const char* fileName, const char* pathID = nullptr) const;

    // --- condition symbols (process-wide) ---
    static void DefineConditionSymbol(const char* symbol, bool defined = true);
    static bool IsConditionSymbolDefined(const char* symbol);
    // Back to the default set ($WIN32, $WINDOWS).
    static void ResetConditionSymbols();

    // --- structure ---
    // Direct child of that name (case-insensitive); created at the end when
    // asked. Null name: the node itself.
    KeyValues* FindKey(const char* keyName, bool create = false);
    const KeyValues* FindKey(const char* keyName) const;
    KeyValues* LookupSubkey(const char* keyName, bool create = false) { return FindKey(keyName, create); }
    KeyValues* CreateNewKey();  // a child named by the next free number
    void AddSubKey(KeyValues* subKey);     // appended last; the node takes ownership
    void RemoveSubKey(KeyValues* subKey);  // unlinked, not freed; the caller owns it
    KeyValues* GetFirstSubKey() const { return m_sub; }
    KeyValues* GetNextKey() const { return m_peer; }
    void SetNextKey(KeyValues* peer) { m_peer = peer; }
    // Children that are blocks / that hold values.
    KeyValues* GetFirstTrueSubKey() const;
    KeyValues* GetNextTrueSubKey() const;
    KeyValues* GetFirstValue() const;
    KeyValues* GetNextValue() const;
    // Look-ups that miss in this node continue in the chained node.
    void ChainKeyValue(KeyValues* chain) { m_chain = chain; }

    // --- values (keyName null: the node itself; the default when missing) ---
    types_t GetDataType(const char* keyName = nullptr) const;
    bool IsEmpty(const char* keyName = nullptr) const;
    const char* GetString(const char* keyName = nullptr, const char* defaultValue = "") const;
    const wchar_t* GetWString(const char* keyName = nullptr, const wchar_t* defaultValue = L"") const;
    int GetInt(const char* keyName = nullptr, int defaultValue = 0) const;
    float GetFloat(const char* keyName = nullptr, float defaultValue = 0.0f) const;
    uint64_t GetUint64(const char* keyName = nullptr, uint64_t defaultValue = 0) const;
    void* GetPtr(const char* keyName = nullptr, void* defaultValue = nullptr) const;
    Color GetColor(const char* keyName = nullptr, Color defaultValue = Color(0, 0, 0, 0)) const;
    bool GetBool(const char* keyName = nullptr, bool defaultValue = false) const {
        return GetInt(keyName, defaultValue ? 1 : 0) != 0;
    }
    const char* ReadText(const char* keyName = nullptr, const char* defaultValue = "") const {
        return GetString(keyName, defaultValue);
    }
    int ReadInt(const char* keyName = nullptr, int defaultValue = 0) const { return GetInt(keyName, defaultValue); }
    float ReadFloat(const char* keyName = nullptr, float defaultValue = 0.0f) const {
        return GetFloat(keyName, defaultValue);
    }
    // The pointer of a pointer-typed key, null for any other type.
    void* ReadPointer(const char* keyName = nullptr) const;

    // Setters create the sub-key when missing (keyName null: the node itself).
    void SetString(const char* keyName, const char* value);
    void SetWString(const char* keyName, const wchar_t* value);
    void SetInt(const char* keyName, int value);
    void SetFloat(const char* keyName, float value);
    void SetUint64(const char* keyName, uint64_t value);
    void SetPtr(const char* keyName, void* value);
    void SetColor(const char* keyName, Color value);
    void SetBool(const char* keyName, bool value) { SetInt(keyName, value ? 1 : 0); }
    // Sets the node's own value to a copy of the text.
    void AssignText(const char* text) { SetString(nullptr, text); }

    // Whether quoted text converts the escapes \n \t \\ \" when read and
    // writes them when saved (on by default; other backslashes are always
    // kept as they are). Turn off for text with Windows paths such as
    // "models\new".
    void UsesEscapeSequences(bool state) { m_useEscapes = state; }

    // For a text value: TYPE_INT when the whole text is a decimal integer,
    // TYPE_FLOAT when the whole text is a number, else TYPE_STRING; the own
    // type for other values.
    types_t GetInferredType(const char* keyName = nullptr) const;
    // Whether the whole text (no leading or trailing junk, white space
    // around allowed) reads as an int / a float.
    static bool IsWholeInt(const char* text, int* out = nullptr);
    static bool IsWholeFloat(const char* text, float* out = nullptr);

    // --- whole-tree operations ---
    // Frees the children and the value; the name stays.
    void ClearAll();
    // Becomes a copy of source: name, value, children and the peers that
    // source owns.
    void DeepCopyFrom(const KeyValues& source);
    // A new tree equal to this node and its children (not its peers).
    KeyValues* MakeCopy() const;

private:
    void ClearValue();
    void CopyValueFrom(const KeyValues& source);
    void FreePeers();
    void AttachPeers(const std::vector<KeyValues*>& peers);
    KeyValues* FindChild(const char* keyName) const;
    const KeyValues* Resolve(const char* keyName) const;
    KeyValues* FindOrCreate(const char* keyName);
    void SaveRecursive(std::string& out, int indent) const;
    friend class KeyValuesParser;

    std::string m_name;
    types_t m_type = TYPE_NONE;
    std::string m_string;    // TYPE_STRING
    std::wstring m_wstring;  // TYPE_WSTRING
    union {
        int m_int;
        float m_float;
        void* m_ptr;
        uint64_t m_uint64;
        uint8_t m_color[4];
    };
    KeyValues* m_sub = nullptr;
    KeyValues* m_peer = nullptr;
    KeyValues* m_chain = nullptr;
    // Set on the first node of a loaded text: its later top-level keys are
    // peers that it frees.
    bool m_ownsPeers = false;
    bool m_useEscapes = true;
    // Text form of a non-text value handed out by GetString.
    mutable std::string m_conversion;
    mutable std::wstring m_wideConversion;
};
