/*
 * Ties the display settings to named attributes with their defaults, and keeps one process-wide
 * set of drawable type symbols beside them. That set stays empty until the first element registers
 * its attributes.
 */
#include "elements/scene/draw/drawsettings.h"

#include "datamodel/datamodel.h"
#include "datamodel/factory.h"

IMPLEMENT_ELEMENT_FACTORY(DmeDrawSettings, CDmeDrawSettings)

namespace {
std::set<CUtlSymbolLarge>& DrawableTypes() {
    static std::set<CUtlSymbolLarge> s_types;
    return s_types;
}
}  // namespace

const std::set<CUtlSymbolLarge>& CDmeDrawSettings::KnownDrawableTypes() { return DrawableTypes(); }

void CDmeDrawSettings::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_DrawType.Init(this, "drawType", 0);
    m_BackfaceCulling.Init(this, "backfaceCulling", true);
    m_WireframeOnShaded.Init(this, "wireframeOnShaded", false);
    m_XRay.Init(this, "xray", false);
    m_GrayShade.Init(this, "grayShade", false);
    m_Normals.Init(this, "normals", false);
    m_NormalLength.Init(this, "normalLength", 1.0f);
    m_Color.Init(this, "color", Color(0, 0, 0, 1));
    m_HighlightDeltas.Init(this, "highlightDeltas", false);
    m_HighlightSize.Init(this, "highlightSize", 1.5f);
    m_HighlightColor.Init(this, "highlightColor", Color(255, 20, 147, 255));
    // The empty check makes this run once for the process; the symbols come from the data model,
    // which must exist by then.
    if (DrawableTypes().empty())
        for (const char* type : {"DmeMesh", "DmeJoint", "DmeModel", "DmeAttachment"})
            DrawableTypes().insert(g_pDataModel->GetSymbol(type));
}

// Maps out-of-range values to 0 on reading, so -1 and 4 both give 0, while the stored attribute
// keeps what was set.
int CDmeDrawSettings::GetDrawType() const {
    const int type = m_DrawType.Get();
    return type < 0 || type > 3 ? 0 : type;
}
