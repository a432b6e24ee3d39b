// Elements of a model viewer's small scene: a root node with panel settings
// and below it one model node. Every model node is a dag that also offers
// IDmeMatSysModel, through which the viewer lists sequences and activities,
// selects a sequence and sets the playback time:
// - CDmeMatSysMDLDag shows a compiled model through a DmeMDL shape;
// - CDmeMatSysMPPDag plays the sequences of a model description in DMX form
//   (a root element with a "sequenceList");
// - CDmeMatSysDMXDag holds a DMX root and offers no sequences.
// Drawing and the model data cache are optional: without them the
// operations do nothing and answer as for a model without sequences.
#pragma once

#include <string>
#include <vector>

#include "datamodel/dmehandle.h"
#include "elements/scene/dag.h"
#include "elements/scene/elementholders.h"
#include "foundation/color.h"
#include "foundation/utlvector.h"

class CDmeSequence;
class CDmeSequenceList;
class CStudioHdr;
class IDmeOperator;

class CDmeMatSysPanelSettings : public CDmElement {
    DECLARE_ELEMENT(CDmeMatSysPanelSettings, CDmElement)
public:
    void RegisterAttributes() override;

    CDmMemberVar<Color> m_BackgroundColor;
    CDmMemberVar<Color> m_AmbientColor;
    CDmMemberVar<bool> m_bDrawGroundPlane;
    CDmMemberVar<bool> m_bDrawOriginAxis;
};

class CDmeMatSysRoot : public CDmeDag {
    DECLARE_ELEMENT(CDmeMatSysRoot, CDmeDag)
public:
    // A new root owns its panel settings.
    void RegisterAttributes() override;
    void ReleaseAttributes() override;

    CDmMemberElement<CDmeMatSysPanelSettings> m_Settings;
};

class IDmeMatSysModel {
public:
    virtual ~IDmeMatSysModel() = default;
    virtual void GetSequenceList(std::vector<std::string>& out) = 0;
    virtual void GetActivityList(std::vector<std::string>& out) = 0;
    // The selected sequence's frame count (or last frame); -1 for none.
    virtual int SelectSequence(const char* name) { return -1; }
    virtual void SetTime(DmeTime_t time) {}
    virtual void SetFrame(float frame) {}
};

class CDmeMatSysMDLDag : public IDmeMatSysModel, public CDmeDag {
    DECLARE_ELEMENT(CDmeMatSysMDLDag, CDmeDag)
public:
    // Owns a DmeMDL named after the node plus "Shape" in "shape", drawn in
    // world space. A file read brings its own shape; one that stores none
    // gets one when it is resolved.
    void RegisterAttributes() override;
    void ResolveElement() override;

    void GetSequenceList(std::vector<std::string>& out) override;
    void GetActivityList(std::vector<std::string>& out) override;
    // Sets the shape's "sequence" (0 when the name is unknown, then -1 is
    // answered) and answers the sequence's last frame at the default pose,
    // at least 1.
    int SelectSequence(const char* name) override;
    void SetTime(DmeTime_t time) override;
    void SetFrame(float frame) override;

private:
    void CreateShape();
    // The compiled model of the shape through the model data cache; null
    // without a shape, a model or for the error model.
    const CStudioHdr* GetStudioHdr() const;
};

class CDmeMatSysDMXDag : public IDmeMatSysModel, public CDmeDag {
    DECLARE_ELEMENT(CDmeMatSysDMXDag, CDmeDag)
public:
    void RegisterAttributes() override;
    // The dag's drawing inside the render context's preview state.
    void DrawHierarchy(CDmeDrawSettings* drawSettings = nullptr) override;

    void GetSequenceList(std::vector<std::string>& out) override { out.clear(); }
    void GetActivityList(std::vector<std::string>& out) override { out.clear(); }

    CDmMemberElement<CDmElement> m_DmxRoot;
};

class CDmeMatSysMPPDag : public IDmeMatSysModel, public CDmeDag {
    DECLARE_ELEMENT(CDmeMatSysMPPDag, CDmeDag)
public:
    void RegisterAttributes() override;
    void DrawHierarchy(CDmeDrawSettings* drawSettings = nullptr) override;

    void GetSequenceList(std::vector<std::string>& out) override;
    void GetActivityList(std::vector<std::string>& out) override;
    // Selects the first plain sequence of the name, prepares it for playback
    // and answers its frame count at 30 fps; -1 when none matches.
    int SelectSequence(const char* name) override;
    void SetTime(DmeTime_t time) override;
    // Frames at 30 per second: floor(frame x 333.33334 + 0.5) ticks.
    void SetFrame(float frame) override;

    CDmeSequence* GetSelectedSequence() const { return m_hSelectedSequence.Get(); }

    CDmMemberElement<CDmElement> m_MppRoot;

private:
    CDmeSequenceList* GetSequenceListElement() const;

    CDmeHandle<CDmeSequence> m_hSelectedSequence;
    CUtlVector<IDmeOperator*> m_SelectedOperators;
};

// Draws a dag inside the installed render context's preview state; nothing
// for an invisible dag or without a context.
void DrawDagInPreviewState(CDmeDag* dag, CDmeDrawSettings* drawSettings);
