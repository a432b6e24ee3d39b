// Records of the final bone table and of the script's bone commands.
#pragma once

#include "compiler/state/compilelimits.h"
#include "foundation/mathlib.h"

#include <cstdint>
#include <string>
#include <vector>

// Usage flags of a final bone (and of a source node).
constexpr uint32_t BONE_USED_BY_PROCEDURAL = 0x4;
constexpr uint32_t BONE_USED_BY_HITBOX = 0x100;
constexpr uint32_t BONE_USED_BY_ATTACHMENT = 0x200;
constexpr uint32_t BONE_USED_BY_VERTEX_LOD0 = 0x400;  // LOD k: 0x400 << k
constexpr uint32_t BONE_USED_BY_VERTEX_MASK = 0x3FC00;
constexpr uint32_t BONE_USED_BY_BONE_MERGE = 0x40000;
constexpr uint32_t BONE_ALWAYS_SETUP = 0x80000;
constexpr uint32_t BONE_HAS_LIMIT_QUAT = 0x100000;

// One bone of the compiled model. Parents precede their children.
struct s_finalbone_t {
    char name[MAX_NAME] = {};
    int32_t parent = -1;
    int32_t linkIndex = 0;
    bool isPredefined = false;
    matrix3x4_t originalLocal;
    matrix3x4_t localMatrix;
    matrix3x4_t realignMatrix;
    bool hasRealign = false;
    matrix3x4_t boneToPose;
    uint32_t usageFlags = 0;
    Quaternion limitQuat;
    bool isDefined = false;
    int32_t physicsBone = -1;  // index of its collision solid, -1 when none
    // Parent-relative bind position and rotation (radians), derived from
    // boneToPose once the table is final.
    Vector pos;
    RadianEuler rot;
};

// `$renamebone` row.
struct s_renamebone_t {
    char from[MAX_NAME] = {};
    char to[MAX_NAME] = {};
};

// `$renamebonesubstr` row.
struct s_renamebonesubstr_t {
    char pattern[MAX_NAME] = {};
    char replacement[MAX_NAME] = {};
};

// `$definebone` entry.
struct s_importbone_t {
    char name[MAX_NAME] = {};
    char parent[MAX_NAME] = {};  // empty for a root
    matrix3x4_t localMatrix;
    bool hasRealign = false;
    matrix3x4_t realignMatrix;
    bool afterSources = false;  // placed after the sources' bones
};

// Procedural bones of a procedural-bone file: the bone, the bones that drive
// it, and the indices the bone pass resolves (-1 until then).
struct s_axisinterpbone_t {
    char boneName[MAX_NAME] = {};
    char controlName[MAX_NAME] = {};
    int32_t bone = -1;
    int32_t control = -1;
    int32_t axis = 0;  // the control's rotation axis that picks the pose
    Vector pos[6];
    Quaternion quat[6];
};

// One pose of a quaternion-interpolation bone: when the control's rotation
// is near `trigger` (within `tolerance`), the bone takes `pos` and `quat`.
struct s_quatinterptrigger_t {
    float tolerance = 1.0f;
    Quaternion trigger;
    Vector pos;
    Quaternion quat;
};

struct s_quatinterpbone_t {
    char boneName[MAX_NAME] = {};
    char parentName[MAX_NAME] = {};
    char controlParentName[MAX_NAME] = {};
    char controlName[MAX_NAME] = {};
    int32_t bone = -1;
    int32_t control = -1;
    std::vector<s_quatinterptrigger_t> triggers;
};

struct s_aimatbone_t {
    char boneName[MAX_NAME] = {};
    char parentName[MAX_NAME] = {};
    char aimName[MAX_NAME] = {};  // an attachment or a bone
    int32_t bone = -1;
    int32_t parent = -1;
    int32_t aimBone = -1;
    int32_t aimAttachment = -1;
    Vector aimVector;
    Vector upVector;
    Vector basePos;
};

// `$hierarchy` / `$insertbone` pair.
struct s_forcedhierarchy_t {
    char childName[MAX_NAME] = {};
    char parentName[MAX_NAME] = {};
};

// `$jointsurfaceprop` entry.
struct s_jointsurfaceprop_t {
    char jointName[MAX_NAME] = {};
    char surfaceProp[MAX_NAME] = {};
};

// `$jointcontents` entry.
struct s_jointcontents_t {
    char jointName[MAX_NAME] = {};
    int32_t contents = 0;
};

// Bone controller (`$controller`).
struct s_bonecontroller_t {
    char name[MAX_NAME] = {};  // bone name as given
    int32_t bone = -1;
    int32_t type = 0;          // axis bit in the low 18 bits
    int32_t inputfield = 0;
    float start = 0.0f;
    float end = 0.0f;
};

// Jiggle bone with its documented defaults.
constexpr uint32_t JIGGLE_IS_FLEXIBLE = 0x01;
constexpr uint32_t JIGGLE_IS_RIGID = 0x02;
constexpr uint32_t JIGGLE_HAS_YAW_CONSTRAINT = 0x04;
constexpr uint32_t JIGGLE_HAS_PITCH_CONSTRAINT = 0x08;
constexpr uint32_t JIGGLE_HAS_ANGLE_CONSTRAINT = 0x10;
constexpr uint32_t JIGGLE_HAS_LENGTH_CONSTRAINT = 0x20;
constexpr uint32_t JIGGLE_HAS_BASE_SPRING = 0x40;

struct s_jigglebone_t {
    char boneName[MAX_NAME] = {};
    int32_t bone = -1;  // final bone, once resolved
    uint32_t flags = 0;
    float length = 10.0f;
    float tipMass = 0.0f;
    float yawStiffness = 100.0f;
    float yawDamping = 0.0f;
    float pitchStiffness = 100.0f;
    float pitchDamping = 0.0f;
    float alongStiffness = 100.0f;
    float alongDamping = 0.0f;
    float angleLimit = 0.0f;
    float minYaw = 0.0f;
    float maxYaw = 0.0f;
    float yawFriction = 0.0f;
    float yawBounce = 0.0f;
    float minPitch = 0.0f;
    float maxPitch = 0.0f;
    float pitchFriction = 0.0f;
    float pitchBounce = 0.0f;
    float baseMass = 0.0f;
    float baseStiffness = 100.0f;
    float baseDamping = 0.0f;
    float baseMinLeft = -100.0f;
    float baseMaxLeft = 100.0f;
    float baseLeftFriction = 0.0f;
    float baseMinUp = -100.0f;
    float baseMaxUp = 100.0f;
    float baseUpFriction = 0.0f;
    float baseMinForward = -100.0f;
    float baseMaxForward = 100.0f;
    float baseForwardFriction = 0.0f;
};

// One link of an IK chain.
struct s_iklink_t {
    int32_t bone = -1;
    Vector kneeDir;
};

// IK chain (`$ikchain`): the foot bone and its two parents.
struct s_ikchain_t {
    char name[MAX_NAME] = {};
    char boneName[MAX_NAME] = {};
    int32_t axis = 0;
    float value = 0.0f;
    float height = 0.0f;
    float radius = 0.0f;
    float floor = 0.0f;
    Vector center;
    Vector kneeDir;
    int32_t linkCount = 0;
    s_iklink_t link[3];
};

// IK lock (`$iklock`).
struct s_iklock_t {
    char name[MAX_NAME] = {};
    int32_t chain = -1;
    float posWeight = 0.0f;
    float localQWeight = 0.0f;
};

// One hitbox.
struct s_hitbox_t {
    char name[MAX_NAME] = {};      // bone name as given
    char hitboxName[MAX_NAME] = {};
    int32_t bone = -1;
    int32_t group = 0;
    Vector bmin;
    Vector bmax;
    int32_t words[4] = {};         // the four words after the box, copied as they stand
};

// A named set of hitboxes (`$hboxset`).
struct s_hitboxset_t {
    char hitboxSetName[MAX_NAME] = {};
    std::vector<s_hitbox_t> hitboxes;  // at most MAXSTUDIOHITBOXES
};

// A bone flex driver bound to the final bones and flex controllers: the
// bone's translation component drives the controller over [min, max].
struct s_boneflexdrivercontrol_t {
    int32_t boneComponent = 0;  // 0 x, 1 y, 2 z
    int32_t flexControllerIndex = 0;
    float min = 0.0f;
    float max = 1.0f;
};
struct s_boneflexdriver_t {
    int32_t boneIndex = 0;
    std::vector<s_boneflexdrivercontrol_t> controls;
};
