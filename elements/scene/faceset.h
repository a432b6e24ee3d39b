// CDmeFaceSet: polygons of one material, as runs of vertex indices in
// "faces", each ended by -1 (the last may omit it). Runs of -1 are empty
// polygons, which every user skips.
#pragma once

#include "datamodel/dmarray.h"
#include "datamodel/element.h"
#include "elements/scene/elementholders.h"

class CDmeFaceSet : public CDmElement {
    DECLARE_ELEMENT(CDmeFaceSet, CDmElement)
public:
    void RegisterAttributes() override;

    const CUtlVector<int>& GetFaces() const { return m_Faces.Get(); }
    int GetIndexCount() const { return m_Faces.Count(); }
    CDmArrayAttributeOp<int> EditFaces() { return m_Faces.Edit(); }
    CDmElement* GetMaterial() const { return m_Material.GetElement(); }
    void SetMaterial(CDmElement* material) { m_Material.Set(material); }

    // The next non-empty polygon at or after `cursor`: its first index into
    // "faces" and its corner count; `cursor` moves past it. False at the end.
    bool NextPolygon(int& cursor, int& first, int& count) const;
    int GetPolygonCount() const;

private:
    CDmMemberArray<int> m_Faces;
    CDmMemberElement<> m_Material;
};
