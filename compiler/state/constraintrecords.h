// Constraint bones and twist bones: procedural bones read from rig
// constraints of element sources.
#pragma once

#include "compiler/state/compilelimits.h"
#include "foundation/mathlib.h"

#include <cstdint>
#include <vector>

struct s_constraintbonetarget_t {
    char boneName[MAX_NAME] = {};
    int32_t bone = -1;  // resolved by the compiler
    float weight = 0.0f;
    Vector offset;
    Quaternion offsetRotation;
};

struct s_constraintboneslave_t {
    char boneName[MAX_NAME] = {};
    int32_t bone = -1;
    Vector basePosition;
    Quaternion baseOrientation;
};

// A constraint bone: targets and the slave they drive. The concrete classes
// below say how the targets combine.
class CConstraintBoneBase {
public:
    virtual ~CConstraintBoneBase() = default;

    // Same kind, same slave and the same targets with the same values; the
    // compile keeps only one of two equal constraints.
    bool IsEqual(const CConstraintBoneBase& other) const;

    std::vector<s_constraintbonetarget_t> targets;
    s_constraintboneslave_t slave;
};

class CPointConstraint : public CConstraintBoneBase {};
class COrientConstraint : public CConstraintBoneBase {};
class CParentConstraint : public CConstraintBoneBase {};

class CAimConstraint : public CConstraintBoneBase {
public:
    Quaternion aimOffset;
    Vector upVector;
    char upSpaceTargetName[MAX_NAME] = {};
    int32_t upSpaceTargetBone = -1;
    int32_t upType = 0;
};

struct s_twistbonetarget_t {
    char boneName[MAX_NAME] = {};
    int32_t bone = -1;
    float weight = 0.0f;
    Vector basePosition;
    Quaternion baseOrientation;
};

// Twist bone (from a twist constraint).
struct s_twistbone_t {
    bool inverse = false;  // the operator's flag: which of its vectors is kept
    Quaternion parentRotation;
    Quaternion childRotation;
    char parentBoneName[MAX_NAME] = {};
    char childBoneName[MAX_NAME] = {};
    Vector upVector;
    std::vector<s_twistbonetarget_t> targets;
};
