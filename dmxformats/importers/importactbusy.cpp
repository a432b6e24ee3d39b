// ActBusy scripts ("actbusy"): named busy behaviours (animations or
// sequences to play on entry, while busy and on exit, a time range and what
// interrupts them), read into plain elements and written back under a fixed
// comment header.
#include "datamodel/datamodel.h"
#include "datamodel/dmarray.h"
#include "dmxformats/importers/importkeyvaluebase.h"
#include "dmxformats/importers/textimporters.h"
#include "foundation/keyvalues.h"
#include "foundation/utlbuffer.h"
#include "platform/base/logging.h"

namespace {

// Turns a parsed ActBusy key tree into a root element whose "children" array holds one element per
// block, and prints that array back as text. The base class does the parsing and passes the tree
// to the conversion here, which copies a fixed set of keys from each block. Serialize walks the
// same array and prints the same keys, so both directions must agree on names and types. This list
// drives both: a text key added here is read and written without further changes.
const char* const kTextKeys[] = {"busy_anim",     "entry_anim",     "exit_anim",
                                 "busy_sequence", "entry_sequence", "exit_sequence"};

const char kHeader[] =
    "// \"act busy name\"\t\tThis is the name that a mapmaker must specify in the hint node.\n"
    "// {\n"
    "// \t\"busy_anim\"\t\t\t\"Activity Name\".\n"
    "// \t\"entry_anim\"\t\t\"Activity Name\"\n"
    "// \t\"exit_anim\"\t\t\t\"Activity Name\"\n"
    "// \t\"busy_sequence\"\t\t\"Sequence Name\". If specified, this is used over the activity name. Specify it "
    "in the hint node.\n"
    "// \t\"entry_sequence\"\t\"Sequence Name\". If specified, this is used over the entry anim.\n"
    "// \t\"exit_sequence\"\t\t\"Sequence Name\". If specified, this is used over the exit anim.\n"
    "// \t\"min_time\"\t\t\t\"Minimum time to spend in this busy anim\"\n"
    "// \t\"max_time\"\t\t\t\"Maximum time to spend in this busy anim\"\t0 = only stop when interrupted by "
    "external event\n"
    "// \t\"interrupts\"\t\tOne of:\n"
    "// \t\t\t\t\t\t\"BA_INT_NONE\"\t\tbreak out only when time runs out. No external influence will break me "
    "out.\n"
    "// \t\t\t\t\t\t\"BA_INT_DANGER\"\t\tbreak out of this anim only if threatened\n"
    "// \t\t\t\t\t\t\"BA_INT_PLAYER\"\t\tbreak out of this anim if I can see the player, or I'm threatened\n"
    "// \t\t\t\t\t\t\"BA_INT_AMBUSH\"\t\tsomeone please define this - I have no idea what it does\n"
    "// \t\t\t\t\t\t\"BA_INT_COMBAT\"\t\tbreak out of this anim if combat occurs in my line of sight (bullet "
    "hits, grenades, etc), -OR- the max time is reached\n"
    "// }\n"
    "//\n";

class CImportActBusy final : public CImportKeyValueBase {
public:
    const char* EncodingName() const override { return "actbusy"; }
    const char* Description() const override { return "ActBusy Script File"; }
    const char* ImportedFormatName() const override { return "actbusy"; }

    // A null answer makes the base report the whole read as failed, so one behaviour that cannot
    // be created discards the list instead of shortening it.
    CDmElement* UnserializeFromKeyValues(KeyValues* keys) override {
        CDmElement* root = CreateImportElement("DmElement", "ActBusyList");
        if (!root) return nullptr;
        root->SetValueString("editorType", "actBusyList");
        CDmAttribute* children = root->AddAttribute("children", AT_ELEMENT_ARRAY);
        if (!children) return nullptr;

        // Only the blocks of the first top-level key are behaviours.
        for (KeyValues* block = keys->GetFirstSubKey(); block; block = block->GetNextKey()) {
            // A key with a plain value also sits in this chain but has a data type, so it is
            // passed over; a block is recognised by having none.
            if (block->GetDataType() != KeyValues::TYPE_NONE) continue;
            CDmElement* behaviour = CreateImportElement("DmElement", block->GetName());
            if (!behaviour) {
                Warning("Error importing actbusy element %s\n", block->GetName());
                return nullptr;
            }
            behaviour->SetValueString("editorType", "actBusy");
            // A missing key still becomes an attribute with empty text, so each behaviour carries
            // all six names. Serialize skips the empty ones, so they do not show up in the written
            // script.
            for (const char* name : kTextKeys) behaviour->SetValueString(name, block->GetString(name, ""));
            behaviour->SetValueFloat("min_time", block->GetFloat("min_time", 0.0f));
            behaviour->SetValueFloat("max_time", block->GetFloat("max_time", 0.0f));
            // The default is stored as real text, so a block without this key is written back with
            // an explicit "BA_INT_NONE".
            behaviour->SetValueString("interrupts", block->GetString("interrupts", "BA_INT_NONE"));
            CDmArrayAttributeOp<DmElementHandle_t>(children).AddToTail(behaviour->GetHandle());
        }
        // Runs after the loop because the walk finds the behaviours through "children"; one
        // appended later would not be resolved.
        ResolveElementTree(root);
        return root;
    }

    bool Serialize(CUtlBuffer& buf, CDmElement* root) override {
        buf.PutString(kHeader);
        // The top-level key is a fixed text. The name of the root element is not written.
        buf.PutString("\"ActBusy.txt\"\n{\n");
        const CDmAttribute* children = root ? root->FindTypedAttribute("children", AT_ELEMENT_ARRAY) : nullptr;
        if (!children) return false;
        buf.PushTab();
        // The array holds handles, so each is looked up again, and one that no longer leads to an
        // element is skipped without failing the write.
        for (DmElementHandle_t h : children->GetValue<CUtlVector<DmElementHandle_t>>()) {
            const CDmElement* behaviour = g_pDataModel->GetElement(h);
            if (!behaviour) continue;
            PutKeyValueQuoted(buf, behaviour->GetName());
            buf.Put("\n", 1);
            buf.PutString("{\n");
            buf.PushTab();
            for (const char* name : kTextKeys) PrintStringAttribute(behaviour, buf, name, true, false);
            PrintFloatAttribute(behaviour, buf, "min_time");
            PrintFloatAttribute(behaviour, buf, "max_time");
            // Unlike the six text keys, this one is printed even when its text is empty.
            PrintStringAttribute(behaviour, buf, "interrupts", false, false);
            buf.PopTab();
            buf.PutString("}\n");
        }
        buf.PopTab();
        buf.PutString("}\n");
        return true;
    }
};

}  // namespace

IDmSerializer* GetActBusyImporter() {
    // Built on the first call and kept in static storage: callers get the same pointer each time
    // and must not delete it.
    static CImportActBusy s_Importer;
    return &s_Importer;
}
