// Records of the model's parts: materials and textures, flexes, `$model`
// entries with their eyeballs, body parts and LOD commands.
#pragma once

#include "compiler/state/compilelimits.h"
#include "compiler/state/sourcerecords.h"
#include "foundation/mathlib.h"

#include <cstdint>
#include <string>
#include <vector>

// Global material (`AddMaterialName`).
struct s_material_t {
    char name[MAX_PATHNAME] = {};
    bool relative = false;  // the name carries its own folder
    int slot = -1;          // position in the material order, -1 until assigned
};

// Global texture of the written model.
struct s_texture_t {
    char name[MAX_PATHNAME] = {};
    int flags = 0;
    int parent = -1;  // material it came from
};

// A "-t" replacement of a texture name.
struct s_texturereplacement_t {
    char sourceName[MAX_PATHNAME] = {};
    char replacementName[MAX_PATHNAME] = {};
};

// Flex description: the name of one flex.
struct s_flexdesc_t {
    char name[MAX_NAME] = {};
};

// Flex key: one flex of one `$model` with its target values.
struct s_flexkey_t {
    int flexdesc = -1;
    int flexpair = -1;  // paired description for stereo flexes, -1 when none
    s_loadedsource_t* source = nullptr;
    char animationName[260] = {};
    int imodel = -1;
    float target[4] = {};
    float split = 0.0f;
    float decay = 1.0f;
};

// Flex controller.
struct s_flexcontroller_t {
    char name[MAX_NAME] = {};
    char type[MAX_NAME] = {};
    float min = 0.0f;
    float max = 1.0f;
};

// One operation of a flex rule's expression.
struct s_flexop_t {
    int op = 0;
    int index = 0;      // controller or flex index, for the operations that take one
    float value = 0.0f; // constant, for the operation that takes one
};

// Flex rule: the expression that drives one flex description.
struct s_flexrule_t {
    int flex = -1;
    std::vector<s_flexop_t> ops;
};

// Mouth.
struct s_mouth_t {
    int flexdesc = -1;
    char boneName[MAX_NAME] = {};
    int bone = -1;
    Vector forward;
};

// Eyeball of one `$model`.
struct s_eyeball_t {
    char name[MAX_NAME] = {};
    int bone = -1;  // node index in the model's source
    Vector org;     // in bone space
    float zOffset = 0.0f;
    float radius = 0.0f;
    Vector up;
    Vector forward;
    int texture = -1;
    float irisScale = 0.0f;
    int upperlidflexdesc = -1;
    int lowerlidflexdesc = -1;
    int upperflexdesc[3] = {-1, -1, -1};
    int lowerflexdesc[3] = {-1, -1, -1};
    float uppertarget[3] = {};
    float lowertarget[3] = {};
};

// The faces of one material of one LOD of a `$model`; the corners index
// s_model_t::lodVertices.
struct s_lodmesh_t {
    int material = 0;  // material ordinal of the model's source
    std::vector<s_face_t> faces;
};

// One LOD of a `$model`: its meshes, by material ordinal order.
struct s_lodmodel_t {
    std::vector<s_lodmesh_t> meshes;
    int newVertexCount = 0;  // vertices this LOD added to lodVertices
};

// One `$model` / `$body` entry.
struct s_model_t {
    char name[MAX_NAME] = {};
    char filename[MAX_PATHNAME] = {};
    s_loadedsource_t* source = nullptr;
    float scale = 1.0f;
    int numeyeballs = 0;
    s_eyeball_t eyeball[MAXEYEBALLS];

    // Filled by the LOD pass. lodSource[k] is the source of LOD k (the
    // model's own one unless a replacemodel names another); lodCount is 0
    // for a model named "blank".
    int lodCount = 0;
    s_loadedsource_t* lodSource[MAX_NUM_LODS] = {};
    // The vertices of every LOD: the LOD 0 vertices of the model's source in
    // their order, then each LOD's new ones; bones are final bone indices.
    std::vector<s_vertexinfo_t> lodVertices;
    std::vector<uint32_t> lodVertexMask;  // per vertex: bit k set when LOD k uses it
    s_lodmodel_t lod[MAX_NUM_LODS];
};

// Body part: a choice among models.
struct s_bodypart_t {
    char name[MAX_NAME] = {};
    int base = 0;
    std::vector<int> models;  // indices into the model table; -1 for a blank choice
};

// A bone replacement of a LOD (`replacebone`).
struct s_lodreplacement_t {
    char sourceName[MAX_NAME] = {};
    char replacementName[MAX_NAME] = {};
};

// A material replacement of a LOD (`replacematerial`).
struct s_lodmaterialreplacement_t {
    int materialIndex = -1;
    char replacementName[MAX_PATHNAME] = {};
};

// A model replacement of a LOD (`replacemodel`).
struct s_lodmodelreplacement_t {
    char modelName[MAX_NAME] = {};
    char sourceName[MAX_PATHNAME] = {};
    s_loadedsource_t* source = nullptr;
    bool reverse = false;
};

// One `$lod` command.
struct s_lodcommand_t {
    float switchPoint = 0.0f;
    std::vector<std::string> removedMaterials;
    std::vector<s_lodmaterialreplacement_t> materialReplacements;
    std::vector<s_lodreplacement_t> boneReplacements;
    std::vector<std::string> boneTreeCollapses;
    std::vector<s_lodmodelreplacement_t> modelReplacements;
    bool flexSwitch = false;  // keeps flexes in this LOD
    bool isShadowLod = false;
};
