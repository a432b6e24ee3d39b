/*
 * Checks axis settings and builds rotation matrices from them. ComputeMatrix turns one setting
 * into a matrix whose columns are signed unit axes, and ComputeConversionMatrix combines two of
 * these. Both write identity before reporting failure, so the output is usable whatever they
 * return.
 */
#include "elements/scene/axissystem.h"

#include "datamodel/factory.h"

IMPLEMENT_ELEMENT_FACTORY(DmeAxisSystem, CDmeAxisSystem)

void CDmeAxisSystem::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_UpAxis.Init(this, "upAxis", 2);
    m_ForwardParity.Init(this, "forwardParity", 2);
    m_CoordSys.Init(this, "coordSys", 0);
}

bool CDmeAxisSystem::IsValid(int upAxis, int forwardParity, int coordSys) {
    // Read as unsigned, a negative coordSys becomes a huge number, so one comparison rejects both
    // -1 and 2.
    return upAxis != 0 && upAxis >= -3 && upAxis <= 3 && forwardParity != 0 && forwardParity >= -2 &&
           forwardParity <= 2 && unsigned(coordSys) <= 1u;
}

bool CDmeAxisSystem::SetAxes(int upAxis, int forwardParity, int coordSys) {
    if (!IsValid(upAxis, forwardParity, coordSys)) return false;
    m_UpAxis.Set(upAxis);
    m_ForwardParity.Set(forwardParity);
    m_CoordSys.Set(coordSys);
    return true;
}

bool CDmeAxisSystem::ComputeMatrix(matrix3x4_t& out, int upAxis, int forwardParity, int coordSys) {
    Mat34_SetIdentity(out);
    if (!IsValid(upAxis, forwardParity, coordSys)) return false;
    const int up = (upAxis < 0 ? -upAxis : upAxis) - 1;
    const float upSign = upAxis < 0 ? -1.0f : 1.0f;
    int others[2], n = 0;
    // Collects the two remaining axes in X, Y, Z order, which is what forwardParity indexes. With
    // upAxis 2 and forwardParity 2, up is 1, others is {0, 2}, forward is 2 and side is 0.
    for (int axis = 0; axis < 3; ++axis)
        if (axis != up) others[n++] = axis;
    const int forwardIndex = (forwardParity < 0 ? -forwardParity : forwardParity) - 1;
    const int forward = others[forwardIndex];
    const int side = others[1 - forwardIndex];
    const float forwardSign = forwardParity < 0 ? -1.0f : 1.0f;
    // (forward, side, up) an even permutation of (X, Y, Z): side positive.
    float sideSign = (forward + 1) % 3 == side ? 1.0f : -1.0f;
    // Negating one axis mirrors the frame while negating two only turns it, so side flips just
    // when the up and forward signs differ. This keeps the determinant at +1 for coordSys 0; the
    // next step makes it -1 for coordSys 1.
    if (upSign != forwardSign) sideSign = -sideSign;
    if (coordSys == 1) sideSign = -sideSign;

    for (int row = 0; row < 3; ++row) out[row][0] = out[row][1] = out[row][2] = 0.0f;
    out[forward][0] = forwardSign;
    out[side][1] = sideSign;
    out[up][2] = upSign;
    return true;
}

bool CDmeAxisSystem::ComputeConversionMatrix(matrix3x4_t& out, int fromUp, int fromParity, int fromCoordSys,
                                             int toUp, int toParity, int toCoordSys) {
    matrix3x4_t from, to;
    const bool valid =
        ComputeMatrix(from, fromUp, fromParity, fromCoordSys) && ComputeMatrix(to, toUp, toParity, toCoordSys);
    Mat34_SetIdentity(out);
    if (!valid) return false;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // (to × fromᵀ)[r][c] = Σk to[r][k] · from[c][k]
            float sum = 0.0f;
            // The transpose of such a matrix is its inverse, so the product goes from the first
            // system to canonical and on to the second. From (3, 1, 0) to (2, 2, 0), the up vector
            // (0, 0, 1) becomes (0, 1, 0).
            for (int k = 0; k < 3; ++k) sum += to[r][k] * from[c][k];
            out[r][c] = sum;
        }
    return true;
}
