// Evaluation: node transforms (the full pivot chain and inherit types),
// curves, and the axis and unit conversions of a scene.
#include "platform/fbx/fbx_sdk.h"

#include <algorithm>
#include <cmath>

namespace {

// Reads a vector property at a time, component by component, so that animated components follow
// their curves. A property that is absent or holds fewer than three numbers gives the fallback,
// which is why scaling must pass ones: zeros would collapse the node.
FbxVector4 VectorAt(const FbxNode& node, const char* name, const FbxVector4& fallback, const FbxTime& time) {
    FbxProperty p = node.FindProperty(name);
    if (!p.IsValid() || p.Data()->numbers.size() < 3) return fallback;
    return FbxVector4(p.EvaluateComponent(0, time), p.EvaluateComponent(1, time), p.EvaluateComponent(2, time), 0.0);
}

// Pieces of a node's local matrix (column-vector maps).
struct LocalParts {
    FbxAMatrix full;      // T Roff Rp Rpre R Rpost^-1 Rp^-1 Soff Sp S Sp^-1
    FbxAMatrix rotation;  // Rpre R Rpost^-1
    FbxAMatrix scaling;   // S
};

LocalParts LocalOf(const FbxNode& node, const FbxTime& time) {
    using namespace fbxmath;
    const FbxVector4 zero(0, 0, 0), one(1, 1, 1);
    FbxVector4 t = VectorAt(node, "Lcl Translation", zero, time);
    FbxVector4 r = VectorAt(node, "Lcl Rotation", zero, time);
    FbxVector4 s = VectorAt(node, "Lcl Scaling", one, time);
    FbxVector4 rotationOffset = VectorAt(node, "RotationOffset", zero, time);
    FbxVector4 rotationPivot = VectorAt(node, "RotationPivot", zero, time);
    FbxVector4 scalingOffset = VectorAt(node, "ScalingOffset", zero, time);
    FbxVector4 scalingPivot = VectorAt(node, "ScalingPivot", zero, time);
    // RotationActive governs the rotation order and the pre- and post-rotation. When it is off,
    // the order is XYZ and both extra rotations stay identity, but the pivots and offsets below
    // still apply.
    bool active = node.PropertyNumber("RotationActive", 0, 0.0) != 0.0;
    EFbxRotationOrder order = active ? node.GetRotationOrder() : eEulerXYZ;
    FbxAMatrix pre, post;
    if (active) {
        pre = EulerToMatrix(VectorAt(node, "PreRotation", zero, time), eEulerXYZ);
        // The post-rotation enters the chain inverted, so the inverse is taken once here and
        // parts.rotation can simply multiply by it.
        post = EulerToMatrix(VectorAt(node, "PostRotation", zero, time), eEulerXYZ).Inverse();
    }
    LocalParts parts;
    parts.rotation = pre * EulerToMatrix(r, order) * post;
    parts.scaling = Scaling(s);
    FbxVector4 minusRp(-rotationPivot[0], -rotationPivot[1], -rotationPivot[2]);
    FbxVector4 minusSp(-scalingPivot[0], -scalingPivot[1], -scalingPivot[2]);
    // The rightmost factor acts on a point first, so the order cannot be changed. Each pivot is
    // moved to the origin, the rotation or scaling is applied, and the pivot is moved back. With a
    // rotation pivot of (1,0,0) and 90 degrees about Z, the point (1,0,0) stays put, while the
    // origin goes to (-1,0,0), then (0,-1,0), then (1,-1,0).
    parts.full = Translation(t) * Translation(rotationOffset) * Translation(rotationPivot) * parts.rotation *
                 Translation(minusRp) * Translation(scalingOffset) * Translation(scalingPivot) * parts.scaling *
                 Translation(minusSp);
    return parts;
}

// Splits the 3x3 part of m into an orthonormal Q and an upper-triangular U
// (m = Q U, Gram-Schmidt on the columns).
void SplitRotationScale(const FbxAMatrix& m, FbxAMatrix& q, FbxAMatrix& u) {
    // The first three entries of the matrix are its columns. The translation is not looked at, and
    // q and u come back without one.
    FbxVector4 c[3] = {m[0], m[1], m[2]};
    FbxVector4 e[3];
    static const FbxVector4 axes[3] = {FbxVector4(1, 0, 0), FbxVector4(0, 1, 0), FbxVector4(0, 0, 1)};
    for (int j = 0; j < 3; ++j) {
        FbxVector4 v(c[j][0], c[j][1], c[j][2]);
        for (int k = 0; k < j; ++k) {
            // The projection is taken from the already reduced v and not from the original column,
            // which loses less precision when columns are nearly parallel.
            double d = e[k][0] * v[0] + e[k][1] * v[1] + e[k][2] * v[2];
            v = v - e[k] * d;
        }
        // Normalize gives the length before normalizing, so a tiny value means that the column is
        // zero or depends on the earlier ones, as with a scale of 0 on one axis. The first axis
        // whose remainder is longer than 0.5 takes its place. One always exists: with two
        // directions found, the squared remainders of the three axes add up to 1, so the largest
        // is at least 0.57 long.
        if (v.Normalize() < 1e-12) {
            // A flat column: pick the axis most apart from those found so far.
            for (const FbxVector4& a : axes) {
                FbxVector4 w = a;
                for (int k = 0; k < j; ++k) {
                    double d = e[k][0] * w[0] + e[k][1] * w[1] + e[k][2] * w[2];
                    w = w - e[k] * d;
                }
                if (w.Normalize() > 0.5) { v = w; break; }
            }
        }
        e[j] = v;
    }
    q.SetIdentity();
    u.SetIdentity();
    for (int j = 0; j < 3; ++j) {
        q.mData[j] = FbxVector4(e[j][0], e[j][1], e[j][2], 0.0);
        // Entry i of column j is the dot product of e[i] with the original column, so Q U gives m
        // back even where a flat column got a substitute direction. A mirroring stays in Q: for
        // columns (-2,0,0), (0,1,0), (0,0,1) the first direction is (-1,0,0) and its entry in U is
        // +2.
        for (int i = 0; i < 3; ++i) u.mData[j][i] = e[i][0] * c[j][0] + e[i][1] * c[j][1] + e[i][2] * c[j][2];
    }
}

}  // namespace

FbxAMatrix& FbxNode::EvaluateLocalTransform(FbxTime time, EPivotSet, bool, bool) {
    // The result is kept in the node and returned by reference. The global evaluation writes to
    // the same member, so a caller that needs both must copy the first before asking for the
    // second.
    result_ = LocalOf(*this, time).full;
    return result_;
}

FbxAMatrix& FbxNode::EvaluateGlobalTransform(FbxTime time, EPivotSet, bool, bool) {
    // Walk up iteratively (the builder bounds the depth) and compose down.
    std::vector<const FbxNode*> chain;
    // The loop stops at the node without a parent, so the root's own transform properties never
    // take part. The chain runs from this node upwards and is walked in reverse below.
    for (const FbxNode* n = this; n && n->parent_; n = n->parent_) chain.push_back(n);
    FbxScene* scene = GetScene();
    // The axis conversion stands in for the root's matrix. This is how FbxAxisSystem::ConvertScene
    // reaches every node without touching its properties.
    FbxAMatrix global = scene ? scene->AxisConversion() : FbxAMatrix();
    if (!parent_) {
        result_ = global;  // the root node
        return result_;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const FbxNode& node = **it;
        LocalParts local = LocalOf(node, time);
        // The position is always carried through the complete parent matrix, scale included,
        // whatever the inherit type. The type only decides how the 3x3 part is composed, and SetT
        // below puts this position into the result.
        FbxVector4 translation = global.MultT(local.full.GetT());
        FbxAMatrix next;
        switch (node.GetInheritType()) {
        // The parent's scale is applied after the local scale but before the local rotation, so a
        // non-uniform parent scale does not shear a rotated child.
        case eInheritRrSs: {
            FbxAMatrix q, u;
            SplitRotationScale(global, q, u);
            next = q * local.rotation * u * local.scaling;
            break;
        }
        // As above, but u is left out: the child's axes ignore the scale gathered so far, while
        // its position still feels it.
        case eInheritRrs: {
            FbxAMatrix q, u;
            SplitRotationScale(global, q, u);
            next = q * local.rotation * local.scaling;
            break;
        }
        case eInheritRSrs:
        default: next = global * local.full; break;
        }
        next.SetT(translation);
        global = next;
    }
    result_ = global;
    return result_;
}

// ---- curves ----

namespace {
// Auto tangents: the slope between the neighbouring keys (flat at the ends).
double AutoSlope(const std::vector<FbxAnimCurveKey>& keys, size_t i) {
    // The first and last keys lack a neighbour on one side and get slope 0. For keys at 0, 1 and 3
    // seconds with values 0, 5 and 6, the middle slope is (6 - 0) / 3 = 2 per second; the key's
    // own value plays no part. Neighbours at the same time also give 0 instead of a division by
    // zero.
    if (i == 0 || i + 1 >= keys.size()) return 0.0;
    double dt = (double(keys[i + 1].time) - double(keys[i - 1].time)) / double(FbxTime::kTicksPerSecond);
    return dt > 0 ? (double(keys[i + 1].value) - double(keys[i - 1].value)) / dt : 0.0;
}

bool UserTangent(int32_t flags) { return (flags & (FbxAnimCurve::eTangentUser | FbxAnimCurve::eTangentGenericBreak)) != 0; }
}  // namespace

double FbxAnimCurve::EvaluateDouble(FbxTime time) const {
    if (keys_.empty()) return default_;
    int64_t t = time.Get();
    // Outside the keys the curve holds its end values. These two returns also guarantee that t
    // lies strictly between the first and last key, so the search below always has a key on both
    // sides.
    if (t <= keys_.front().time) return keys_.front().value;
    if (t >= keys_.back().time) return keys_.back().value;
    // Finds the first key later than t, so i is the last key at or before t. The binary search
    // relies on keys_ being sorted by time. A time that hits a key exactly starts the segment to
    // its right.
    auto after = std::upper_bound(keys_.begin(), keys_.end(), t, [](int64_t v, const FbxAnimCurveKey& k) { return v < k.time; });
    size_t i = size_t(after - keys_.begin()) - 1;
    const FbxAnimCurveKey& a = keys_[i];
    const FbxAnimCurveKey& b = keys_[i + 1];
    // In doubles: key times from a file may lie far apart.
    double span = double(b.time) - double(a.time);
    if (span <= 0) return b.value;
    double x = (double(t) - double(a.time)) / span;
    // The left key's flags choose the interpolation of the whole segment. Constant is tested
    // first, then whatever is not cubic is treated as linear.
    if (a.flags & eInterpolationConstant) return (a.flags & eConstantNext) ? b.value : a.value;
    if (!(a.flags & eInterpolationCubic)) return a.value + (double(b.value) - a.value) * x;

    // Cubic Bezier in (time, value); slopes are per second, the weights place
    // the inner control points along the segment (1/3 gives a Hermite curve).
    double seconds = span / double(FbxTime::kTicksPerSecond);
    // Both end slopes of the segment are stored in the left key, so its flags decide for both.
    // Automatic slopes are worked out from the neighbours of each end instead.
    double s0 = UserTangent(a.flags) ? double(a.rightSlope) : AutoSlope(keys_, i);
    double s1 = UserTangent(a.flags) ? double(a.nextLeftSlope) : AutoSlope(keys_, i + 1);
    double w0 = std::clamp(double(a.rightWeight), 0.0, 1.0);
    double w1 = std::clamp(double(a.nextLeftWeight), 0.0, 1.0);
    double v0 = a.value, v3 = b.value;
    // The inner points lie on the end tangents, at the weight's share of the segment. With values
    // 0 and 1, slopes 0 and weights 1/3, the inner values are 0 and 1, and u = 0.25 gives 3 * 0.75
    // * 0.0625 + 0.015625 = 0.15625.
    double v1 = v0 + s0 * w0 * seconds;
    double v2 = v3 - s1 * w1 * seconds;
    double x1 = w0, x2 = 1.0 - w1;
    double u = x;
    // With both weights at 1/3, x(u) reduces to u and no search is needed. The tolerance is there
    // because the weights are stored as floats, which cannot hold 1/3 exactly.
    if (!(std::fabs(w0 - 1.0 / 3.0) < 1e-6 && std::fabs(w1 - 1.0 / 3.0) < 1e-6)) {
        // x(u) is monotone for weights in [0, 1]: bisection finds u.
        double lo = 0, hi = 1;
        // Sixty halvings narrow the interval to about 1e-18, below what a double can resolve near
        // 1.
        for (int k = 0; k < 60; ++k) {
            double m = 0.5 * (lo + hi);
            double om = 1 - m;
            double xm = 3 * om * om * m * x1 + 3 * om * m * m * x2 + m * m * m;
            (xm < x ? lo : hi) = m;
        }
        u = 0.5 * (lo + hi);
    }
    double ou = 1 - u;
    return ou * ou * ou * v0 + 3 * ou * ou * u * v1 + 3 * ou * u * u * v2 + u * u * u * v3;
}

float FbxAnimCurve::Evaluate(FbxTime time, int* lastIndex) const {
    // Each call searches from scratch, so lastIndex is not read as a hint; it is only set to 0.
    if (lastIndex) *lastIndex = 0;
    return float(EvaluateDouble(time));
}

// ---- axis systems ----

FbxAxisSystem::FbxAxisSystem(int upVector, int frontVector, int coordSystem)
    : up_(upVector), front_(frontVector), coord_(coordSystem == eLeftHanded ? eLeftHanded : eRightHanded) {
    // Up must be 1 to 3 and front 1 to 2, with either sign. If either is out of range, both are
    // replaced together, since the front parity has a meaning only relative to the up axis. The
    // handedness is kept.
    int a = std::abs(up_), f = std::abs(front_);
    if (a < 1 || a > 3 || f < 1 || f > 2) up_ = eYAxis, front_ = eParityOdd;
}

bool FbxAxisSystem::operator==(const FbxAxisSystem& o) const { return up_ == o.up_ && front_ == o.front_ && coord_ == o.coord_; }

FbxAxisSystem::EUpVector FbxAxisSystem::GetUpVector(int& sign) const {
    sign = up_ < 0 ? -1 : 1;
    return EUpVector(std::abs(up_));
}
FbxAxisSystem::EFrontVector FbxAxisSystem::GetFrontVector(int& sign) const {
    sign = front_ < 0 ? -1 : 1;
    return EFrontVector(std::abs(front_));
}

namespace {
FbxVector4 Axis(int index, double sign) {
    FbxVector4 v(0, 0, 0);
    v[index] = sign;
    return v;
}
FbxVector4 Cross(const FbxVector4& a, const FbxVector4& b) {
    return FbxVector4(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]);
}
}  // namespace

void FbxAxisSystem::GetMatrix(FbxAMatrix& matrix) const {
    // Builds the basis with coord, up and front as columns 0, 1 and 2. Y up with odd front leaves
    // X and Z, picks Z, and Y x Z = X, which gives the identity. Z up with a negative odd front
    // picks -Y, and the coord axis is again X. Left-handed systems flip only the coord axis.
    int upIndex = std::abs(up_) - 1;
    int others[2], n = 0;
    for (int i = 0; i < 3; ++i)
        if (i != upIndex) others[n++] = i;
    // Even parity picks the first remaining axis, odd the second.
    int frontIndex = others[std::abs(front_) == eParityEven ? 0 : 1];
    FbxVector4 u = Axis(upIndex, up_ < 0 ? -1 : 1);
    FbxVector4 f = Axis(frontIndex, front_ < 0 ? -1 : 1);
    FbxVector4 c = Cross(u, f);
    if (coord_ == eLeftHanded) c = c * -1.0;
    matrix.SetIdentity();
    matrix.mData[0] = FbxVector4(c[0], c[1], c[2], 0);
    matrix.mData[1] = FbxVector4(u[0], u[1], u[2], 0);
    matrix.mData[2] = FbxVector4(f[0], f[1], f[2], 0);
}

void FbxAxisSystem::ConvertScene(FbxScene* scene) const {
    if (!scene) return;
    FbxAxisSystem source = scene->GetGlobalSettings().GetAxisSystem();
    if (source == *this) return;
    FbxAMatrix from, to;
    source.GetMatrix(from);
    GetMatrix(to);
    // Orthonormal: the inverse of the source basis is its transpose.
    scene->SetAxisConversion(to * from.Transpose() * scene->AxisConversion());
    scene->GetGlobalSettings().SetAxisSystem(*this);
}

// ---- global settings ----

FbxAxisSystem FbxGlobalSettings::GetAxisSystem() const {
    auto axis = [this](const char* name, double fallback) {
        double v = PropertyNumber(name, 0, fallback);
        // Only exactly 0, 1 and 2 count as axes; anything else becomes -1 and is rejected by the
        // test below.
        return v == 0.0 ? 0 : v == 1.0 ? 1 : v == 2.0 ? 2 : -1;
    };
    int up = axis("UpAxis", 1), upSign = PropertyNumber("UpAxisSign", 0, 1) < 0 ? -1 : 1;
    int front = axis("FrontAxis", 2), frontSign = PropertyNumber("FrontAxisSign", 0, 1) < 0 ? -1 : 1;
    int coord = axis("CoordAxis", 0), coordSign = PropertyNumber("CoordAxisSign", 0, 1) < 0 ? -1 : 1;
    // The three axes must be a permutation of 0, 1 and 2. A repeated or invalid one gives the
    // default system as a whole.
    if (up < 0 || up > 2 || front < 0 || front > 2 || coord < 0 || coord > 2 || up == front || up == coord || front == coord)
        return FbxAxisSystem();
    int others[2], n = 0;
    for (int i = 0; i < 3; ++i)
        if (i != up) others[n++] = i;
    int parity = front == others[0] ? FbxAxisSystem::eParityEven : FbxAxisSystem::eParityOdd;
    // The handedness is not stored but follows from the signs. For up +Y and front +Z the product
    // is +X, so a coord sign of 1 means right-handed and -1 left-handed. The exact comparison
    // works because the components are whole numbers.
    FbxVector4 rightHandedCoord = Cross(Axis(up, upSign), Axis(front, frontSign));
    bool right = rightHandedCoord[coord] == double(coordSign);
    return FbxAxisSystem((up + 1) * upSign, parity * frontSign, right ? FbxAxisSystem::eRightHanded : FbxAxisSystem::eLeftHanded);
}

void FbxGlobalSettings::SetAxisSystem(const FbxAxisSystem& axes) {
    FbxAMatrix m;
    axes.GetMatrix(m);
    auto put = [&](const char* axisName, const char* signName, const FbxVector4& v) {
        for (int i = 0; i < 3; ++i)
            if (v[i] != 0) {
                SetProperty(axisName, "int", eFbxInt)->numbers = {double(i)};
                SetProperty(signName, "int", eFbxInt)->numbers = {v[i]};
            }
    };
    put("CoordAxis", "CoordAxisSign", m[0]);
    put("UpAxis", "UpAxisSign", m[1]);
    put("FrontAxis", "FrontAxisSign", m[2]);
}

FbxSystemUnit FbxGlobalSettings::GetSystemUnit() const {
    double scale = PropertyNumber("UnitScaleFactor", 0, 1.0);
    // Written as a negated test so that NaN is caught along with zero and negative values;
    // ConvertScene divides using scales like this one.
    if (!(scale > 0) || !std::isfinite(scale)) scale = 1.0;
    return FbxSystemUnit(scale, 1.0);
}

void FbxGlobalSettings::SetSystemUnit(const FbxSystemUnit& unit) {
    // Scale and multiplier are stored as one product, so a unit read back has the multiplier 1.
    SetProperty("UnitScaleFactor", "double", eFbxDouble)->numbers = {unit.GetScaleFactor() * unit.GetMultiplier()};
}

FbxTime::EMode FbxGlobalSettings::GetTimeMode() const {
    double mode = PropertyNumber("TimeMode", 0, 0);
    if (mode < 0 || mode >= double(int(FbxTime::eModesCount))) return FbxTime::eDefaultMode;
    return FbxTime::EMode(int(mode));
}

double FbxGlobalSettings::GetCustomFrameRate() const { return PropertyNumber("CustomFrameRate", 0, -1.0); }

// ---- units ----

void FbxSystemUnit::ConvertScene(FbxScene* scene, const ConversionOptions&) const {
    if (!scene) return;
    double target = scale_ * multiplier_;
    double source = scene->GetGlobalSettings().GetSystemUnit().GetScaleFactor();
    if (!(target > 0) || !std::isfinite(target)) return;
    // Lengths grow by the ratio of the units: from a scale of 100 to a scale of 1 the factor is
    // 100, and a translation of 2 becomes 200.
    double factor = source / target;
    if (factor == 1.0) return;
    static const char* const lengths[] = {"Lcl Translation", "RotationOffset", "RotationPivot", "ScalingOffset", "ScalingPivot",
                                          "GeometricTranslation"};
    std::vector<FbxAnimCurve*> scaled;
    for (const auto& object : scene->Objects()) {
        if (FbxNode* node = FbxCast<FbxNode>(object.get())) {
            for (const char* name : lengths) {
                FbxPropertyData* p = node->FindPropertyData(name);
                if (!p) continue;
                for (double& v : p->numbers) v *= factor;
                // Translation curves move with their property.
                for (FbxObject* source : p->sources) {
                    FbxAnimCurveNode* curveNode = FbxCast<FbxAnimCurveNode>(source);
                    if (!curveNode) continue;
                    for (auto& channel : curveNode->Properties()) {
                        if (channel->name.rfind("d|", 0) != 0) continue;
                        for (double& v : channel->numbers) v *= factor;
                        for (FbxObject* c : channel->sources) {
                            FbxAnimCurve* curve = FbxCast<FbxAnimCurve>(c);
                            // A curve can be reached through more than one channel, so the ones
                            // already scaled are remembered; otherwise the factor would be applied
                            // twice.
                            if (!curve || std::find(scaled.begin(), scaled.end(), curve) != scaled.end()) continue;
                            scaled.push_back(curve);
                            curve->SetDefaultValue(curve->GetDefaultValue() * factor);
                            for (FbxAnimCurveKey& key : curve->Keys()) {
                                key.value = float(key.value * factor);
                                // Slopes are value per second and scale with the value. Times and
                                // weights are not lengths and stay as they are.
                                key.rightSlope = float(key.rightSlope * factor);
                                key.nextLeftSlope = float(key.nextLeftSlope * factor);
                            }
                        }
                    }
                }
            }
        } else if (FbxGeometryBase* geometry = FbxCast<FbxGeometryBase>(object.get())) {
            for (FbxVector4& p : geometry->ControlPoints()) p = FbxVector4(p[0] * factor, p[1] * factor, p[2] * factor, p[3]);
            if (FbxShape* shape = FbxCast<FbxShape>(object.get()))
                for (FbxVector4& o : shape->Offsets()) o = o * factor;
        }
    }
    scene->GetGlobalSettings().SetSystemUnit(*this);
}
