// Operators linked through the attributes they read and write, sorted by a
// depth-first topological sort (Tarjan 1976): reversing the post-order puts
// writers before readers. A node met again while it is being visited closes
// a cycle; the sort notes it and goes on, so every reached operator runs once.
#include <map>
#include <memory>

#include "datamodel/attribute.h"
#include "datamodel/framework.h"

struct CDependencyGraph::AttributeNode {
    CDmAttribute* attribute = nullptr;
    std::vector<OperatorNode*> readers;
    bool written = false;
};

struct CDependencyGraph::OperatorNode {
    IDmeOperator* op = nullptr;
    int visitState = 0;  // 0 not visited, 1 being visited, 2 done
    std::vector<AttributeNode*> outputs;
    bool inStartList = false;
};

// Nodes keyed by the attribute's address; nodes themselves stay in creation
// order, which keeps the sort independent of where attributes were allocated.
struct CDependencyGraph::AttributeIndex {
    std::map<const CDmAttribute*, AttributeNode*> byAddress;
};

CDependencyGraph::CDependencyGraph() : m_pIndex(new AttributeIndex) {}

CDependencyGraph::~CDependencyGraph() {
    Cleanup();
    delete m_pIndex;
}

void CDependencyGraph::Cleanup() {
    for (OperatorNode* n : m_OperatorNodes) delete n;
    for (AttributeNode* n : m_AttributeNodes) delete n;
    m_OperatorNodes.clear();
    m_AttributeNodes.clear();
    m_StartNodes.clear();
    m_pIndex->byAddress.clear();
    m_SortedOperators.RemoveAll();
    m_LastStartNodes.clear();
    m_bSortCached = false;
}

CDependencyGraph::AttributeNode* CDependencyGraph::FindOrCreateAttributeNode(CDmAttribute* attribute) {
    auto it = m_pIndex->byAddress.find(attribute);
    if (it != m_pIndex->byAddress.end()) return it->second;
    AttributeNode* node = new AttributeNode;
    node->attribute = attribute;
    m_AttributeNodes.push_back(node);
    m_pIndex->byAddress[attribute] = node;
    return node;
}

void CDependencyGraph::Reset(const CUtlVector<IDmeOperator*>& operators) {
    Cleanup();
    CUtlVector<CDmAttribute*> attributes;
    for (int i = 0; i < operators.Count(); ++i) {
        IDmeOperator* op = operators[i];
        if (!op) continue;
        OperatorNode* node = new OperatorNode;
        node->op = op;
        attributes.RemoveAll();
        op->GetInputAttributes(attributes);
        for (CDmAttribute* a : attributes)
            if (a) FindOrCreateAttributeNode(a)->readers.push_back(node);
        attributes.RemoveAll();
        op->GetOutputAttributes(attributes);
        for (CDmAttribute* a : attributes) {
            if (!a) continue;
            AttributeNode* an = FindOrCreateAttributeNode(a);
            an->written = true;
            node->outputs.push_back(an);
        }
        m_OperatorNodes.push_back(node);
    }
}

void CDependencyGraph::Visit(OperatorNode* root, bool& cycle) {
    if (root->visitState != 0) {
        if (root->visitState == 1) cycle = true;
        return;
    }
    // The stack is a member: a fresh one per start node cost an allocation
    // per channel and frame in playback.
    std::vector<VisitFrame>& stack = m_VisitStack;
    stack.clear();
    stack.push_back({root, 0, 0});
    root->visitState = 1;
    while (!stack.empty()) {
        VisitFrame& f = stack.back();
        if (f.output >= f.node->outputs.size()) {
            f.node->visitState = 2;
            m_SortedOperators.AddToTail(f.node->op);
            stack.pop_back();
            continue;
        }
        AttributeNode* an = f.node->outputs[f.output];
        if (f.reader >= an->readers.size()) {
            ++f.output;
            f.reader = 0;
            continue;
        }
        OperatorNode* next = an->readers[f.reader++];
        if (next->visitState == 1) {
            cycle = true;
        } else if (next->visitState == 0) {
            next->visitState = 1;
            stack.push_back({next, 0, 0});
        }
    }
}

bool CDependencyGraph::CullAndSortOperators() {
    m_StartNodes.clear();
    for (OperatorNode* n : m_OperatorNodes) {
        n->visitState = 0;
        n->inStartList = false;
        if (n->op->IsDirty()) {
            n->inStartList = true;
            m_StartNodes.push_back(n);
        }
    }
    for (AttributeNode* an : m_AttributeNodes) {
        if (!an->written && an->attribute->IsFlagSet(FATTRIB_OPERATOR_DIRTY)) {
            for (OperatorNode* reader : an->readers)
                if (!reader->inStartList) {
                    reader->inStartList = true;
                    m_StartNodes.push_back(reader);
                }
        }
        an->attribute->RemoveFlag(FATTRIB_OPERATOR_DIRTY);
    }
    // The links only change in Reset, so the same start nodes in the same
    // order give the same order as last time: playback, where every channel
    // starts every frame, sorts once.
    if (m_bSortCached && m_StartNodes == m_LastStartNodes) {
        const int count = m_SortedOperators.Count();
        for (int i = 0; i < count; ++i) m_SortedOperators[i]->SetUserData(i);
        return !m_bLastSortHadCycle;
    }
    m_SortedOperators.RemoveAll();
    bool cycle = false;
    for (OperatorNode* n : m_StartNodes) Visit(n, cycle);
    // Reverse: writers before readers.
    const int count = m_SortedOperators.Count();
    for (int i = 0; i < count / 2; ++i) std::swap(m_SortedOperators[i], m_SortedOperators[count - 1 - i]);
    for (int i = 0; i < count; ++i) m_SortedOperators[i]->SetUserData(i);
    m_LastStartNodes = m_StartNodes;
    m_bLastSortHadCycle = cycle;
    m_bSortCached = true;
    return !cycle;
}
