// CDmeAxisSystem: which way is up and which is forward in a model's
// coordinates, and the rotations between two such systems.
//
// upAxis ±1 X, ±2 Y, ±3 Z (the sign gives the direction); forwardParity ±1
// the first, ±2 the second of the two other axes in X, Y, Z order;
// coordSys 0 right-handed, 1 left-handed. The canonical frame of the
// conversions has X forward, Y to the side and Z up.
#pragma once

#include "datamodel/element.h"
#include "elements/scene/elementholders.h"
#include "foundation/mathlib.h"

class CDmeAxisSystem : public CDmElement {
    DECLARE_ELEMENT(CDmeAxisSystem, CDmElement)
public:
    void RegisterAttributes() override;

    static bool IsValid(int upAxis, int forwardParity, int coordSys);
    // False, nothing changed, for values out of range.
    bool SetAxes(int upAxis, int forwardParity, int coordSys);
    int GetUpAxis() const { return m_UpAxis.Get(); }
    int GetForwardParity() const { return m_ForwardParity.Get(); }
    int GetCoordSys() const { return m_CoordSys.Get(); }
    // Whether the stored values (a file may hold any) are a valid system.
    bool HasValidAxes() const { return IsValid(GetUpAxis(), GetForwardParity(), GetCoordSys()); }

    // Columns: the forward, side and up axes of the system in canonical
    // coordinates; zero translation. False (identity) for invalid axes.
    static bool ComputeMatrix(matrix3x4_t& out, int upAxis, int forwardParity, int coordSys);
    // ComputeMatrix(to) × transpose(ComputeMatrix(from)): coordinates in the
    // first system to coordinates in the second. False (identity) when
    // either system is invalid.
    static bool ComputeConversionMatrix(matrix3x4_t& out, int fromUp, int fromParity, int fromCoordSys, int toUp,
                                        int toParity, int toCoordSys);

private:
    CDmMemberVar<int> m_UpAxis;
    CDmMemberVar<int> m_ForwardParity;
    CDmMemberVar<int> m_CoordSys;
};
