// CDmElementFramework: the list of dirty elements, the evaluation phases
// that gate every change, and operators run in dependency order. Between
// passes the framework is always back in the edit phase, so a second source
// can still be loaded and edited after an operate pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "datamodel/dmhandles.h"
#include "foundation/utlvector.h"
#include "platform/base/modules.h"

class CDmAttribute;

// An element that computes output attributes from input attributes.
class IDmeOperator {
public:
    virtual bool IsDirty() = 0;
    virtual void Operate() = 0;
    virtual const char* GetOperatorName() { return "Unknown"; }
    virtual void GetInputAttributes(CUtlVector<CDmAttribute*>& attrs) = 0;
    virtual void GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs) = 0;
    // The framework word: the operator's position in the last sort.
    virtual void SetUserData(intptr_t data) {}
    virtual intptr_t GetUserData() { return 0; }

protected:
    ~IDmeOperator() = default;
};

enum DmPhase_t : int {
    PH_EDIT = 0,
    PH_EDIT_APPLY = 1,
    PH_EDIT_RESOLVE = 2,
    PH_DEPENDENCY = 3,
    PH_OPERATE = 4,
    PH_OPERATE_RESOLVE = 5,
    PH_OUTPUT = 6,
};

#define DMELEMENTFRAMEWORK_VERSION "KDmElementFrameworkVersion001"

// Links operators through the attributes they read and write and sorts
// them so that writers run before readers.
class CDependencyGraph {
public:
    CDependencyGraph();
    ~CDependencyGraph();
    CDependencyGraph(const CDependencyGraph&) = delete;
    CDependencyGraph& operator=(const CDependencyGraph&) = delete;

    void Reset(const CUtlVector<IDmeOperator*>& operators);
    void Cleanup();
    // False when a cycle was met; every reached operator is sorted anyway.
    bool CullAndSortOperators();
    const CUtlVector<IDmeOperator*>& GetSortedOperators() const { return m_SortedOperators; }

private:
    struct OperatorNode;
    struct AttributeNode;
    AttributeNode* FindOrCreateAttributeNode(CDmAttribute* attribute);
    // A frame of the explicit depth-first stack: (node, next output, next
    // reader), so deep chains cannot exhaust the call stack.
    struct VisitFrame {
        OperatorNode* node;
        size_t output;
        size_t reader;
    };
    void Visit(OperatorNode* node, bool& cycle);

    std::vector<OperatorNode*> m_OperatorNodes;
    std::vector<OperatorNode*> m_StartNodes;
    // Attribute nodes in creation order; the index keys them by address.
    std::vector<AttributeNode*> m_AttributeNodes;
    struct AttributeIndex;
    AttributeIndex* m_pIndex;
    CUtlVector<IDmeOperator*> m_SortedOperators;
    // The start nodes of the last sort and whether it met a cycle.
    std::vector<OperatorNode*> m_LastStartNodes;
    bool m_bLastSortHadCycle = false;
    bool m_bSortCached = false;
    std::vector<VisitFrame> m_VisitStack;
};

class CDmElementFramework {
public:
    CDmElementFramework();

    DmPhase_t GetPhase() const { return m_Phase; }
    void SetOperators(const CUtlVector<IDmeOperator*>& operators);
    // Applies pending clean-up and resolves the dirty elements (the list
    // stays); ends in the edit phase.
    void ReturnToEdit();
    // A whole pass: resolve, sort (warning on a cycle), operate, and with
    // resolveAfter the second resolve that clears the dirty list. Ends in the
    // edit phase.
    void Operate(bool resolveAfter);
    // Resolves and clears the dirty list; nothing while a pass is under way.
    void ResolveDirtyElements();
    const CUtlVector<IDmeOperator*>& GetSortedOperators() const { return m_Graph.GetSortedOperators(); }

    // Elements call this when their dirty flag goes from clear to set.
    void AddElementToDirtyList(DmElementHandle_t handle);
    void RemoveCleanElementsFromDirtyList();
    int DirtyElementCount() const { return m_DirtyElements.Count(); }

    // Between tests: empty graph and dirty list, edit phase.
    void Reset();

    // System operations: connecting needs nothing, the framework answers
    // its own interface string, and shutting down empties the graph.
    bool Connect(CreateInterfaceFn factory) { return true; }
    void Disconnect() {}
    void* QueryInterface(const char* interfaceName);
    bool Init() { return true; }
    void Shutdown() { m_Graph.Cleanup(); }

private:
    void EditApply();
    void Resolve(bool clearDirty);

    CDependencyGraph m_Graph;
    // The operators of the running pass, copied from the graph (an operator
    // may hand over a new list); kept to reuse its room.
    CUtlVector<IDmeOperator*> m_RunningOperators;
    CUtlVector<DmElementHandle_t> m_DirtyElements;
    DmPhase_t m_Phase = PH_EDIT;
};

extern CDmElementFramework* const g_pDmElementFramework;
