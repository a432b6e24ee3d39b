// Subtract and pre-subtract: every key of every translation and rotation log
// of the target sequence is combined with the value that the same-named
// channel of a reference sequence has at one frame, turning the animation
// into a difference from that pose. The two commands differ only in the
// order of the combination.
#pragma once

#include "elements/model/assemblycommands.h"

class CDmeSequenceBase;

class CDmeSubtract : public CDmeAnimationAssemblyCommand {
    DECLARE_ELEMENT(CDmeSubtract, CDmeAnimationAssemblyCommand)
public:
    void RegisterAttributes() override;
    bool Apply(CDmElement* target) override;

    // normalise(reference^-1 x key).
    virtual void CombineQuaternion(Quaternion& out, const Quaternion& key, const Quaternion& reference) const;
    // key - reference.
    virtual void CombineVector(Vector& out, const Vector& key, const Vector& reference) const;

    void SubtractVectorLog(CDmeVector3Log* target, const CDmeVector3Log* reference, DmeTime_t time) const;
    void SubtractQuaternionLog(CDmeQuaternionLog* target, const CDmeQuaternionLog* reference,
                               DmeTime_t time) const;

    CDmMemberElement<CDmeSequenceBase> m_Sequence;
    CDmMemberVar<int> m_nFrame;
};

class CDmePreSubtract : public CDmeSubtract {
    DECLARE_ELEMENT(CDmePreSubtract, CDmeSubtract)
public:
    // normalise(key x reference^-1).
    void CombineQuaternion(Quaternion& out, const Quaternion& key, const Quaternion& reference) const override;
    // reference - key.
    void CombineVector(Vector& out, const Vector& key, const Vector& reference) const override;
};
