// Vectors, quaternions and matrices of the FBX interface, in doubles.
// Matrices keep the translation in row 3 (element [3][0..2]) and compose as
// column-vector maps: A * B applied to v is A(B v). Euler angles are degrees;
// the default order XYZ turns about x first (R = Rz * Ry * Rx).
#pragma once

#include <cmath>

struct FbxVector2 {
    double mData[2] = {0, 0};
    FbxVector2() = default;
    FbxVector2(double x, double y) : mData{x, y} {}
    double& operator[](int i) { return mData[i]; }
    double operator[](int i) const { return mData[i]; }
};

struct FbxDouble3 {
    double mData[3] = {0, 0, 0};
    FbxDouble3() = default;
    FbxDouble3(double x, double y, double z) : mData{x, y, z} {}
    double& operator[](int i) { return mData[i]; }
    double operator[](int i) const { return mData[i]; }
};

struct FbxVector4 {
    double mData[4] = {0, 0, 0, 0};
    FbxVector4() = default;
    FbxVector4(double x, double y, double z, double w = 0.0) : mData{x, y, z, w} {}
    FbxVector4(const FbxDouble3& v) : mData{v[0], v[1], v[2], 0.0} {}
    double& operator[](int i) { return mData[i]; }
    double operator[](int i) const { return mData[i]; }
    bool operator==(const FbxVector4& o) const {
        return mData[0] == o[0] && mData[1] == o[1] && mData[2] == o[2] && mData[3] == o[3];
    }
    FbxVector4 operator+(const FbxVector4& o) const { return {mData[0] + o[0], mData[1] + o[1], mData[2] + o[2], mData[3] + o[3]}; }
    FbxVector4 operator-(const FbxVector4& o) const { return {mData[0] - o[0], mData[1] - o[1], mData[2] - o[2], mData[3] - o[3]}; }
    FbxVector4 operator*(double s) const { return {mData[0] * s, mData[1] * s, mData[2] * s, mData[3] * s}; }
    // Length of the xyz part.
    double Length() const { return std::sqrt(mData[0] * mData[0] + mData[1] * mData[1] + mData[2] * mData[2]); }
    // Normalises xyz (w kept); returns the old length. A zero vector stays zero.
    double Normalize();
};

struct FbxColor {
    double mRed = 0, mGreen = 0, mBlue = 0, mAlpha = 1;
    FbxColor() = default;
    FbxColor(double r, double g, double b, double a = 1.0) : mRed(r), mGreen(g), mBlue(b), mAlpha(a) {}
    double& operator[](int i) { return i == 0 ? mRed : i == 1 ? mGreen : i == 2 ? mBlue : mAlpha; }
    double operator[](int i) const { return i == 0 ? mRed : i == 1 ? mGreen : i == 2 ? mBlue : mAlpha; }
};

// (x, y, z, w); the identity is (0, 0, 0, 1).
struct FbxQuaternion {
    double mData[4] = {0, 0, 0, 1};
    FbxQuaternion() = default;
    FbxQuaternion(double x, double y, double z, double w) : mData{x, y, z, w} {}
    double& operator[](int i) { return mData[i]; }
    double operator[](int i) const { return mData[i]; }
};

enum EFbxRotationOrder { eEulerXYZ = 0, eEulerXZY, eEulerYZX, eEulerYXZ, eEulerZXY, eEulerZYX, eSphericXYZ };

class FbxAMatrix;

// General 4x4 matrix.
class FbxMatrix {
public:
    FbxMatrix();  // identity
    FbxMatrix(const FbxAMatrix& m);
    FbxVector4& operator[](int row) { return mData[row]; }
    const FbxVector4& operator[](int row) const { return mData[row]; }
    double Get(int row, int column) const { return mData[row][column]; }
    void Set(int row, int column, double value) { mData[row][column] = value; }
    FbxMatrix operator*(const FbxMatrix& o) const;
    bool operator==(const FbxMatrix& o) const;
    bool operator!=(const FbxMatrix& o) const { return !(*this == o); }
    // A singular matrix gives the identity.
    FbxMatrix Inverse() const;
    FbxMatrix Transpose() const;
    // The point v (w taken as 1) mapped and divided by the resulting w.
    FbxVector4 MultNormalize(const FbxVector4& v) const;
    // Translation, rotation, shear (always 0 here), scale and the sign of the
    // determinant of the 3x3 part (-1 for a mirroring matrix).
    void GetElements(FbxVector4& translation, FbxQuaternion& rotation, FbxVector4& shearing, FbxVector4& scaling, double& sign) const;
    double Determinant() const;

    FbxVector4 mData[4];
};

// Affine matrix (rotation, scale and translation).
class FbxAMatrix {
public:
    FbxAMatrix();
    FbxAMatrix(const FbxVector4& t, const FbxVector4& r, const FbxVector4& s) : FbxAMatrix() { SetTRS(t, r, s); }
    FbxVector4& operator[](int row) { return mData[row]; }
    const FbxVector4& operator[](int row) const { return mData[row]; }
    double Get(int row, int column) const { return mData[row][column]; }
    FbxAMatrix operator*(const FbxAMatrix& o) const;
    bool operator==(const FbxAMatrix& o) const;
    void SetIdentity();
    void SetT(const FbxVector4& t);
    void SetR(const FbxVector4& eulerXYZ);
    void SetQ(const FbxQuaternion& q);
    void SetS(const FbxVector4& s);
    void SetTRS(const FbxVector4& t, const FbxVector4& eulerXYZ, const FbxVector4& s);
    void SetTQS(const FbxVector4& t, const FbxQuaternion& q, const FbxVector4& s);
    FbxVector4 GetT() const;
    FbxVector4 GetR() const;  // Euler XYZ in degrees
    FbxQuaternion GetQ() const;
    FbxVector4 GetS() const;
    FbxAMatrix Inverse() const;
    FbxAMatrix Transpose() const;
    FbxVector4 MultT(const FbxVector4& v) const;  // point
    FbxVector4 MultR(const FbxVector4& v) const;  // direction, rotation only
    FbxVector4 MultS(const FbxVector4& v) const;
    double Determinant() const;

    FbxVector4 mData[4];
};

namespace fbxmath {
// The rotation of Euler angles (degrees) in the given order.
FbxAMatrix EulerToMatrix(const FbxVector4& degrees, EFbxRotationOrder order);
// Euler XYZ angles (degrees) of a pure rotation matrix.
FbxVector4 MatrixToEulerXYZ(const FbxAMatrix& rotation);
FbxQuaternion MatrixToQuaternion(const FbxAMatrix& rotation);
FbxAMatrix QuaternionToMatrix(const FbxQuaternion& q);
FbxAMatrix Translation(const FbxVector4& t);
FbxAMatrix Scaling(const FbxVector4& s);
}  // namespace fbxmath
