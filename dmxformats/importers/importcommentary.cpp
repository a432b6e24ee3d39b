// Commentary files ("commentary"): key-value text read and written through
// the "keyvalues" encoding; only the blocks inside the top-level key whose
// names begin with "entity" become "DmeCommentaryNodeEntity" elements.
#include <cstring>

#include "datamodel/datamodel.h"
#include "datamodel/dmxkeyvalues.h"
#include "dmxformats/importers/importkeyvaluebase.h"
#include "dmxformats/importers/textimporters.h"

namespace {

// Reads and writes commentary text by delegating both jobs to the serializer registered as
// "keyvalues". Around a read it installs this function as the element type lookup, and a scope
// object takes it out again. The comparison covers six characters and respects case, so "entity"
// and "entity_2" at depth 1 match, while "Entity", or "entity" at depth 2, gives null.
const char* CommentaryElementType(const char* keyName, int depth) {
    return depth == 1 && keyName && std::strncmp(keyName, "entity", 6) == 0 ? "DmeCommentaryNodeEntity" : nullptr;
}

// The type lookup lives only as long as one read, whichever way it ends.
class CCommentaryTypeScope {
public:
    // The hook is one shared setting, and the destructor clears it instead of restoring an earlier
    // one, so these scopes must not be nested.
    CCommentaryTypeScope() { SetDmxKeyValuesElementTypeFn(&CommentaryElementType); }
    ~CCommentaryTypeScope() { SetDmxKeyValuesElementTypeFn(nullptr); }
    CCommentaryTypeScope(const CCommentaryTypeScope&) = delete;
    CCommentaryTypeScope& operator=(const CCommentaryTypeScope&) = delete;
};

class CImportCommentary final : public CImportKeyValueBase {
public:
    const char* EncodingName() const override { return "commentary"; }
    const char* Description() const override { return "Commentary File"; }
    const char* ImportedFormatName() const override { return "commentary"; }

    bool Serialize(CUtlBuffer& buf, CDmElement* root) override {
        // Looked up on each call, so "keyvalues" has to be registered by the time of use, not when
        // this object is built.
        IDmSerializer* keyValues = g_pDmSerializers->FindSerializer("keyvalues");
        return keyValues && keyValues->Serialize(buf, root);
    }

    bool Unserialize(CUtlBuffer& buf, const char* encodingName, int encodingVersion, const char* formatName,
                     int formatVersion, DmFileId_t fileId, DmConflictResolution_t idConflictResolution,
                     CDmElement** root) override {
        if (!root) return false;
        *root = nullptr;
        IDmSerializer* keyValues = g_pDmSerializers->FindSerializer("keyvalues");
        if (!keyValues) return false;
        CCommentaryTypeScope scope;
        // The delegate is given its own encoding name; the format name and both versions pass
        // through as the caller gave them.
        return keyValues->Unserialize(buf, "keyvalues", encodingVersion, formatName, formatVersion, fileId,
                                      idConflictResolution, root);
    }

    // The base declares this pure, so it needs a body, but the Unserialize override bypasses the
    // base parse that would call it.
    CDmElement* UnserializeFromKeyValues(KeyValues*) override { return nullptr; }
};

}  // namespace

IDmSerializer* GetCommentaryImporter() {
    static CImportCommentary s_Importer;
    return &s_Importer;
}
