/*
 * Turns sequence names and playback times from a viewer into changes on a previewed model. The MDL
 * node keeps no playback state itself: it reads names from the cached studio header and writes
 * "sequence" and "time" on its DmeMDL shape. The MPP node instead remembers the selected sequence
 * and its operators, so SelectSequence must succeed before SetTime or SetFrame has any effect
 * there. A missing model or list shows up as an empty result or -1. The DMX and MPP nodes share
 * one helper that brackets their drawing with the preview state.
 */
#include "elements/model/matsyspreview.h"

#include <cmath>
#include <set>

#include "bones/mdlcachestandin.h"
#include "bones/sequenceframes.h"
#include "datamodel/datamodel.h"
#include "datamodel/factory.h"
#include "elements/model/mdllists.h"
#include "elements/model/sequences.h"
#include "elements/scene/dmemdl.h"
#include "foundation/strtools.h"
#include "platform/materialsystem/rendercontext.h"

IMPLEMENT_ELEMENT_FACTORY(DmeMatSysPanelSettings, CDmeMatSysPanelSettings)
IMPLEMENT_ELEMENT_FACTORY(DmeMatSysRoot, CDmeMatSysRoot)
IMPLEMENT_ELEMENT_FACTORY(DmeMatSysMDLDag, CDmeMatSysMDLDag)
IMPLEMENT_ELEMENT_FACTORY(DmeMatSysDMXDag, CDmeMatSysDMXDag)
IMPLEMENT_ELEMENT_FACTORY(DmeMatSysMPPDag, CDmeMatSysMPPDag)

void CDmeMatSysPanelSettings::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_BackgroundColor.Init(this, "backgroundColor", Color(0, 0, 0, 0));
    m_AmbientColor.Init(this, "ambientColor", Color(0, 0, 0, 0));
    m_bDrawGroundPlane.Init(this, "drawGroundPlane", true);
    m_bDrawOriginAxis.Init(this, "drawOriginAxis", true);
}

void CDmeMatSysRoot::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Settings.InitOwned(this, "settings");
}

void CDmeMatSysRoot::ReleaseAttributes() {
    // Runs before the base class releases the attributes, because m_Settings is still needed here.
    // While a file is being read the settings element is left alone.
    if (!g_pDataModel->IsUnserializing()) m_Settings.DestroyOwnedIfUnshared();
    BaseClass::ReleaseAttributes();
}

// Drawing ---------------------------------------------------------------------------------

void DrawDagInPreviewState(CDmeDag* dag, CDmeDrawSettings* drawSettings) {
    if (!dag || !dag->IsVisible()) return;
    // The stand-in's context is not reference counted: holding it for the
    // draw is taking it and letting go.
    RenderContextRef context;
    if (!context) return;
    context->SetPreviewState(true);
    // The qualified call bypasses virtual dispatch. The DMX and MPP overrides of DrawHierarchy
    // call this function, so a virtual call would recurse without end.
    dag->CDmeDag::DrawHierarchy(drawSettings);
    context->SetPreviewState(false);
}

// MDL node ----------------------------------------------------------------------------------

void CDmeMatSysMDLDag::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    // A file being read holds the shape it stored: making one now would
    // leave it behind, unreferenced, at every load.
    if (!g_pDataModel->IsUnserializing()) CreateShape();
}

void CDmeMatSysMDLDag::ResolveElement() {
    BaseClass::ResolveElement();
    // Only fills a gap: without the check, a shape read from the file would be replaced by a new
    // one.
    if (!GetShape()) CreateShape();
}

void CDmeMatSysMDLDag::CreateShape() {
    std::string name = GetName() ? GetName() : "";
    name += "Shape";
    // A node named "crate" gets a shape named "crateShape", created under the node's own file id.
    const DmElementHandle_t handle = g_pDataModel->CreateElement("DmeMDL", name.c_str(), GetFileId());
    CDmeMDL* mdl = GetElement<CDmeMDL>(handle);
    if (!mdl) return;
    mdl->m_bWorldSpace = true;
    SetShape(mdl);
}

const CStudioHdr* CDmeMatSysMDLDag::GetStudioHdr() const {
    const CDmeMDL* mdl = CastElement<CDmeMDL>(GetShape());
    if (!mdl) return nullptr;
    const MDLHandle_t handle = mdl->GetMDLHandle();
    // The error model is turned away so that its sequences are not listed as if they belonged to
    // the requested model.
    if (handle == MDLHANDLE_INVALID || !g_pMDLCache || g_pMDLCache->IsErrorModel(handle)) return nullptr;
    return g_pMDLCache->GetStudioHdrView(handle);
}

namespace {

// Sequences the viewer does not list.
constexpr int kHiddenSequenceFlag = 0x400;

bool IsListedSequence(const CStudioHdr& studioHdr, int index) {
    int flags = 0;
    // A sequence whose flags cannot be read is left out too. Flags of 0x401 hide a sequence, 0x001
    // does not.
    return studioHdr.GetSeqFlags(index, flags) && !(flags & kHiddenSequenceFlag);
}

// Ordering for the sets that weed out duplicate activities: names that differ only in case count
// as equal.
struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return K_StrCompareNoCase(a.c_str(), b.c_str()) < 0;
    }
};

}  // namespace

void CDmeMatSysMDLDag::GetSequenceList(std::vector<std::string>& out) {
    out.clear();
    const CStudioHdr* studioHdr = GetStudioHdr();
    if (!studioHdr) return;
    for (int i = 0; i < studioHdr->GetNumSeq(); ++i) {
        if (!IsListedSequence(*studioHdr, i)) continue;
        const char* label = studioHdr->pSeqLabel(i);
        if (label && *label) out.emplace_back(label);
    }
}

void CDmeMatSysMDLDag::GetActivityList(std::vector<std::string>& out) {
    out.clear();
    const CStudioHdr* studioHdr = GetStudioHdr();
    if (!studioHdr) return;
    std::set<std::string, NoCaseLess> seen;
    for (int i = 0; i < studioHdr->GetNumSeq(); ++i) {
        if (!IsListedSequence(*studioHdr, i)) continue;
        const char* activity = studioHdr->pSeqActivityName(i);
        // The set only decides whether a name is new; the output keeps sequence order and the
        // first spelling. Activities "Run", "Idle", "RUN" give "Run", "Idle".
        if (activity && *activity && seen.insert(activity).second) out.emplace_back(activity);
    }
}

int CDmeMatSysMDLDag::SelectSequence(const char* name) {
    if (!name || !*name) return -1;
    CDmeMDL* mdl = CastElement<CDmeMDL>(GetShape());
    const CStudioHdr* studioHdr = GetStudioHdr();
    if (!mdl || !studioHdr) return -1;
    int selected = -1;
    for (int i = 0; i < studioHdr->GetNumSeq(); ++i) {
        // The hidden flag is not tested here, so a sequence missing from the list can still be
        // selected by its name.
        const char* label = studioHdr->pSeqLabel(i);
        if (label && !K_StrCompareNoCase(label, name)) {
            selected = i;
            break;
        }
    }
    if (selected < 0) {
        // An unknown name falls back to sequence 0, whereas an empty name returned earlier and
        // left the shape as it was.
        mdl->SetValueInt("sequence", 0);
        return -1;
    }
    mdl->SetValueInt("sequence", selected);
    float poseParameters[kMaxStudioPoseParameters];
    GetDefaultPoseParameters(studioHdr, poseParameters);
    const int lastFrame = GetSequenceLastFrame(studioHdr, selected, poseParameters);
    // A single-frame sequence has last frame 0 and answers 1, so the caller still gets a non-zero
    // length.
    return lastFrame != 0 ? lastFrame : 1;
}

// The shape keeps time in seconds and a tick is a tenth of a millisecond: 15000 ticks become 1.5.
void CDmeMatSysMDLDag::SetTime(DmeTime_t time) {
    if (CDmeMDL* mdl = CastElement<CDmeMDL>(GetShape()))
        mdl->SetValueFloat("time", float(time.GetTenthsOfMS()) * 0.0001f);
}

void CDmeMatSysMDLDag::SetFrame(float frame) {
    // Dividing by the shape's own playback rate gives seconds: frame 60 at a rate of 30 stores
    // 2.0.
    if (CDmeMDL* mdl = CastElement<CDmeMDL>(GetShape()))
        mdl->SetValueFloat("time", frame / mdl->GetValueFloat("playbackrate"));
}

// DMX node ----------------------------------------------------------------------------------

void CDmeMatSysDMXDag::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_DmxRoot.Init(this, "dmxRoot");
}

void CDmeMatSysDMXDag::DrawHierarchy(CDmeDrawSettings* drawSettings) {
    DrawDagInPreviewState(this, drawSettings);
}

// MPP node ----------------------------------------------------------------------------------

void CDmeMatSysMPPDag::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_MppRoot.Init(this, "mppRoot");
}

void CDmeMatSysMPPDag::DrawHierarchy(CDmeDrawSettings* drawSettings) {
    DrawDagInPreviewState(this, drawSettings);
}

CDmeSequenceList* CDmeMatSysMPPDag::GetSequenceListElement() const {
    const CDmElement* root = m_MppRoot.GetElement();
    if (!root || !root->FindAttribute("sequenceList")) return nullptr;
    return root->GetValueElement<CDmeSequenceList>("sequenceList");
}

void CDmeMatSysMPPDag::GetSequenceList(std::vector<std::string>& out) {
    out.clear();
    const CDmeSequenceList* list = GetSequenceListElement();
    if (!list) return;
    std::vector<CDmeSequenceBase*> sorted;
    list->GetSortedSequences(sorted);
    // Unlike the MDL node, unnamed sequences stay in the list as empty strings. Entries that are
    // not a CDmeSequence are listed as well, though SelectSequence passes over them.
    for (const CDmeSequenceBase* sequence : sorted) out.emplace_back(sequence->GetName() ? sequence->GetName() : "");
}

void CDmeMatSysMPPDag::GetActivityList(std::vector<std::string>& out) {
    out.clear();
    const CDmeSequenceList* list = GetSequenceListElement();
    if (!list) return;
    std::vector<CDmeSequenceBase*> sorted;
    list->GetSortedSequences(sorted);
    std::set<std::string, NoCaseLess> seen;
    for (const CDmeSequenceBase* sequence : sorted) {
        const CDmElement* activity = sequence->m_Activity.GetElement();
        const char* name = activity ? activity->GetName() : nullptr;
        if (name && *name && seen.insert(name).second) out.emplace_back(name);
    }
}

int CDmeMatSysMPPDag::SelectSequence(const char* name) {
    // The old selection goes first, so each failing return below leaves nothing selected and
    // SetTime idle. Sequence and operators must change together, as SetTime evaluates one with the
    // other.
    m_hSelectedSequence.Set(DMELEMENT_HANDLE_INVALID);
    m_SelectedOperators.RemoveAll();
    if (!name || !*name) return -1;
    const CDmeSequenceList* list = GetSequenceListElement();
    if (!list) return -1;
    for (int i = 0; i < list->m_Sequences.Count(); ++i) {
        CDmeSequenceBase* entry = list->m_Sequences[i];
        if (!entry || K_StrCompareNoCase(entry->GetName(), name) != 0) continue;
        CDmeSequence* sequence = CastElement<CDmeSequence>(entry);
        // The search goes on after a name match of another type, so a later plain sequence with
        // the same name is still found.
        if (!sequence) continue;
        m_hSelectedSequence.Set(sequence);
        sequence->PrepareForPlayback(m_SelectedOperators);
        return sequence->GetFrameCount(FrameRate_t{30, 10000});
    }
    return -1;
}

void CDmeMatSysMPPDag::SetTime(DmeTime_t time) {
    if (CDmeSequence* sequence = m_hSelectedSequence.Get()) sequence->EvaluateAtTime(m_SelectedOperators, time);
}

void CDmeMatSysMPPDag::SetFrame(float frame) {
    // Rounds to the nearest tick at 10000 ticks a second: frame 1 gives 333, frame 2 gives 667 and
    // frame 30 gives 10000.
    const double ticks = std::floor(double(frame * 333.33334f) + 0.5);
    // NaN, the one value unequal to itself, becomes 0. The clamp must come before the cast, since
    // converting a double outside the int32_t range is undefined.
    const double clamped = ticks != ticks ? 0.0 : std::fmin(std::fmax(ticks, double(DmeTime_t::kMinTicks)),
                                                             double(DmeTime_t::kMaxTicks));
    IDmeMatSysModel* model = this;
    model->SetTime(DmeTime_t(int32_t(clamped)));
}
