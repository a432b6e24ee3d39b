// Animation: the first stack sampled frame by frame into clip "anim", one
// position and orientation channel per mapped node and one flex channel per
// slider property or blend-shape channel.
#include <cmath>
#include <memory>
#include <strings.h>

#include "compiler/elementsources/fbx/dmfbxserializer.h"
#include "datamodel/datamodel.h"
#include "elements/logs/logthresholds.h"
#include "elements/logs/typedlog.h"
#include "elements/logs/typedloglayer.h"
#include "elements/scene/dag.h"
#include "elements/scene/dmeanimationlist.h"
#include "elements/scene/dmechannel.h"
#include "elements/scene/dmeclip.h"
#include "elements/scene/model.h"
#include "elements/scene/transform.h"
#include "foundation/mathlib.h"
#include "platform/base/logging.h"

// Turns the first animation stack of an FBX scene into one channels clip holding sampled keys.
// Import first checks the take and its frame span, then creates the clip, then walks the node tree
// twice: once for slider properties, once for blend-shape channels and node transforms. Both walks
// append to one shared record list, and the frame loop evaluates each record at every frame and
// writes keys to its logs. List order matters: sliders come first so that their names win, and a
// parent precedes its children so that its inverse matrix is current when they need it.
struct FbxChannelRecord {
    FbxNode* node = nullptr;
    CDmeTypedLog<Vector>* positionLog = nullptr;
    CDmeTypedLog<Quaternion>* orientationLog = nullptr;
    // Points at another record in the same list, or is null when the keys are to stay in world
    // space. No ownership goes with it.
    FbxChannelRecord* parent = nullptr;
    // Scratch state for the frame being sampled: the inverse of this node's world matrix,
    // rewritten on each frame and read by the child records later in the same pass.
    matrix3x4_t inverseWorld;
    // A valid property marks a slider record. The frame loop tests flexLog together with this
    // first, then flexLog alone for a blend-shape curve, and node last, so a record is used in
    // exactly one of the three ways.
    FbxProperty property;
    FbxAnimCurve* curve = nullptr;
    CDmeTypedLog<float>* flexLog = nullptr;
    // Set only when the property has both a lower and an upper limit. With one limit or none, the
    // slider's raw value is keyed.
    bool hasLimits = false;
    float minimum = 0.0f, maximum = 1.0f;

    FbxChannelRecord() { Mat34_SetIdentity(inverseWorld); }
};

namespace {

DmeTime_t Ticks(double seconds) { return DmeTime_t::FromSecondsDouble(seconds); }

// The channel and its log are made in the clip's file and the channel is added to the clip. Null
// comes back when the channel can't be created or the log isn't of type T, so the type argument
// has to agree with T.
template <class T>
CDmeTypedLog<T>* MakeChannel(const char* name, CDmElement* target, const char* attribute, DmAttributeType_t type,
                             CDmeChannelsClip* clip) {
    CDmeChannel* channel = CreateTypedElement<CDmeChannel>(name, clip->GetFileId());
    if (!channel) return nullptr;
    channel->SetMode(CM_PLAY);
    channel->SetOutput(target, attribute);
    CDmeLog* log = channel->CreateLog(type);
    clip->AddChannel(channel);
    return CastElement<CDmeTypedLog<T>>(log);
}

// Unlike MakeChannel, this also creates the element that is driven: a plain element with a
// flexWeight attribute, named after the control. A control called "smile" gets a target "smile"
// and a channel "smile_flex_channel".
CDmeTypedLog<float>* CreateFlexChannel(const char* name, CDmeChannelsClip* clip) {
    CDmElement* target = CreateElementByTypeName("DmElement", name, clip->GetFileId());
    if (!target) return nullptr;
    target->SetValueFloat("flexWeight", 0.0f);
    const std::string channelName = std::string(name) + "_flex_channel";
    CDmeChannel* channel = CreateTypedElement<CDmeChannel>(channelName.c_str(), clip->GetFileId());
    if (!channel) return nullptr;
    channel->SetMode(CM_PLAY);
    channel->SetOutput(target, "flexWeight");
    CDmeLog* log = channel->CreateLog(AT_FLOAT);
    channel->SetValueString("channelType", "morph");
    clip->AddChannel(channel);
    return CastElement<CDmeTypedLog<float>>(log);
}

template <class T>
void AppendKey(CDmeTypedLog<T>* log, DmeTime_t time, const T& value) {
    // A missing log is skipped here, so a node whose position or orientation channel failed still
    // goes through the frame loop and still supplies its inverse matrix to its children.
    if (!log) return;
    if (CDmeTypedLogLayer<T>* layer = log->GetTypedTopLayer()) layer->AppendKey(time, value, 0, 0, true);
}

}  // namespace

void CDmFbxSerializer::CollectFlexSliders(FbxAnimLayer* layer, std::vector<FbxChannelRecord*>& records, CDmeChannelsClip* clip,
                                          FbxNodeMap& map, FbxNode* node, int depth) {
    // A node absent from the map ends the walk for its whole subtree, not just for itself. The
    // depth limit bounds the recursion on very deep trees.
    if (!node || depth >= kMaxFbxNodeDepth || map.find(node) == map.end()) return;
    FbxNodeAttribute* attribute = node->GetNodeAttribute();
    // A mapped node without an attribute was taken as a null.
    const bool isNull = attribute ? attribute->GetAttributeType() == FbxNodeAttribute::eNull : true;
    // Either the node's name or the presence of the property is enough, but in both cases the node
    // must be a null; a mesh or bone carrying the property isn't treated as a slider.
    const bool slider = isNull && (GetFbxNodeName(node) == "kstFlexSlider" || node->FindProperty("kstFlexSlider", false).IsValid());
    if (slider) {
        for (FbxProperty p = node->GetFirstProperty(); p.IsValid(); p = node->GetNextProperty(p)) {
            // Only properties added by the user count as controls. Built-in ones, such as the
            // node's own transform and visibility settings, would otherwise become flex channels
            // too.
            if (!p.GetFlag(FbxPropertyFlags::eUserDefined)) continue;
            const EFbxType type = p.GetPropertyDataType().GetType();
            if (type != eFbxDouble && type != eFbxFloat) continue;
            auto record = std::make_unique<FbxChannelRecord>();
            record->property = p;
            if (p.HasMinLimit() && p.HasMaxLimit()) {
                record->minimum = float(p.GetMinLimit());
                record->maximum = float(p.GetMaxLimit());
                record->hasLimits = true;
            }
            record->flexLog = CreateFlexChannel(p.GetNameAsCStr(), clip);
            // The record is still held by the unique_ptr here, so leaving early frees it.
            // Ownership passes to the raw list only on the push below.
            if (!record->flexLog) continue;
            if (verbosity >= 1) Msg("     - kstFlexSlider FlexControl Channel: %s\n", p.GetNameAsCStr());
            records.push_back(record.release());
        }
    }
    for (int i = 0; i < node->GetChildCount(); ++i) CollectFlexSliders(layer, records, clip, map, node->GetChild(i), depth + 1);
}

void CDmFbxSerializer::CollectNodeChannels(FbxAnimLayer* layer, std::vector<FbxChannelRecord*>& records, CDmeChannelsClip* clip,
                                           FbxNodeMap& map, FbxNode* node, FbxChannelRecord* parent, int depth) {
    if (!node || depth >= kMaxFbxNodeDepth) return;
    CDmeDag* dag = FindMappedDag(map, node);
    // As in the slider walk, an unmapped node cuts off everything below it.
    if (!dag) return;
    if (FbxMesh* mesh = node->GetMesh()) {
        for (int d = 0; d < mesh->GetDeformerCount(FbxDeformer::eBlendShape); ++d) {
            FbxBlendShape* blend = FbxCast<FbxBlendShape>(mesh->GetDeformer(d, FbxDeformer::eBlendShape));
            if (!blend) continue;
            for (int i = 0; i < blend->GetBlendShapeChannelCount(); ++i) {
                FbxBlendShapeChannel* channel = blend->GetBlendShapeChannel(i);
                if (!channel) continue;
                const std::string name = StripFbxExtensionPrefix(StripNamespace(channel->GetName()));
                // The last argument asks the SDK to create the curve if there is none, so a
                // blend-shape channel without keys can still get a record. The indices are the
                // position among the blend-shape deformers and the channel within that deformer.
                FbxAnimCurve* curve = mesh->GetShapeChannel(d, i, layer, true);
                if (!curve) continue;
                bool taken = false;
                // Slider records are the only ones compared, since blend-shape records have no
                // valid property. The match ignores case: a slider "Smile" suppresses a
                // blend-shape channel "smile". This relies on the slider walk having finished
                // before this one starts.
                for (const FbxChannelRecord* r : records)
                    if (r->flexLog && r->property.IsValid() && strcasecmp(r->property.GetName().Buffer(), name.c_str()) == 0) taken = true;
                if (taken) {
                    if (verbosity >= 1)
                        Warning("     - kstFlexSlider Already defined FlexControl Channel: %s, ignoring FbxBlendShapeChannel with same name\n",
                                name.c_str());
                    continue;
                }
                if (verbosity >= 1) Msg("     - FbxBlendShapeChannel: %s\n", name.c_str());
                auto record = std::make_unique<FbxChannelRecord>();
                record->curve = curve;
                record->flexLog = CreateFlexChannel(name.c_str(), clip);
                if (record->flexLog) records.push_back(record.release());
            }
        }
    }
    FbxChannelRecord* self = nullptr;
    if (CDmeTransform* transform = dag->GetTransform()) {
        auto record = std::make_unique<FbxChannelRecord>();
        record->node = node;
        // A dag flagged as a root node drops its parent link, so its keys are written in world
        // space instead of relative to the node above.
        record->parent = dag->GetValueBoolOr("__rootNode", false) ? nullptr : parent;
        const std::string p = std::string(transform->GetName()) + "_p";
        const std::string o = std::string(transform->GetName()) + "_o";
        record->positionLog = MakeChannel<Vector>(p.c_str(), transform, "position", AT_VECTOR3, clip);
        record->orientationLog = MakeChannel<Quaternion>(o.c_str(), transform, "orientation", AT_QUATERNION, clip);
        // The plain pointer is taken before release and stays valid, because the list holds
        // pointers and growing it doesn't move the records. Pushing before the recursion below
        // puts this record ahead of all its descendants.
        self = record.get();
        records.push_back(record.release());
    }
    // When the dag has no transform, self is null and the children are keyed in world space; the
    // grandparent's record isn't passed on in its place.
    for (int i = 0; i < node->GetChildCount(); ++i) CollectNodeChannels(layer, records, clip, map, node->GetChild(i), self, depth + 1);
}

void CDmFbxSerializer::ImportAnimation(CDmElement* root, CDmeModel* model, FbxNodeMap& map, FbxScene* scene, FbxNode* fbxRoot,
                                       FbxTime::EMode timeMode) {
    if (!root || !model || !scene || !fbxRoot) return;
    FbxAnimStack* stack = static_cast<FbxAnimStack*>(scene->RootProperty.GetSrcObject(FbxCriteria::ObjectType(FbxAnimStack::ClassId), 0));
    FbxAnimLayer* layer = stack ? stack->GetSrcObject<FbxAnimLayer>(0) : nullptr;
    if (!stack || !layer) return;
    FbxArray<FbxString*> names;
    scene->FillAnimStackNameArray(names);
    FbxTakeInfo* take = nullptr;
    std::string stackName;
    if (names.GetCount() >= 1) {
        // The evaluator works on the scene's current stack, so this has to precede the sampling of
        // node transforms and slider properties.
        scene->SetCurrentAnimationStack(stack);
        // Copied out because the array's strings are deleted a few lines below, while the name is
        // still needed for messages.
        stackName = names[0]->Buffer();
        take = scene->GetTakeInfo(names[0]->Buffer());
    }
    FbxArrayDelete(names);
    // This check and the frame limit below come before any element is created, so a rejected take
    // leaves root and model untouched.
    if (!take) return;

    const FbxTime start = take->mLocalTimeSpan.GetStart(), stop = take->mLocalTimeSpan.GetStop();
    const int64_t startFrame = start.GetFrameCount(timeMode), stopFrame = stop.GetFrameCount(timeMode);
    const double fps = FbxTime::GetFrameRate(timeMode);
    const FbxTime duration = take->mLocalTimeSpan.GetDuration();
    if (verbosity >= 1) {
        Msg(" * Animation Stack %s Layer %s - %s\n", stack->GetName(), layer->GetName(), stackName.c_str());
        Msg("   + Fbx Time Start:  %6.2f End: %6.2f Duration: %6.2f @ %6.2f fps\n", start.GetSecondDouble(), stop.GetSecondDouble(),
            duration.GetSecondDouble(), fps);
        Msg("   + Fbx Frame Start: %6lld End: %6lld Duration: %6lld @ %6.2f fps\n", (long long)startFrame, (long long)stopFrame,
            (long long)(stopFrame - startFrame), fps);
    }
    // A take's frame span comes from the file; an absurd one would sample
    // for ever and fill memory.
    if (stopFrame < startFrame || stopFrame - startFrame + 1 > kMaxFbxAnimationFrames) {
        Warning("Warning! FBX animation \"%s\" has %lld frames, more than %lld; no animation imported\n", stackName.c_str(),
                (long long)(stopFrame - startFrame + 1), (long long)kMaxFbxAnimationFrames);
        return;
    }

    const DmFileId_t fileId = root->GetFileId();
    CDmeAnimationList* list = CreateTypedElement<CDmeAnimationList>("anim", fileId);
    CDmeChannelsClip* clip = CreateTypedElement<CDmeChannelsClip>("anim", fileId);
    if (!list || !clip) return;
    list->AddAnimation(clip);
    root->SetValueElement("animationList", list);
    // Root and model share the same list object; when they are one element, the line above has
    // already set it.
    if (root != model) model->SetValueElement("animationList", list);
    // Keys are stamped with absolute take time, not time since the start. For a take beginning at
    // 1 s, the first key lies at about 1 s, and the clip's start and offset are both 1 s.
    const DmeTime_t clipStart = Ticks(start.GetSecondDouble());
    clip->SetStartTime(clipStart);
    clip->SetTimeOffset(clipStart);
    const FrameRate_t rate = MakeFrameRate(float(fps));
    // The nearest whole rate: 29.97 plays as 30, not 29.
    const float ratePerSecond = rate.denominator ? float(rate.numerator) * 10000.0f / float(rate.denominator) : float(fps);
    // The ratio is scaled by 10000 before rounding: a numerator of 30 over a denominator of 10000
    // gives 30 * 10000 / 10000 = 30.
    clip->SetValueInt("frameRate", int(std::lround(ratePerSecond)));

    // Key reduction runs at 1e-6 while sampling; the run's settings come back after.
    CScopedKeyReductionThresholdFor<float> floatThreshold(1e-6f);
    CScopedKeyReductionThresholdFor<Vector> vectorThreshold(1e-6f);
    CScopedKeyReductionThresholdFor<Quaternion> quaternionThreshold(1e-6f);

    std::vector<FbxChannelRecord*> records;
    // The scene root itself gets no record; both walks begin at its children. Sliders must be
    // collected first, because the second walk checks blend-shape names against them.
    for (int i = 0; i < fbxRoot->GetChildCount(); ++i) CollectFlexSliders(layer, records, clip, map, fbxRoot->GetChild(i));
    for (int i = 0; i < fbxRoot->GetChildCount(); ++i) CollectNodeChannels(layer, records, clip, map, fbxRoot->GetChild(i), nullptr);

    // Both ends are included, so a span from frame 0 to frame 100 yields 101 samples, which is
    // also how the limit above counts them.
    for (int64_t f = startFrame; f <= stopFrame; ++f) {
        FbxTime t;
        t.SetFrame(f, timeMode);
        const DmeTime_t T = Ticks(t.GetSecondDouble());
        if (verbosity >= 2)
            Msg(" * Fbx Time: %6.2f Fbx Frame: %6lld Dmx Time: %6.2f Dmx Frame: %d\n", t.GetSecondDouble(), (long long)f,
                T.GetSeconds(), int(std::lround(T.GetSeconds() * ratePerSecond)));
        for (FbxChannelRecord* r : records) {
            if (r->flexLog && r->property.IsValid()) {
                float v = r->property.EvaluateValue<float>(t);
                if (r->hasLimits) {
                    // Equal limits would divide by zero below, so the control becomes a switch: 1
                    // at or above the limit, 0 under it. Otherwise the range maps to 0..1 without
                    // clamping: with limits 0 and 10, a value of 2.5 keys 0.25 and 12 keys 1.2.
                    if (r->maximum == r->minimum) v = v - r->maximum >= 0.0f ? 1.0f : 0.0f;
                    else v = (v - r->minimum) / (r->maximum - r->minimum);
                }
                AppendKey(r->flexLog, T, v);
            } else if (r->flexLog) {
                // Blend-shape channels key as sliders do, 0..1: the file's
                // deform percent over 100.
                AppendKey(r->flexLog, T, float(r->curve->Evaluate(t)) / 100.0f);
            } else if (r->node) {
                const FbxAMatrix g = r->node->EvaluateGlobalTransform(t, FbxNode::eSourcePivot, false, false);
                // Only translation and rotation are taken from the global transform. Scale isn't
                // carried into the keys.
                const FbxVector4 gt = g.GetT();
                const FbxQuaternion gq = g.GetQ();
                Vector p{float(gt[0]), float(gt[1]), float(gt[2])};
                Quaternion q{float(gq[0]), float(gq[1]), float(gq[2]), float(gq[3])};
                matrix3x4_t world;
                WorldMatrixOfFbxRotation(q, p, world);
                // Stored for every node record, with or without a parent, because children further
                // down the list read it in this same frame.
                Mat34_InvertOrthonormal(world, r->inverseWorld);
                if (r->parent) {
                    matrix3x4_t local;
                    // Parent inverse times world gives the transform relative to the parent. With
                    // an unrotated parent at x = 10 and a child at x = 13 in the world, the
                    // child's position key has x = 3. Both q and p are then overwritten with the
                    // local values.
                    Mat34_Concat(r->parent->inverseWorld, world, local);
                    Mat34_ToQuaternionAndOrigin(local, q, p);
                    // Keys are unit rotations; the matrix product leaves them
                    // a few ulps off.
                    if (q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w != 0.0f) Quat_Normalize(q);
                }
                AppendKey(r->positionLog, T, p);
                AppendKey(r->orientationLog, T, q);
            }
        }
    }
    const DmeTime_t length = Ticks(duration.GetSecondDouble());
    // A negative take duration is stored as zero.
    clip->SetDuration(length.GetTenthsOfMS() < 0 ? DmeTime_t(0) : length);
    if (verbosity >= 1) {
        const double s = clip->GetStartTime().GetSeconds(), d = clip->GetDuration().GetSeconds();
        Msg("   + Dme Time Start:  %6.2f End: %6.2f Duration: %6.2f @ %6.2f fps\n", s, s + d, d, double(ratePerSecond));
        Msg("   + Dme Frame Start: %6d End: %6d Duration: %6d @ %6.2f fps\n", int(std::lround(s * ratePerSecond)),
            int(std::lround((s + d) * ratePerSecond)), int(std::lround(d * ratePerSecond)), double(ratePerSecond));
    }
    // Records refer to each other through parent, so they are freed together, after the last frame
    // has been sampled.
    for (FbxChannelRecord* r : records) delete r;
}
