// Helpers shared by the update steps.
#include <cstring>

#include "datamodel/datamodel.h"
#include "datamodel/dmarray.h"
#include "dmxformats/updatesteps/updatesteps.h"
#include "dmxformats/updatewalk.h"

// Lookup, maths and creation helpers that let the steps work on an untyped element tree. The
// lookups answer null for a null argument or a missing link, so steps can chain them and test only
// the result. New elements go through one function that gives them the creator's file and visit
// mark, and control groups are built on top of it.
bool IsElementType(const CDmElement* element, const char* typeName) {
    return element && typeName && std::strcmp(element->GetTypeString(), typeName) == 0;
}

CDmElement* FindChannelByTarget(const CDmElement* element, const char* attributeName, ChannelDirection_t direction) {
    if (!element || !attributeName) return nullptr;
    const char* elementAttribute = direction == CHANNEL_FROM ? "fromElement" : "toElement";
    const char* nameAttribute = direction == CHANNEL_FROM ? "fromAttribute" : "toAttribute";
    // Channels point at the element, so the search walks the attributes that refer to it. The
    // attribute name picks the wanted end of the channel, and with several matches the first in
    // reference order wins.
    for (DmAttributeReferenceIterator_t it = g_pDataModel->FirstAttributeReferencingElement(element->GetHandle());
         it != DMATTRIBUTE_REFERENCE_ITERATOR_INVALID; it = g_pDataModel->NextAttributeReferencingElement(it)) {
        const CDmAttribute* referrer = g_pDataModel->GetAttribute(it);
        if (!referrer || std::strcmp(referrer->GetName(), elementAttribute) != 0) continue;
        const CDmElement* owner = referrer->GetOwner();
        if (!IsElementType(owner, "DmeChannel")) continue;
        const CDmAttribute* target = owner->FindTypedAttribute(nameAttribute, AT_STRING);
        if (target && std::strcmp(target->GetValueString(), attributeName) == 0)
            return const_cast<CDmElement*>(owner);
    }
    return nullptr;
}

CDmElement* GetSingleLogLayer(const CDmElement* channel) {
    const CDmElement* log = channel ? channel->GetValueElement("log") : nullptr;
    const CDmAttribute* layers = log ? log->FindTypedAttribute("layers", AT_ELEMENT_ARRAY) : nullptr;
    if (!layers) return nullptr;
    const CUtlVector<DmElementHandle_t>& handles = layers->GetValue<CUtlVector<DmElementHandle_t>>();
    // Even a single entry can give null, when its handle no longer resolves, so callers must test
    // the result.
    return handles.Count() == 1 ? g_pDataModel->GetElement(handles[0]) : nullptr;
}

void ComposeTransforms(const Vector& positionA, const Vector& positionB, const Quaternion& rotationA,
                       const Quaternion& rotationB, Vector& positionOut, Quaternion& rotationOut) {
    matrix3x4_t a, b, product;
    Quat_ToMat34WithOrigin(rotationA, positionA, a);
    Quat_ToMat34WithOrigin(rotationB, positionB, b);
    // The inputs are fully read before either output is written, so an output may be the same
    // variable as an input.
    Mat34_Concat(a, b, product);
    Mat34_ToQuaternion(product, rotationOut);
    positionOut = Mat34_GetOrigin(product);
}

// Nothing links the new element yet, not even to the creator; the caller has to store it in an
// attribute or list.
CDmElement* CreateStepElement(const char* typeName, const char* name, const CDmElement* creator) {
    if (!creator) return nullptr;
    CDmElement* created = g_pDataModel->GetElement(g_pDataModel->CreateElement(typeName, name, creator->GetFileId()));
    InheritVisitMark(created, creator);
    return created;
}

CDmAttribute* FindOrAddElementArray(CDmElement* element, const char* name) {
    return element ? element->AddAttribute(name, AT_ELEMENT_ARRAY) : nullptr;
}

CDmElement* CreateControlGroup(const char* name, CDmElement* parent) {
    CDmElement* group = CreateStepElement("DmeControlGroup", name, parent);
    if (!group) return nullptr;
    FindOrAddElementArray(group, "children");
    FindOrAddElementArray(group, "controls");
    group->SetValueColor("groupColor", Color(200, 200, 200, 255));
    group->SetValueColor("controlColor", Color(200, 200, 200, 255));
    // A parent of another type, such as the animation set of a root group, only supplies the file
    // and visit mark. The caller must then attach the group itself.
    if (IsElementType(parent, "DmeControlGroup")) {
        if (CDmAttribute* children = parent->FindTypedAttribute("children", AT_ELEMENT_ARRAY))
            CDmArrayAttributeOp<DmElementHandle_t>(children).AddToTail(group->GetHandle());
    }
    return group;
}
