// CDmeDrawSettings: the user's display choices for drawing a scene. The mesh
// drawing reads "drawType" (0 or 1 shaded, 2 wireframe, 3 shaded without the
// dynamic path; above 3 counts as 0), "normals", "color" (the wireframe
// colour, alpha forced opaque), "highlightDeltas" and "highlightColor"; the
// rest are kept and saved for the tools.
#pragma once

#include <set>

#include "datamodel/element.h"
#include "elements/scene/elementholders.h"
#include "foundation/color.h"

class CDmeDrawSettings : public CDmElement {
    DECLARE_ELEMENT(CDmeDrawSettings, CDmElement)
public:
    void RegisterAttributes() override;

    int GetDrawType() const;
    void SetDrawType(int type) { m_DrawType.Set(type); }
    bool GetNormals() const { return m_Normals.Get(); }
    void SetNormals(bool normals) { m_Normals.Set(normals); }
    Color GetColor() const { return m_Color.Get(); }
    void SetColor(const Color& color) { m_Color.Set(color); }
    bool GetHighlightDeltas() const { return m_HighlightDeltas.Get(); }
    void SetHighlightDeltas(bool highlight) { m_HighlightDeltas.Set(highlight); }
    Color GetHighlightColor() const { return m_HighlightColor.Get(); }

    // "DmeMesh", "DmeJoint", "DmeModel" and "DmeAttachment", filled by the
    // class's first registration.
    static const std::set<CUtlSymbolLarge>& KnownDrawableTypes();

private:
    CDmMemberVar<int> m_DrawType;
    CDmMemberVar<bool> m_BackfaceCulling;
    CDmMemberVar<bool> m_WireframeOnShaded;
    CDmMemberVar<bool> m_XRay;
    CDmMemberVar<bool> m_GrayShade;
    CDmMemberVar<bool> m_Normals;
    CDmMemberVar<float> m_NormalLength;
    CDmMemberVar<Color> m_Color;
    CDmMemberVar<bool> m_HighlightDeltas;
    CDmMemberVar<float> m_HighlightSize;
    CDmMemberVar<Color> m_HighlightColor;
    std::set<CUtlSymbolLarge> m_DrawableTypes;  // per instance, empty
};
