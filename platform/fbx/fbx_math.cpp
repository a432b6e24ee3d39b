/*
 * Implements the matrix, quaternion and Euler arithmetic of the header. Both matrix classes share
 * the templates at the top, which touch nothing but mData. The FbxAMatrix setters multiply a
 * rotation matrix from fbxmath by a scaling matrix and then write the translation row. The getters
 * undo this: the scale is read first, RotationPart divides it out, and the rest goes to fbxmath
 * for angles or a quaternion.
 */
#include "platform/fbx/fbx_math.h"

#include <cstring>

namespace {
// Degrees in one radian: angles are divided by it before cos and sin, and multiplied by it after
// asin and atan2.
constexpr double kDegrees = 57.295779513082320876798;

// Column-vector element (row i, column j) of the map is mData[j][i].
template <typename M>
double At(const M& m, int i, int j) { return m.mData[j][i]; }
template <typename M>
void Put(M& m, int i, int j, double v) { m.mData[j][i] = v; }

template <typename M>
M Multiply(const M& a, const M& b) {
    M r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += At(a, i, k) * At(b, k, j);
            Put(r, i, j, sum);
        }
    return r;
}

// Gauss-Jordan elimination on the pair of m and the identity: the row steps that turn m into the
// identity turn the identity into the inverse. Rows are used as stored, without At, because the
// inverse of a transpose is the transpose of the inverse. On failure out is left as it was.
template <typename M>
bool Invert(const M& m, M& out) {
    double a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            a[i][j] = m.mData[i][j];
            a[i][j + 4] = i == j ? 1.0 : 0.0;
        }
    for (int c = 0; c < 4; ++c) {
        // Taking the largest entry of the column as pivot limits rounding error and lets a matrix
        // with zeros on its diagonal, such as a quarter turn, be inverted.
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        if (std::fabs(a[pivot][c]) < 1e-300) return false;
        if (pivot != c)
            for (int j = 0; j < 8; ++j) std::swap(a[c][j], a[pivot][j]);
        double inv = 1.0 / a[c][c];
        for (int j = 0; j < 8; ++j) a[c][j] *= inv;
        for (int r = 0; r < 4; ++r) {
            if (r == c || a[r][c] == 0.0) continue;
            double f = a[r][c];
            for (int j = 0; j < 8; ++j) a[r][j] -= f * a[c][j];
        }
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out.mData[i][j] = a[i][j + 4];
    return true;
}

template <typename M>
double Det3(const M& m) {
    return At(m, 0, 0) * (At(m, 1, 1) * At(m, 2, 2) - At(m, 1, 2) * At(m, 2, 1)) -
           At(m, 0, 1) * (At(m, 1, 0) * At(m, 2, 2) - At(m, 1, 2) * At(m, 2, 0)) +
           At(m, 0, 2) * (At(m, 1, 0) * At(m, 2, 1) - At(m, 1, 1) * At(m, 2, 0));
}

void SetIdentityRows(FbxVector4 (&rows)[4]) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) rows[i][j] = i == j ? 1.0 : 0.0;
}

FbxAMatrix RotationAbout(int axis, double degrees) {
    FbxAMatrix m;
    double c = std::cos(degrees / kDegrees), s = std::sin(degrees / kDegrees);
    // Exact quarter turns keep hand-computed cases exact.
    double q = degrees / 90.0;
    if (q == std::floor(q)) {
        // fmod keeps the sign of q, so 4 is added and the remainder taken again to land in 0 to 3.
        // For -90 degrees q is -1, k becomes 3, and row 3 of the table gives cos 0 and sin -1.
        int k = int(std::fmod(std::fmod(q, 4.0) + 4.0, 4.0));
        static const double cs[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        c = cs[k][0], s = cs[k][1];
    }
    int a = (axis + 1) % 3, b = (axis + 2) % 3;
    Put(m, a, a, c);
    Put(m, a, b, -s);
    Put(m, b, a, s);
    Put(m, b, b, c);
    return m;
}
}  // namespace

double FbxVector4::Normalize() {
    double length = Length();
    if (length > 0) {
        mData[0] /= length, mData[1] /= length, mData[2] /= length;
    }
    return length;
}

FbxMatrix::FbxMatrix() { SetIdentityRows(mData); }
FbxMatrix::FbxMatrix(const FbxAMatrix& m) {
    for (int i = 0; i < 4; ++i) mData[i] = m.mData[i];
}
FbxMatrix FbxMatrix::operator*(const FbxMatrix& o) const { return Multiply(*this, o); }
bool FbxMatrix::operator==(const FbxMatrix& o) const {
    for (int i = 0; i < 4; ++i)
        if (!(mData[i] == o.mData[i])) return false;
    return true;
}
FbxMatrix FbxMatrix::Inverse() const {
    FbxMatrix r;
    if (!Invert(*this, r)) return FbxMatrix();
    return r;
}
FbxMatrix FbxMatrix::Transpose() const {
    FbxMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.mData[i][j] = mData[j][i];
    return r;
}
FbxVector4 FbxMatrix::MultNormalize(const FbxVector4& v) const {
    double in[4] = {v[0], v[1], v[2], 1.0};
    double out[4];
    for (int i = 0; i < 4; ++i) {
        double sum = 0;
        for (int j = 0; j < 4; ++j) sum += At(*this, i, j) * in[j];
        out[i] = sum;
    }
    // A w of 0 cannot be divided by, so xyz is then returned as computed, still with 1 as the
    // reported w.
    if (out[3] != 0.0 && out[3] != 1.0) {
        out[0] /= out[3], out[1] /= out[3], out[2] /= out[3];
    }
    return FbxVector4(out[0], out[1], out[2], 1.0);
}
// Reduces a copy to triangular form and multiplies the pivots. All four rows take part, unlike
// Det3, which sees the 3x3 part alone. Swapping two rows negates a determinant, hence the flip
// beside the swap.
double FbxMatrix::Determinant() const {
    FbxMatrix copy = *this;
    double a[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) a[i][j] = copy.mData[i][j];
    double det = 1.0;
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        if (a[pivot][c] == 0.0) return 0.0;
        if (pivot != c) {
            for (int j = 0; j < 4; ++j) std::swap(a[c][j], a[pivot][j]);
            det = -det;
        }
        det *= a[c][c];
        for (int r = c + 1; r < 4; ++r) {
            double f = a[r][c] / a[c][c];
            for (int j = c; j < 4; ++j) a[r][j] -= f * a[c][j];
        }
    }
    return det;
}
void FbxMatrix::GetElements(FbxVector4& translation, FbxQuaternion& rotation, FbxVector4& shearing, FbxVector4& scaling,
                            double& sign) const {
    FbxAMatrix affine;
    for (int i = 0; i < 4; ++i) affine.mData[i] = mData[i];
    translation = FbxVector4(mData[3][0], mData[3][1], mData[3][2], 1.0);
    // For a diagonal of -2, 3, 4 the sign is -1 and the scaling comes out as (-2, -3, -4), with a
    // half turn about x as the rotation. The scaling already carries the sign, so it must not be
    // applied a second time.
    sign = Det3(*this) < 0 ? -1.0 : 1.0;
    rotation = affine.GetQ();
    shearing = FbxVector4(0, 0, 0, 0);
    scaling = affine.GetS();
}

FbxAMatrix::FbxAMatrix() { SetIdentityRows(mData); }
void FbxAMatrix::SetIdentity() { SetIdentityRows(mData); }
FbxAMatrix FbxAMatrix::operator*(const FbxAMatrix& o) const { return Multiply(*this, o); }
bool FbxAMatrix::operator==(const FbxAMatrix& o) const {
    for (int i = 0; i < 4; ++i)
        if (!(mData[i] == o.mData[i])) return false;
    return true;
}
void FbxAMatrix::SetT(const FbxVector4& t) { mData[3] = FbxVector4(t[0], t[1], t[2], 1.0); }
// Rebuilds the matrix with scale 1, so an earlier scale is lost and only the translation survives.
// SetQ does the same; call SetS afterwards to add a scale.
void FbxAMatrix::SetR(const FbxVector4& eulerXYZ) { SetTRS(GetT(), eulerXYZ, FbxVector4(1, 1, 1)); }
void FbxAMatrix::SetQ(const FbxQuaternion& q) { SetTQS(GetT(), q, FbxVector4(1, 1, 1)); }
void FbxAMatrix::SetS(const FbxVector4& s) { SetTQS(GetT(), GetQ(), s); }
// Scale acts first, then rotation, then translation. The assignment replaces all four rows, so the
// translation has to be written last.
void FbxAMatrix::SetTRS(const FbxVector4& t, const FbxVector4& eulerXYZ, const FbxVector4& s) {
    *this = fbxmath::EulerToMatrix(eulerXYZ, eEulerXYZ) * fbxmath::Scaling(s);
    SetT(t);
}
void FbxAMatrix::SetTQS(const FbxVector4& t, const FbxQuaternion& q, const FbxVector4& s) {
    *this = fbxmath::QuaternionToMatrix(q) * fbxmath::Scaling(s);
    SetT(t);
}
FbxVector4 FbxAMatrix::GetT() const { return FbxVector4(mData[3][0], mData[3][1], mData[3][2], 1.0); }
// A stored row is a rotation axis times its scale, so its length is the size of that scale. Single
// signs are not recovered: a negative determinant makes all three negative, and two negative
// scales read back as positive, with the rotation changed to match.
FbxVector4 FbxAMatrix::GetS() const {
    double sign = Det3(*this) < 0 ? -1.0 : 1.0;
    return FbxVector4(mData[0].Length() * sign, mData[1].Length() * sign, mData[2].Length() * sign, 0.0);
}
namespace {
// Dividing by the signed scale gives a mirroring matrix a positive determinant, which the angle
// and quaternion conversions need. An axis of zero scale has no direction left and gets the
// identity's row. Shear is not removed.
FbxAMatrix RotationPart(const FbxAMatrix& m) {
    FbxAMatrix r;
    FbxVector4 s = m.GetS();
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) r.mData[j][i] = s[j] != 0.0 ? m.mData[j][i] / s[j] : (i == j ? 1.0 : 0.0);
    return r;
}
}  // namespace
FbxVector4 FbxAMatrix::GetR() const { return fbxmath::MatrixToEulerXYZ(RotationPart(*this)); }
FbxQuaternion FbxAMatrix::GetQ() const { return fbxmath::MatrixToQuaternion(RotationPart(*this)); }
FbxAMatrix FbxAMatrix::Inverse() const {
    FbxAMatrix r;
    // A singular matrix, such as one with a zero scale, gives the identity, with no other signal
    // to the caller.
    if (!Invert(*this, r)) return FbxAMatrix();
    return r;
}
FbxAMatrix FbxAMatrix::Transpose() const {
    FbxAMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.mData[i][j] = mData[j][i];
    return r;
}
// Ignores v[3] and takes it as 1. There is no division by w, unlike FbxMatrix::MultNormalize.
FbxVector4 FbxAMatrix::MultT(const FbxVector4& v) const {
    FbxVector4 r;
    for (int i = 0; i < 3; ++i) r[i] = At(*this, i, 0) * v[0] + At(*this, i, 1) * v[1] + At(*this, i, 2) * v[2] + At(*this, i, 3);
    r[3] = 1.0;
    return r;
}
FbxVector4 FbxAMatrix::MultR(const FbxVector4& v) const {
    FbxAMatrix rotation = RotationPart(*this);
    FbxVector4 r;
    for (int i = 0; i < 3; ++i) r[i] = At(rotation, i, 0) * v[0] + At(rotation, i, 1) * v[1] + At(rotation, i, 2) * v[2];
    return r;
}
FbxVector4 FbxAMatrix::MultS(const FbxVector4& v) const {
    FbxVector4 s = GetS();
    return FbxVector4(v[0] * s[0], v[1] * s[1], v[2] * s[2], v[3]);
}
double FbxAMatrix::Determinant() const { return Det3(*this); }

namespace fbxmath {
FbxAMatrix EulerToMatrix(const FbxVector4& d, EFbxRotationOrder order) {
    FbxAMatrix x = RotationAbout(0, d[0]), y = RotationAbout(1, d[1]), z = RotationAbout(2, d[2]);
    // The first letter of the order is applied first.
    switch (order) {
    case eEulerXZY: return y * z * x;
    case eEulerYZX: return x * z * y;
    case eEulerYXZ: return z * x * y;
    case eEulerZXY: return y * x * z;
    case eEulerZYX: return x * y * z;
    case eEulerXYZ:
    case eSphericXYZ:
    default: return z * y * x;
    }
}
FbxVector4 MatrixToEulerXYZ(const FbxAMatrix& m) {
    // R = Rz Ry Rx: R(2,0) = -sin(y).
    double sy = -At(m, 2, 0);
    // Rounding can push the entry slightly past 1, where asin would return NaN.
    sy = sy > 1 ? 1 : sy < -1 ? -1 : sy;
    double x, y, z;
    y = std::asin(sy);
    if (std::fabs(sy) < 0.9999999) {
        x = std::atan2(At(m, 2, 1), At(m, 2, 2));
        z = std::atan2(At(m, 1, 0), At(m, 0, 0));
    } else {
        // Near y = 90 or -90 degrees the x and z turns share one axis and only their combination
        // is known. z is fixed at 0 and x takes it all: angles (30, 90, 10) come back as (20, 90,
        // 0).
        x = std::atan2(-At(m, 1, 2), At(m, 1, 1));
        z = 0;
    }
    return FbxVector4(x * kDegrees, y * kDegrees, z * kDegrees, 0.0);
}
// For a rotation, s is four times one component of the result, and the branches choose a component
// that is not near zero. A half turn about x has diagonal (1, -1, -1) and w = 0, so the first
// formula would divide by zero; the second has s = 4 and gives (1, 0, 0, 0).
FbxQuaternion MatrixToQuaternion(const FbxAMatrix& m) {
    double trace = At(m, 0, 0) + At(m, 1, 1) + At(m, 2, 2);
    FbxQuaternion q;
    if (trace > 0) {
        double s = std::sqrt(trace + 1.0) * 2;
        q = FbxQuaternion((At(m, 2, 1) - At(m, 1, 2)) / s, (At(m, 0, 2) - At(m, 2, 0)) / s, (At(m, 1, 0) - At(m, 0, 1)) / s, 0.25 * s);
    } else if (At(m, 0, 0) > At(m, 1, 1) && At(m, 0, 0) > At(m, 2, 2)) {
        double s = std::sqrt(1.0 + At(m, 0, 0) - At(m, 1, 1) - At(m, 2, 2)) * 2;
        q = FbxQuaternion(0.25 * s, (At(m, 0, 1) + At(m, 1, 0)) / s, (At(m, 0, 2) + At(m, 2, 0)) / s, (At(m, 2, 1) - At(m, 1, 2)) / s);
    } else if (At(m, 1, 1) > At(m, 2, 2)) {
        double s = std::sqrt(1.0 + At(m, 1, 1) - At(m, 0, 0) - At(m, 2, 2)) * 2;
        q = FbxQuaternion((At(m, 0, 1) + At(m, 1, 0)) / s, 0.25 * s, (At(m, 1, 2) + At(m, 2, 1)) / s, (At(m, 0, 2) - At(m, 2, 0)) / s);
    } else {
        double s = std::sqrt(1.0 + At(m, 2, 2) - At(m, 0, 0) - At(m, 1, 1)) * 2;
        q = FbxQuaternion((At(m, 0, 2) + At(m, 2, 0)) / s, (At(m, 1, 2) + At(m, 2, 1)) / s, 0.25 * s, (At(m, 1, 0) - At(m, 0, 1)) / s);
    }
    // Input that is not a rotation can lead to the root of a negative number or a division by
    // zero; the identity replaces such a result.
    if (!(std::isfinite(q[0]) && std::isfinite(q[1]) && std::isfinite(q[2]) && std::isfinite(q[3]))) return FbxQuaternion();
    return q;
}
FbxAMatrix QuaternionToMatrix(const FbxQuaternion& q) {
    double x = q[0], y = q[1], z = q[2], w = q[3];
    double n = x * x + y * y + z * z + w * w;
    // Dividing by the squared length admits quaternions that are not of unit length: (0, 0, 0, 2)
    // gives the same rotation as (0, 0, 0, 1). For a zero quaternion s is 0 and the matrix stays
    // the identity.
    double s = n > 0 ? 2.0 / n : 0.0;
    FbxAMatrix m;
    Put(m, 0, 0, 1 - s * (y * y + z * z));
    Put(m, 0, 1, s * (x * y - z * w));
    Put(m, 0, 2, s * (x * z + y * w));
    Put(m, 1, 0, s * (x * y + z * w));
    Put(m, 1, 1, 1 - s * (x * x + z * z));
    Put(m, 1, 2, s * (y * z - x * w));
    Put(m, 2, 0, s * (x * z - y * w));
    Put(m, 2, 1, s * (y * z + x * w));
    Put(m, 2, 2, 1 - s * (x * x + y * y));
    return m;
}
FbxAMatrix Translation(const FbxVector4& t) {
    FbxAMatrix m;
    m.SetT(t);
    return m;
}
FbxAMatrix Scaling(const FbxVector4& s) {
    FbxAMatrix m;
    m.mData[0][0] = s[0], m.mData[1][1] = s[1], m.mData[2][2] = s[2];
    return m;
}
}  // namespace fbxmath
