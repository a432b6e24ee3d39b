// Fixture of the animation-set step tests: single steps run by the walk on
// a tree built here, whole files written at an old version and converted,
// and readers of lists by value and by name.
#pragma once

#include <string>
#include <vector>

#include "dmxformats/formattestutil.h"
#include "dmxformats/updatesteps/updatesteps.h"
#include "dmxformats/updatewalk.h"

// Run changes the tree a test built in place, so pointers to elements that survive the step can be
// read afterwards. ConvertWhole goes through a written file instead and replaces the whole model,
// so only the tree it returns counts from then on. The setters build lists from plain values and
// the readers copy lists back into vectors, which lets a test compare contents and order in one
// expectation. All of them share the global g_pDataModel, so elements last from one call to the
// next until ResetDataModel.
class AnimSetStepsTest : public FormatTest {
protected:
    bool Run(DmUpdateStepFn step, CDmElement* root) {
        // Clears the marks left by an earlier walk, because some tests run several steps or
        // several roots within one file.
        ClearUpdateVisitMarks(root->GetFileId());
        return RunUpdateStep(step, root->GetHandle(), true);
    }

    // Writes the tree at the version, converts the file and reads the
    // result back untyped; null when the conversion fails.
    CDmElement* ConvertWhole(CDmElement* root, const char* format, int version) {
        const std::string old = WriteKeyValues2(root, format, version);
        // The text in old is now the only copy of the tree: root and every other element pointer
        // the caller holds are dead from here on.
        ResetDataModel();
        // Has to follow the reset; the tests that call ResetDataModel themselves set it again too.
        g_pDataModel->SetAllowUnknownElementTypes(true);
        // The buffer reads the bytes of old directly, so old must outlive the conversion.
        CUtlBuffer in(old.data(), int(old.size()), CUtlBuffer::READ_ONLY);
        CUtlBuffer out;
        if (!ConvertDmxBuffer(in, "binary", nullptr, out)) return nullptr;
        // The conversion must leave no element of its own behind, otherwise the reload below would
        // mix with leftovers.
        EXPECT_EQ(g_pDataModel->GetAllocatedElementCount(), 0);
        // Binary output can contain zero bytes, so the string takes its length from TellPut.
        return LoadInPlace(std::string(static_cast<const char*>(out.Base()), size_t(out.TellPut())));
    }

    template <class T>
    static std::vector<T> Values(const CDmElement* e, const char* name) {
        const CDmArrayRef<T> ref(e ? e->FindAttribute(name) : nullptr);
        std::vector<T> out;
        for (int i = 0; i < ref.Count(); ++i) out.push_back(ref[i]);
        return out;
    }
    // Times as whole tenths of a millisecond: 5 stands for 0.5 ms.
    static std::vector<int> Ticks(const CDmElement* e, const char* name) {
        std::vector<int> out;
        for (const DmeTime_t& t : Values<DmeTime_t>(e, name)) out.push_back(t.GetTenthsOfMS());
        return out;
    }
    // Unresolved handles stay in the result as null, so an index here matches the index in the
    // list.
    static std::vector<CDmElement*> Elements(const CDmElement* e, const char* name) {
        std::vector<CDmElement*> out;
        for (DmElementHandle_t h : Values<DmElementHandle_t>(e, name)) out.push_back(g_pDataModel->GetElement(h));
        return out;
    }
    // The names of the list's entries ("<null>" for one that does not resolve).
    static std::vector<std::string> Names(const CDmElement* e, const char* name) {
        std::vector<std::string> out;
        for (CDmElement* entry : Elements(e, name)) out.push_back(entry ? entry->GetName() : "<null>");
        return out;
    }
    static std::vector<std::string> Strings(const CDmElement* e, const char* name) {
        std::vector<std::string> out;
        for (const CUtlSymbolLarge& s : Values<CUtlSymbolLarge>(e, name)) out.push_back(g_pDataModel->GetString(s));
        return out;
    }

    // The attribute is added before the loop, so an empty values vector still leaves an empty list
    // on the element. The other setters work the same way.
    static void SetStrings(CDmElement* e, const char* name, const std::vector<const char*>& values) {
        CDmArrayAttributeOp<CUtlSymbolLarge> op(e->AddAttribute(name, AT_STRING_ARRAY));
        for (const char* v : values) op.AddToTail(g_pDataModel->GetSymbol(v));
    }
    static void SetInts(CDmElement* e, const char* name, const std::vector<int>& values) {
        CDmArrayAttributeOp<int> op(e->AddAttribute(name, AT_INT_ARRAY));
        for (int v : values) op.AddToTail(v);
    }
    static void SetFloats(CDmElement* e, const char* name, const std::vector<float>& values) {
        CDmArrayAttributeOp<float> op(e->AddAttribute(name, AT_FLOAT_ARRAY));
        for (float v : values) op.AddToTail(v);
    }
    static void SetList(CDmElement* e, const char* name, const std::vector<CDmElement*>& entries) {
        CDmArrayAttributeOp<DmElementHandle_t> op(e->AddAttribute(name, AT_ELEMENT_ARRAY));
        // A null entry becomes an invalid handle, which lets a test plant a dead slot in a list.
        for (CDmElement* entry : entries) op.AddToTail(entry ? entry->GetHandle() : DMELEMENT_HANDLE_INVALID);
    }

    // Every live element of that type, or of that name when a name is given.
    static std::vector<CDmElement*> LiveElements(const char* type, const char* name = nullptr) {
        // The two filters combine: with both given an element must match both, and a null type
        // lets every type through. Types compare by exact text, so a derived type does not match
        // its base.
        std::vector<CDmElement*> out;
        for (DmElementHandle_t h = g_pDataModel->FirstAllocatedElement(); h != DMELEMENT_HANDLE_INVALID;
             h = g_pDataModel->NextAllocatedElement(h)) {
            CDmElement* e = g_pDataModel->GetElement(h);
            if (!e) continue;
            if (type && std::strcmp(e->GetTypeString(), type) != 0) continue;
            if (name && std::strcmp(e->GetName(), name) != 0) continue;
            out.push_back(e);
        }
        return out;
    }

    // Takes a handle, since a pointer to a deleted element could not be asked; fetch the handle
    // before running the step.
    static bool Alive(DmElementHandle_t h) { return g_pDataModel->GetElement(h) != nullptr; }
};

inline void ExpectColor(const CDmElement* e, const char* name, int r, int g, int b, int a) {
    // An ASSERT here returns from this helper only; the calling test carries on with its next
    // line.
    ASSERT_NE(e, nullptr);
    const CDmAttribute* attribute = e->FindTypedAttribute(name, AT_COLOR);
    ASSERT_NE(attribute, nullptr) << name;
    const Color& c = attribute->GetValueColor();
    // Compared as ints so that a failure prints numbers rather than characters.
    EXPECT_EQ(int(c.r), r);
    EXPECT_EQ(int(c.g), g);
    EXPECT_EQ(int(c.b), b);
    EXPECT_EQ(int(c.a), a);
}
