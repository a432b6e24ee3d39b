// The mesh optimiser: cuts every mesh of every model and LOD into strip
// groups (one vertex and index buffer each) and strips (draw calls) that
// respect one hardware variant's bone limits, and lays the result out as an
// optimised-mesh (.vtx) file image. Writing it to disk, the dumps and the
// checks that need the whole model live in vtxwriter.h.
#pragma once

#include "compiler/output/vtxinput.h"

#include <cstdint>
#include <memory>
#include <vector>

struct mstudioboneweight_t;

// One hardware variant of the optimised-mesh file.
struct VtxVariant {
    const char* suffix;        // ".dx90.vtx"
    const char* glviewSuffix;  // ".dx90.glview"
    int32_t vertCacheSize;
    int32_t maxBonesPerStrip;
    int32_t maxBonesPerFace;
    int32_t maxBonesPerVert;
    bool softwareBones;  // asked for; only honoured for a model that has bones
    bool isDX90;
};

extern const VtxVariant kVtxVariantSW;
extern const VtxVariant kVtxVariantDX80;
extern const VtxVariant kVtxVariantDX90;

// Merges entries naming the same bone (weights added, the later entry set
// to 0), moves zero weights to the end by neighbour swaps and sets numbones
// to the non-zero entries. Idempotent.
void TidyVertexBoneWeights(mstudioboneweight_t* weights);
void TidyVertexBoneWeights(VtxVertex* vertex);

// The model bones loaded into the hardware slots of one strip, slot order.
// Bones are added through Add so that the slot table stays in step; model
// bones are below 256 (a .vvd weight names its bone in a byte).
struct VtxBoneState {
    std::vector<int32_t> bones;
    int32_t SlotOf(int32_t bone) const;  // -1 when not held
    // Takes the next slot for a bone not yet held; returns its slot.
    int32_t Add(int32_t bone);

private:
    int16_t m_slot[256] = {};  // slot + 1 of each bone, 0 when not held
};
// The model bone held in hardware slot i; a bad slot prints
// "GetNthBoneGlobalID() Failure" and gives -1.
int32_t GetNthBoneGlobalID(const VtxBoneState& state, int32_t i);

// Byte sizes of the file's sections, for the size table.
struct VtxSectionSizes {
    int32_t bodyParts = 0, models = 0, modelLODs = 0, meshes = 0, stripGroups = 0, strips = 0, verts = 0,
            indices = 0, boneChanges = 0, everything = 0;
};

struct VtxBuildResult {
    std::vector<uint8_t> file;
    VtxSectionSizes sizes;
    int32_t flexedVertsWithManyBones = 0;  // vertices of flexed groups on more than one bone
};

// Builds the file image of one variant. Fatal input (a vertex on more than
// three bones, a mesh too large for 16-bit indices, a corner outside its
// mesh) ends the compile through MdlError.
void BuildOptimisedMeshFile(const VtxModelInput& input, const VtxVariant& variant, VtxBuildResult* result);

// Builds the file images of several variants at once, every mesh of every
// variant on its own thread. What building a variant prints, and its
// failure, wait for Finish(variant), so that a caller finishing the
// variants in order sees exactly what building them one by one would show.
class VtxFilesBuild {
public:
    VtxFilesBuild();
    ~VtxFilesBuild();
    // Builds every mesh of every variant, then lays out each file image.
    void Run(const VtxModelInput& input, const std::vector<const VtxVariant*>& variants);
    // Replays the variant's output and failure, then gives its file image.
    VtxBuildResult& Finish(size_t variant);

private:
    struct Plan;
    std::unique_ptr<Plan> plan_;
    std::vector<VtxBuildResult> results_;
};
