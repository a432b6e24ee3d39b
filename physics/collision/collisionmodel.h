// The collision model of a compile: the record the $collisionmodel /
// $collisionjoints commands fill, the solids built from it and the entry
// points the driver and the model writer call. One global instance lives in
// this library; CollisionModel_Register installs a reset hook that puts it
// back to its start state between compiles.
//
// This library sits above the script front end, so it reaches the tokenizer
// and the command table through the hooks handed to CollisionModel_Register.
#pragma once

#include "compiler/state/compilestate.h"
#include "foundation/mathlib.h"

#include <cstdint>
#include <string>
#include <vector>

struct PhysSolid;
class IPhysicsCollision;
class IPhysicsSurfaceProps;

constexpr int COLLISION_MAX_EXTRA_SOURCES = 24;  // $addconvexsrc slots; one more holds the primary source
constexpr int COLLISION_MAX_ARGUMENT = 255;      // characters kept of one block argument
constexpr int COLLISION_MAX_ALLTOALL = 32;       // names of one $jointcollidealltoall

// One source of a single-solid model with its placement.
struct s_collisionsource_t {
    s_loadedsource_t* source = nullptr;
    matrix3x4_t transform{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    bool concave = false;
};

// One solid of the model: a joint of a ragdoll or the whole model.
struct s_collisionsolid_t {
    std::string name;
    std::string parent;  // meaningful only when hasParent
    bool hasParent = false;
    float mass = 1.0f;
    float volume = 0.0f;       // cubic inches
    float surfaceArea = 0.0f;  // square inches
    float damping = 0.0f;
    float rotDamping = 0.0f;
    float inertia = 1.0f;
    float drag = -1.0f;  // -1: not written
    float massBias = 1.0f;
    PhysSolid* solid = nullptr;  // owned; null for a solid made only by a per-joint setting
};

enum JointConstraintType : int32_t { JOINT_FREE = 0, JOINT_FIXED = 1, JOINT_LIMIT = 2 };

struct s_jointconstraint_t {
    std::string jointName;
    int32_t axis = 0;  // 0 x, 1 y, 2 z
    int32_t type = JOINT_FREE;
    float limitMin = 0.0f;  // degrees
    float limitMax = 0.0f;
    float friction = 0.0f;  // the script value x 0.2
};

struct s_collisionpair_t {
    int32_t obj0 = -1, obj1 = -1;  // solid indices, filled when written
    std::string pName0, pName1;
};

struct s_jointmerge_t {
    std::string parent, child;
};

struct s_collisionmodel_t {
    s_loadedsource_t* pSrc = nullptr;  // primary source
    s_collisionsource_t sources[COLLISION_MAX_EXTRA_SOURCES + 1];
    bool jointed = false;
    bool assumeWorldSpace = false;
    bool concave = false;
    int32_t maxConvexPieces = 40;
    std::vector<int32_t> jointRemap;  // per primary-source bone; -1 = no joint
    std::string rootName;
    bool concavePerJoint = false;
    bool blank = false;
    // Solid list; parents precede children once the list is finished.
    std::vector<s_collisionsolid_t> solids;
    // Pairs and constraints in list order: the newest command first.
    std::vector<s_collisionpair_t> collisionPairs;
    float totalMass = 1.0f;  // -1: computed ($automass)
    std::vector<s_jointconstraint_t> constraints;
    int32_t primaryVertexCount = 0;
    bool hasMassCenter = false;
    bool noSelfCollisions = false;
    bool remove2D = false;
    Vector massCenter;
    float damping = 0.0f;
    float rotDamping = 0.0f;
    float inertia = 1.0f;
    float drag = -1.0f;
    std::string textBlock;  // $collisiontext, as collected
    std::vector<s_jointmerge_t> jointMerges;
    float animFrictionTimeIn = 0.0f;
    float animFrictionTimeOut = 0.0f;
    float animFrictionTimeHold = 0.0f;
    int32_t animFrictionMin = 1;
    int32_t animFrictionMax = 1;
    bool animFrictionEnabled = false;
};

// Process-wide settings beside the record.
struct CollisionSettings {
    float weldPositionTolerance = 0.0f;
    float weldNormalTolerance = 0.999f;
    bool allowCostly = false;  // cleared at the start of every block
};

extern s_collisionmodel_t g_JointedModel;
extern CollisionSettings g_collisionSettings;

// What the collision commands need from the script front end.
struct CollisionScriptHooks {
    bool (*readToken)(bool crossline) = nullptr;  // next token into the token buffer; false at the end
    bool (*tokenOnLine)() = nullptr;              // another token follows on this line
    void (*ungetToken)() = nullptr;               // the next readToken gives the same token
    const char* (*token)() = nullptr;             // the last token read
    void (*registerCommand)(const char* name, void (*handler)()) = nullptr;
    // Bone renaming of the bone table ($renamebone …); null: names as given.
    const char* (*applyBoneRenames)(const char* name) = nullptr;
};

// Keeps the hooks, registers $collisionmodel, $collisionjoints and
// $collisiontext through hooks.registerCommand and installs the reset hook.
// Idempotent; the driver calls it once at start-up.
void CollisionModel_Register(const CollisionScriptHooks& hooks);

// Command handlers (the command token has just been read).
void Cmd_CollisionModel(bool jointed);
void Cmd_CollisionText();
void ParseCollisionCommands();

// The compile step after the bone table is final (and before the model is
// written): joints, pieces, solids, mass. Does nothing without a
// $collisionmodel / $collisionjoints.
void FinishCollisionModel();

// Grows the model's box by the single solid's box (padded by 0.25); nothing
// for jointed models or without solids.
void ExpandBoundsByCollisionModel(Vector& boundsMin, Vector& boundsMax);

// Back to the start state: solids destroyed, settings defaulted.
void ResetCollisionModel();

// --- shared inside the library
struct CollisionModules {
    IPhysicsCollision* collision = nullptr;
    IPhysicsSurfaceProps* surfaceProps = nullptr;
};
extern CollisionModules g_collisionModules;
const CollisionScriptHooks& CollisionHooks();

// The bone name as the bone table sees it (after renames).
std::string CollisionRenamedBone(const char* name);
// Index of the primary-source bone of that name (renames applied to both,
// case-insensitive); -1 when none or without a primary source.
int FindCollisionSourceBone(const char* name);
// Index of the solid of that name (case-insensitive), -1 when none.
int FindCollisionSolid(const char* name);
// The solid of that name, made from the primary source's bone when missing
// (per-joint settings); null when the source lacks the bone.
s_collisionsolid_t* FindOrAddCollisionSolid(const char* boneName);
// Merges joint `child` into joint `parent` (indices into jointRemap).
void MergeCollisionJoints(int parent, int child);

// Loads the surface properties of the game into the physics module (once
// per compile).
void LoadSurfaceProperties();
void ResetSurfacePropertiesLoaded();
// Joint preparation (before the pieces) and the finishing of the solid list.
void PrepareCollisionJoints();
void FinishCollisionSolidList();
// The pieces and solids of the model.
void BuildJointedCollisionModel();
void BuildSingleCollisionModel();
// $automass.
void ComputeCollisionMass();

// Ragdoll limits of one solid against its parent: {min, max, friction} per axis.
struct RagdollLimits {
    float axis[3][3] = {};
};
// The solid must have a parent; *parentIndex receives the parent's position.
// Fatal when either is not a solid or a constraint is badly placed.
RagdollLimits ComputeRagdollLimits(int solidIndex, int* parentIndex);
