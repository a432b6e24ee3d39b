// The table of DMX formats and their step lists.
#include "dmxformats/formatupdaters.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "datamodel/datamodel.h"
#include "dmxformats/updatesteps/updatesteps.h"

namespace {

// Holds each format's current version with the steps that lead up to it, and runs those steps on a
// loaded file. A step's place in its list is its version: entry 0 takes version 1 to 2, entry 1
// takes 2 to 3. A new step therefore goes at the end, together with a raised version number,
// because one inserted earlier would shift the meaning of versions already written. The table is
// checked while compiling and then wrapped into one updater per row.
constexpr DmUpdateStepFn kStandardSteps[] = {
    ConvertTimeAttributes,
    SplitTransformSelectionGroups,
    ConvertBalanceToStereo,
    CreateAnimationSetGroups,
    MoveLightsIntoTransforms,
    TypeTransformControls,
    ConvertJointTransformsToJointList,
    ConvertSelectionGroupsToControlGroups,
    ConvertMultilevelControls,
    RemoveStaleControlAttributes,
    MoveDisplaySetsToAnimationSets,
    CreateBookmarkSets,
    FlattenAnimationSetGroups,
    RemoveEmbeddedConstraintAttributes,
    MergeTransformControlHalves,
    RemoveProceduralPresetGroups,
    RemoveDisplaySets,
};
// The standard list with ConvertSessionSettings added as the fifteenth step. From there on,
// session versions run one ahead: MergeTransformControlHalves leads to version 16 in the standard
// list but to version 17 here.
constexpr DmUpdateStepFn kSessionSteps[] = {
    ConvertTimeAttributes,
    SplitTransformSelectionGroups,
    ConvertBalanceToStereo,
    CreateAnimationSetGroups,
    MoveLightsIntoTransforms,
    TypeTransformControls,
    ConvertJointTransformsToJointList,
    ConvertSelectionGroupsToControlGroups,
    ConvertMultilevelControls,
    RemoveStaleControlAttributes,
    MoveDisplaySetsToAnimationSets,
    CreateBookmarkSets,
    FlattenAnimationSetGroups,
    RemoveEmbeddedConstraintAttributes,
    ConvertSessionSettings,
    MergeTransformControlHalves,
    RemoveProceduralPresetGroups,
    RemoveDisplaySets,
};
// Numbered on its own, apart from the standard list: a preset of version 2 starts at
// CreateAnimationSetGroups, which is the fourth standard step.
constexpr DmUpdateStepFn kPresetSteps[] = {ConvertBalanceToStereo, CreateAnimationSetGroups,
                                           ConvertMultilevelControls};
constexpr DmUpdateStepFn kParticleSteps[] = {RenameParticleOperators};
// For formats still at version 1, which have nothing to upgrade.
constexpr std::span<const DmUpdateStepFn> kNoSteps;

// The table refers to the step arrays through these spans and copies no steps. Their sizes feed
// the version check below.
constexpr std::span<const DmUpdateStepFn> kStandard(kStandardSteps);
constexpr std::span<const DmUpdateStepFn> kSession(kSessionSteps);
constexpr std::span<const DmUpdateStepFn> kPreset(kPresetSteps);
constexpr std::span<const DmUpdateStepFn> kParticle(kParticleSteps);

// Several formats share kStandard, so a step added there needs the version raised in every row
// that uses it. Row order is also the index order of GetDmFormatUpdater, and so the order in which
// Init registers the updaters.
constexpr DmFormatInfo_t kFormats[] = {
    {"dmx", "Generic DMX", "dmx", 18, "binary", kStandard},
    {"movieobjects", "Generic MovieObjects", "dmx", 18, "binary", kStandard},
    {"qmv", "Generic QMV", "dmx", 18, "binary", kStandard},
    {"qmv_settings", "QMV Settings", "dmx", 18, "keyvalues2", kStandard},
    {"qmv_session", "QMV Session", "dmx", 19, "binary", kSession},
    {"qmv_trackgroup", "QMV TrackGroup", "dmx", 18, "binary", kStandard},
    {"pcf", "Particle Configuration File", "pcf", 2, "binary", kParticle},
    {"gui", "Compiled GUI file", "gui", 1, "keyvalues2", kNoSteps},
    {"schema", "Schema description file", "sch", 1, "keyvalues2", kNoSteps},
    {"preset", "Preset File", "dmx", 4, "keyvalues2", kPreset},
    {"facial_animation", "Facial Animation File", "dmx", 18, "binary", kStandard},
    {"model", "DMX Model", "dmx", 18, "binary", kStandard},
    {"ved", "Kgui editor file", "ved", 1, "keyvalues2", kNoSteps},
    {"mks", "Make sheet file", "mks", 1, "keyvalues2", kNoSteps},
    {"mp_preprocess", "DMX Model Pipeline Preprocess File", "mpp", 1, "keyvalues2", kNoSteps},
    {"mp_root", "DMX Model Pipeline Root Script File", "root", 1, "keyvalues2", kNoSteps},
    {"mp_model", "DMX Model Pipeline Model Script File", "model", 1, "keyvalues2", kNoSteps},
    {"mp_anim", "DMX Model Pipeline Animation Script File", "anim", 1, "keyvalues2", kNoSteps},
    {"mp_physics", "DMX Model Pipeline Physics Script File", "physics", 1, "keyvalues2", kNoSteps},
    {"mp_hitbox", "DMX Model Pipeline Hitbox Script File", "hitbox", 1, "keyvalues2", kNoSteps},
    {"mp_materialgroup", "DMX Model Pipeline Material Group Script File", "materialgroup", 1, "keyvalues2",
     kNoSteps},
    {"mp_keyvalues", "DMX Model Pipeline KeyValues Script File", "keyvalues", 1, "keyvalues2", kNoSteps},
    {"mp_eyes", "DMX Model Pipeline Eyes Script File", "eyes", 1, "keyvalues2", kNoSteps},
    {"mp_bonemask", "DMX Model Pipeline Bone Mask Script File", "bonemask", 1, "keyvalues2", kNoSteps},
    {"tex", "Texture Configuration File", "tex", 1, "keyvalues2", kNoSteps},
    {"world", "World Files", "wld", 1, "binary", kNoSteps},
    {"worldnode", "World Node Files", "wnd", 1, "binary", kNoSteps},
};
constexpr int kFormatCount = int(std::size(kFormats));
static_assert(kFormatCount == 27);

// Every list upgrades each older version exactly once.
constexpr bool EveryListMatchesItsVersion() {
    // For example, "pcf" at version 2 needs one step and "gui" at version 1 needs none.
    for (const DmFormatInfo_t& f : kFormats)
        if (int(f.steps.size()) != f.currentVersion - 1) return false;
    return true;
}
static_assert(EveryListMatchesItsVersion(), "a format's step list must have (version - 1) entries");

// Expands one index per table row, so every updater is built directly from its row and a new row
// needs no change here.
constexpr auto MakeUpdaters() {
    return [&]<size_t... I>(std::index_sequence<I...>) {
        return std::array<CDmFormatUpdater, sizeof...(I)>{CDmFormatUpdater(kFormats[I])...};
    }(std::make_index_sequence<std::size(kFormats)>());
}
// Not const, because GetDmFormatUpdater gives out plain pointers to these elements.
std::array<CDmFormatUpdater, std::size(kFormats)> s_Updaters = MakeUpdaters();

}  // namespace

bool CDmFormatUpdater::Update(CDmElement** root, int sourceVersion) {
    if (!root || !*root) return false;
    // A file newer than this table cannot be brought back to the current version, so it fails.
    if (sourceVersion > m_Info.currentVersion) return false;
    // The handle is kept rather than the pointer, since a step may change which element stands
    // behind it; the pointer is looked up again after the last step.
    const DmElementHandle_t rootHandle = (*root)->GetHandle();
    // Versions below 1 start at the first step. A "dmx" file of version 16 starts at index 15 and
    // runs the last two steps, reaching 18.
    size_t index = size_t(std::max(sourceVersion - 1, 0));
    // Already current: succeeds without touching the marks or the root.
    if (index >= m_Info.steps.size()) return true;
    // The first step marks with true, so marks left from an earlier update must go first.
    ClearUpdateVisitMarks((*root)->GetFileId());
    bool mark = true;
    for (; index < m_Info.steps.size(); ++index) {
        // A failing step ends the update at once. Changes made by the steps before it stay, and
        // the caller's root pointer is not refreshed.
        if (!RunUpdateStep(m_Info.steps[index], rootHandle, mark)) return false;
        // Flipping the value keeps one step's marks from counting as visited in the next, so a
        // single clearing serves the whole run.
        mark = !mark;
    }
    *root = g_pDataModel->GetElement(rootHandle);
    // Fails with a null root when the steps have left no element behind the handle.
    return *root != nullptr;
}

int GetDmFormatUpdaterCount() { return kFormatCount; }

// The updaters stay owned by the static array; an index outside the table gives null.
IDmFormatUpdater* GetDmFormatUpdater(int index) {
    return index >= 0 && index < kFormatCount ? &s_Updaters[size_t(index)] : nullptr;
}
