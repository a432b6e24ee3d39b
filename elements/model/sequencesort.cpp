// Dependency order of sequences: Kahn's topological sort with a priority
// queue for the tie-break, after Tarjan's strongly connected components
// (both iterative) have taken the edges inside each cycle out, so that every
// list, cyclic or not, gets one deterministic order.
#include <algorithm>
#include <map>
#include <queue>
#include <string>
#include <utility>
#include <vector>

#include "elements/model/animcommands.h"
#include "elements/model/sequences.h"
#include "platform/base/logging.h"

// Why this can't drive a sort: let X have 1 command and use Y, Y have 3 and Z have 2. Then X comes
// before Z and Z before Y by count, yet Y comes before X by use, which is a circle.
int CompareSequencesByDependency(const CDmeSequenceBase* a, const CDmeSequenceBase* b) {
    if (!a || !b) return 0;
    const CDmeSequence* A = CastElement<CDmeSequence>(a);
    const CDmeSequence* B = CastElement<CDmeSequence>(b);
    // At this point a is not a plain sequence: it goes after a plain b and ties with another
    // multi-sequence.
    if (!A) return B ? 1 : 0;
    if (!B) return -1;
    std::vector<DmElementHandle_t> used;
    A->GetUsedSequences(used);
    const bool aUsesB = std::find(used.begin(), used.end(), B->GetHandle()) != used.end();
    used.clear();
    B->GetUsedSequences(used);
    const bool bUsesA = std::find(used.begin(), used.end(), A->GetHandle()) != used.end();
    if (aUsesB && bUsesA) return 0;
    if (aUsesB) return 1;
    if (bUsesA) return -1;
    const int countA = A->m_AnimationCommandList.Count(), countB = B->m_AnimationCommandList.Count();
    return countA < countB ? -1 : countA > countB ? 1 : 0;
}

namespace {

// Components of the graph given as successor lists; component ids in the
// order Tarjan completes them.
std::vector<int> StronglyConnectedComponents(const std::vector<std::vector<int>>& successors) {
    const int n = int(successors.size());
    // An index of -1 marks a node not yet visited. low holds the smallest visit index known to be
    // reachable within the open component.
    std::vector<int> index(n, -1), low(n, 0), component(n, -1);
    std::vector<bool> onStack(n, false);
    std::vector<int> stack;
    int nextIndex = 0, nextComponent = 0;
    // Stands in for a recursive call: the node and the next edge to follow. Long chains of uses
    // therefore grow a vector and not the call stack.
    struct Frame {
        int node;
        size_t edge;
    };
    std::vector<Frame> calls;
    for (int root = 0; root < n; ++root) {
        if (index[root] >= 0) continue;
        calls.push_back({root, 0});
        while (!calls.empty()) {
            Frame& frame = calls.back();
            const int v = frame.node;
            if (frame.edge == 0 && index[v] < 0) {
                index[v] = low[v] = nextIndex++;
                stack.push_back(v);
                onStack[v] = true;
            }
            if (frame.edge < successors[v].size()) {
                // The edge counter moves on before the push below, because growing the vector can
                // invalidate the frame reference; the loop then restarts and fetches it anew.
                const int w = successors[v][frame.edge++];
                if (index[w] < 0) {
                    calls.push_back({w, 0});
                } else if (onStack[w]) {
                    low[v] = std::min(low[v], index[w]);
                }
                continue;
            }
            // No earlier open node can be reached from v, so v and all that lies above it on the
            // stack form one component. For 0 -> 1 -> 0, node 1 gets low 0 and waits, then node 0
            // pops both.
            if (low[v] == index[v]) {
                int w;
                do {
                    w = stack.back();
                    stack.pop_back();
                    onStack[w] = false;
                    component[w] = nextComponent;
                } while (w != v);
                ++nextComponent;
            }
            calls.pop_back();
            // Does what a return from recursion would do: the caller takes over the lowest index
            // its successor reached.
            if (!calls.empty()) low[calls.back().node] = std::min(low[calls.back().node], low[v]);
        }
    }
    return component;
}

void WarnCycle(const std::vector<const CDmeSequenceBase*>& members) {
    if (members.size() == 2) {
        Warning("Animation %s & %s reference each other, circular references are not allowed\n", members[0]->GetName(),
                members[1]->GetName());
        return;
    }
    std::string names;
    for (size_t i = 0; i < members.size(); ++i) {
        // Three members read "a, b & c".
        if (i) names += i + 1 == members.size() ? " & " : ", ";
        names += members[i]->GetName();
    }
    Warning("Animations %s reference each other in a cycle, circular references are not allowed\n", names.c_str());
}

}  // namespace

void SortSequencesByDependency(std::vector<CDmeSequenceBase*>& sequences) {
    std::vector<CDmeSequence*> plain;
    std::vector<CDmeSequenceBase*> others;
    for (CDmeSequenceBase* s : sequences) {
        // Null entries are dropped here and don't return, so the result can be shorter than the
        // input.
        if (!s) continue;
        if (CDmeSequence* p = CastElement<CDmeSequence>(s))
            plain.push_back(p);
        else
            others.push_back(s);
    }
    const int n = int(plain.size());

    // Edges from a used sequence to its user; a sequence listed twice is
    // two nodes with the same uses.
    std::map<DmElementHandle_t, std::vector<int>> nodesOf;
    for (int i = 0; i < n; ++i) nodesOf[plain[i]->GetHandle()].push_back(i);
    std::vector<std::vector<int>> successors(static_cast<size_t>(n));
    std::vector<DmElementHandle_t> used;
    for (int i = 0; i < n; ++i) {
        used.clear();
        plain[i]->GetUsedSequences(used);
        std::sort(used.begin(), used.end());
        used.erase(std::unique(used.begin(), used.end()), used.end());
        for (DmElementHandle_t h : used) {
            // Use of itself sets no order. Since copies share a handle, this also keeps two
            // entries of one sequence from waiting on each other.
            if (h == plain[i]->GetHandle()) continue;
            auto it = nodesOf.find(h);
            // A used sequence that isn't in the vector puts no constraint on the order.
            if (it == nodesOf.end()) continue;
            for (int j : it->second) successors[size_t(j)].push_back(i);
        }
    }

    // Cycles: warned once each (members in list order, cycles by their first
    // member), and their inner edges dropped so that the members stay.
    const std::vector<int> component = StronglyConnectedComponents(successors);
    std::map<int, std::vector<int>> membersOf;
    // Indices are added in rising order, so the front member is the one listed first.
    for (int i = 0; i < n; ++i) membersOf[component[size_t(i)]].push_back(i);
    std::vector<std::pair<int, int>> cycles;  // first member, component
    for (const auto& [c, members] : membersOf) {
        // Two entries of one sequence are not a cycle.
        bool distinct = false;
        for (int m : members) distinct |= plain[size_t(m)]->GetHandle() != plain[size_t(members[0])]->GetHandle();
        if (distinct) cycles.emplace_back(members.front(), c);
    }
    // Component ids follow the graph walk; sorting by first member makes the warnings follow the
    // list.
    std::sort(cycles.begin(), cycles.end());
    for (const auto& [first, c] : cycles) {
        std::vector<const CDmeSequenceBase*> names;
        for (int m : membersOf[c]) names.push_back(plain[size_t(m)]);
        WarnCycle(names);
    }

    std::vector<int> inDegree(size_t(n), 0);
    for (int v = 0; v < n; ++v) {
        auto& out = successors[size_t(v)];
        // With the edges inside a component gone the graph has no cycles left. Otherwise the
        // members of a cycle would never reach degree 0 and would be missing from the result.
        out.erase(
            std::remove_if(out.begin(), out.end(), [&](int w) { return component[size_t(w)] == component[size_t(v)]; }),
            out.end());
        for (int w : out) ++inDegree[size_t(w)];
    }
    // Ready sequences: fewer commands first, then list order.
    using Key = std::pair<int, int>;
    // std::greater turns the queue into a min-heap. The index makes each key unique, so equal
    // command counts can't leave the order open.
    std::priority_queue<Key, std::vector<Key>, std::greater<Key>> ready;
    for (int i = 0; i < n; ++i)
        if (inDegree[size_t(i)] == 0) ready.push({plain[size_t(i)]->m_AnimationCommandList.Count(), i});
    std::vector<CDmeSequenceBase*> sorted;
    sorted.reserve(sequences.size());
    // With X (1 command) using Y (3), and Z (2) free, the queue starts with Z and Y. Z goes first,
    // then Y, which releases X: the order is Z, Y, X, although X has the fewest commands.
    while (!ready.empty()) {
        const int v = ready.top().second;
        ready.pop();
        sorted.push_back(plain[size_t(v)]);
        for (int w : successors[size_t(v)])
            if (--inDegree[size_t(w)] == 0) ready.push({plain[size_t(w)]->m_AnimationCommandList.Count(), w});
    }
    sorted.insert(sorted.end(), others.begin(), others.end());
    sequences = std::move(sorted);
}
