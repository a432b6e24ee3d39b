// Shared fixture of the model element tests: the scene fixture (both
// element libraries installed, encodings registered, a clean data model,
// console output captured) plus helpers for building sequence lists.
#pragma once

#include <string>
#include <vector>

#include "datamodel/attribute.h"
#include "elements/scene/scenetestutil.h"

class ModelElementTest : public SceneElementTest {
protected:
    template <class T>
    T* Make(const char* name = "e", DmFileId_t file = DMFILEID_INVALID) {
        T* e = CreateTypedElement<T>(name, file);
        EXPECT_NE(e, nullptr);
        return e;
    }
    // The attributes in registration order ("name" first).
    static std::vector<CDmAttribute*> AttributesInOrder(const CDmElement* e) {
        std::vector<CDmAttribute*> all;
        for (CDmAttribute* a = e->FirstAttribute(); a; a = a->NextAttribute()) all.insert(all.begin(), a);
        return all;
    }
};
