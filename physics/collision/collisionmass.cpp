// Surface properties, the model's mass under $automass, the model-box
// growth by the collision model, and the compile step that drives the
// whole collision build.
#include "physics/collision/collisionmodel.h"

#include "foundation/keyvalues.h"
#include "foundation/strtools.h"
#include "platform/base/logging.h"
#include "platform/filesystem/filesystem.h"
#include "platform/physics/physics_interface.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// Set only once the manifest has parsed, so a failed read is tried again on the next call.
bool s_surfacePropertiesLoaded = false;

// One inch is 0.0254 m, and 0.0254 cubed gives this factor.
constexpr float CUBIC_INCHES_TO_CUBIC_METRES = 1.6387063e-5f;

// The two parts are joined without a separator, so gameDir must already end in one.
std::string HostGamePath(const char* relative) { return std::string(g_compileState.gameDir) + relative; }

// Whole file from the GAME search path; false when it cannot be read.
bool ReadGameFile(const char* name, std::string& text) {
    text.clear();
    if (IFileSystem* fs = g_pFullFileSystem) {
        FileHandle_t file = fs->Open(name, "rb", "GAME");
        if (file == FILESYSTEM_INVALID_HANDLE) return false;
        const unsigned size = fs->Size(file);
        text.resize(size);
        // An empty file skips the read and still counts as success, since 0 equals its size. A
        // short read returns false even though text has been resized.
        const int got = size ? fs->Read(text.data(), static_cast<int>(size), file) : 0;
        fs->Close(file);
        return got == static_cast<int>(size);
    }
    FILE* file = std::fopen(HostGamePath(name).c_str(), "rb");
    if (!file) return false;
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) text.append(buffer, got);
    // fread gives 0 both at the end and on an error, so the stream has to be asked which it was.
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

}  // namespace

void ResetSurfacePropertiesLoaded() { s_surfacePropertiesLoaded = false; }

void LoadSurfaceProperties() {
    IPhysicsSurfaceProps* props = g_collisionModules.surfaceProps;
    if (!props || s_surfacePropertiesLoaded) return;
    const char* manifestName = "scripts/surfaceproperties_manifest.txt";
    std::string manifestText;
    if (!ReadGameFile(manifestName, manifestText)) return;
    KeyValues* manifest = new KeyValues("surfaceproperties_manifest");
    if (manifest->LoadFromBuffer(manifestName, manifestText.c_str())) {
        for (KeyValues* key = manifest->GetFirstSubKey(); key; key = key->GetNextKey()) {
            if (K_StrCompareNoCase(key->GetName(), "file") != 0) continue;
            const char* fileName = key->GetString();
            std::string text;
            // A listed file that is missing is skipped; the others still count.
            if (ReadGameFile(fileName, text)) props->LoadSurfaceScript(fileName, text.c_str());
        }
        s_surfacePropertiesLoaded = true;
    }
    manifest->Destroy();
}

// Only a negative totalMass asks for computation; a mass that was set stays untouched. Volume in
// cubic metres times density gives kilograms: 1000 cubic inches at density 1000 come to about
// 16.39 kg.
void ComputeCollisionMass() {
    s_collisionmodel_t& model = g_JointedModel;
    if (model.totalMass >= 0.0f) return;
    IPhysicsSurfaceProps* props = g_collisionModules.surfaceProps;
    double total = 0.0;
    for (const s_collisionsolid_t& solid : model.solids) {
        // These defaults stand when there is no surface property module: a filled solid with
        // density 1000.
        float density = 1000.0f, thickness = 0.0f;
        if (props) {
            const int index = props->FindSurfaceIndex(GetBoneSurfaceProp(solid.name.c_str()));
            props->SurfacePhysicalParams(index, &density, &thickness, nullptr, nullptr);
        }
        // A positive thickness makes the solid a shell. A 10 inch cube has 600 square inches of
        // surface, so a thickness of 0.1 counts 60 cubic inches instead of 1000.
        const float volume = thickness > 0.0f ? solid.surfaceArea * thickness : solid.volume;
        total += static_cast<double>(volume) * CUBIC_INCHES_TO_CUBIC_METRES * density;
    }
    if (!g_quiet) Msg("Computed Mass: %.2f kg\n", total);
    model.totalMass = static_cast<float>(total);
}

void FinishCollisionModel() {
    s_collisionmodel_t& model = g_JointedModel;
    if (!model.pSrc && !model.blank) return;
    if (!g_collisionModules.collision) return;
    // The joint remap has to be ready before the solids are built and before the solid list is
    // finished.
    PrepareCollisionJoints();
    if (model.jointed)
        BuildJointedCollisionModel();
    else
        BuildSingleCollisionModel();
    // Solids made only by a per-joint setting carry no geometry; the file
    // cannot describe them.
    std::vector<s_collisionsolid_t>& solids = model.solids;
    // This must come before the list is finished: parents then resolve only to solids that stay,
    // and the indices stored in physicsBone match the written list.
    solids.erase(std::remove_if(solids.begin(), solids.end(), [](const s_collisionsolid_t& s) { return !s.solid; }),
                 solids.end());
    FinishCollisionSolidList();
    if (!g_quiet) Msg("Collision model completed.\n");
    // Runs after the solids have taken their final bone names, because surface properties are
    // looked up by those names.
    ComputeCollisionMass();
    // The model header carries the same total mass as the .phy.
    g_compileState.mass = model.totalMass;
}

void ExpandBoundsByCollisionModel(Vector& boundsMin, Vector& boundsMax) {
    const s_collisionmodel_t& model = g_JointedModel;
    if (model.jointed || model.solids.empty() || !model.solids.front().solid || !g_collisionModules.collision) return;
    Vector mins, maxs;
    const Vector zero;
    g_collisionModules.collision->SolidBounds(mins.Base(), maxs.Base(), model.solids.front().solid, zero.Base(),
                                              zero.Base());
    const Vector pad(0.25f, 0.25f, 0.25f);
    const Vector corners[2] = {mins - pad, maxs + pad};
    // Both corners go through Min and Max, so the box can grow but never shrink. A solid spanning
    // -1 to 1 on an axis stretches it to at least -1.25 to 1.25.
    for (const Vector& corner : corners) {
        boundsMin = boundsMin.Min(corner);
        boundsMax = boundsMax.Max(corner);
    }
}
