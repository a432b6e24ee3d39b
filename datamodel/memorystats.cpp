// Memory and symbol statistics of the data model: diagnostics printed on
// request, never part of a compile's output.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "datamodel/datamodel.h"
#include "datamodel/factory.h"
#include "foundation/utlsymbollarge.h"
#include "platform/base/logging.h"

namespace {

// Bytes the data model itself keeps per element besides the object: the
// handle-table entry and the id-map node (key, value and a node's links).
constexpr int kDataModelBytesPerElement = 16 + 16 + 4 + 32;

struct TypeRow {
    int count = 0;
    int64_t outer = 0;      // the objects (pool blocks)
    int64_t inner = 0;      // the part of the objects that are the class's own members
    int64_t blockBytes = 0; // pool blocks, rounded up to the pool's block size
    int64_t dataModel = 0;  // handle and id bookkeeping
    int64_t refs = 0;       // referrer lists
    int64_t tree = 0;       // the element's place in the attribute lists of others
    int64_t atts = 0;       // attribute records
    int64_t data = 0;       // attribute values and array contents
    int attributes = 0;

    int64_t Total() const { return outer + dataModel + refs + tree + atts + data; }
    void Add(const TypeRow& o) {
        count += o.count;
        outer += o.outer;
        inner += o.inner;
        blockBytes += o.blockBytes;
        dataModel += o.dataModel;
        refs += o.refs;
        tree += o.tree;
        atts += o.atts;
        data += o.data;
        attributes += o.attributes;
    }
};

void AddElement(TypeRow& row, const CDmElement* e) {
    ++row.count;
    const int objectSize = e->ObjectSize();
    row.outer += objectSize;
    row.inner += objectSize - int(sizeof(CDmElement));
    const CUtlMemoryPool* pool = e->GetFactoryInternal() ? e->GetFactoryInternal()->GetClassPool() : nullptr;
    row.blockBytes += pool && pool->BlockSize() > objectSize ? pool->BlockSize() : objectSize;
    row.dataModel += kDataModelBytesPerElement;
    row.refs += int64_t(e->ReferenceRecord().m_Referrers.capacity() * sizeof(DmAttributeHandle_t));
    row.tree += int64_t(e->ReferenceRecord().m_Referrers.size()) * 8;
    for (const CDmAttribute* a = e->FirstAttribute(); a; a = a->NextAttribute()) {
        const int bytes = a->EstimateMemoryUsage(TD_NONE, nullptr);
        row.atts += int64_t(sizeof(CDmAttribute));
        row.data += bytes - int64_t(sizeof(CDmAttribute));
        ++row.attributes;
    }
}

void PrintRow(const char* name, const TypeRow& r) {
    const int64_t total = r.Total();
    const double wastage = r.blockBytes > 0 ? 100.0 * double(r.blockBytes - r.outer) / double(r.blockBytes) : 0.0;
    Msg("%-40s\t%6d\t%9d\t\t%5.2f", name, r.count, int(total), wastage);
    for (int64_t column : {r.outer, r.inner, r.dataModel, r.refs, r.tree, r.atts, r.data, int64_t(r.attributes)})
        Msg("\t%8d", int(column));
    Msg("\n");
}

}  // namespace

int CDataModel::GetSymbolCount() const { return m_pSymbols->Count(); }

uint64_t CDataModel::GetSymbolBytes() const {
    uint64_t bytes = 0;
    const int count = m_pSymbols->Count();
    for (int i = 0; i < count; ++i) bytes += std::strlen(m_pSymbols->String(CUtlSymbolLarge(i))) + 1;
    return bytes;
}

void CDataModel::DisplayMemoryStats(DmElementHandle_t handle) {
    std::vector<const CDmElement*> elements;
    if (handle != DMELEMENT_HANDLE_INVALID) {
        const CDmElement* root = GetElement(handle);
        if (!root) {
            Warning("CDataModel::DisplayMemoryStats with invalid handle %u\n", unsigned(handle));
            return;
        }
        // The tree below the root, each element once; an explicit stack
        // keeps long chains off the call stack.
        std::map<DmElementHandle_t, bool> seen{{handle, true}};
        std::vector<const CDmElement*> stack{root};
        while (!stack.empty()) {
            const CDmElement* e = stack.back();
            stack.pop_back();
            elements.push_back(e);
            auto reach = [&](DmElementHandle_t h) {
                const CDmElement* child = GetElement(h);
                if (child && seen.emplace(h, true).second) stack.push_back(child);
            };
            for (const CDmAttribute* a = e->FirstAttribute(); a; a = a->NextAttribute()) {
                if (a->GetType() == AT_ELEMENT) reach(a->GetValueElementHandle());
                else if (a->GetType() == AT_ELEMENT_ARRAY)
                    for (DmElementHandle_t h : a->GetValue<CUtlVector<DmElementHandle_t>>()) reach(h);
            }
        }
    } else {
        for (DmElementHandle_t h = FirstAllocatedElement(); h != DMELEMENT_HANDLE_INVALID; h = NextAllocatedElement(h))
            elements.push_back(GetElement(h));
    }

    // Rows sorted by type name, so the table reads the same on every run.
    std::map<std::string, TypeRow> rows;
    for (const CDmElement* e : elements) AddElement(rows[e->GetTypeString()], e);

    Msg("Dm Memory usage: type\t\t\t\tcount\ttotalsize\twastage %%\touter\t\tinner\t\tdatamodel\trefs\t\ttree\t\tatts"
        "\t\tdata\t(att count)\n");
    TypeRow totals;
    for (const auto& [name, row] : rows) {
        PrintRow(name.c_str(), row);
        totals.Add(row);
    }
    PrintRow("Totals", totals);
    const int64_t total = totals.Total();
    const double attributeShare = total > 0 ? 100.0 * double(totals.atts + totals.data) / double(total) : 0.0;
    Msg("Last two rows as percentage of total size %f %%:\n", attributeShare);
    Msg("Symbol table:  %d entries %" PRIu64 " bytes\n", GetSymbolCount(), GetSymbolBytes());
}

std::string CDataModel::DisplaySymbolStats(const char* directory) {
    const int count = GetSymbolCount();
    Msg("Datamodel symbol table: %d entries %" PRIu64 " bytes\n", count, GetSymbolBytes());

    // Uses by live elements: type, name, attribute names and string values.
    std::vector<int> uses(size_t(count), 0);
    auto use = [&](CUtlSymbolLarge s) {
        if (s.IsValid() && s.GetId() < count) ++uses[size_t(s.GetId())];
    };
    for (DmElementHandle_t h = FirstAllocatedElement(); h != DMELEMENT_HANDLE_INVALID; h = NextAllocatedElement(h)) {
        const CDmElement* e = GetElement(h);
        use(e->GetType());
        for (const CDmAttribute* a = e->FirstAttribute(); a; a = a->NextAttribute()) {
            use(a->GetNameSymbol());
            if (a->GetType() == AT_STRING) use(a->GetValueSymbol());
            else if (a->GetType() == AT_STRING_ARRAY)
                for (CUtlSymbolLarge s : a->GetValue<CUtlVector<CUtlSymbolLarge>>()) use(s);
        }
    }

    // A fresh numbered name, so earlier dumps are kept.
    static int s_nextFile = 0;
    const std::string folder = directory && *directory ? directory : ".";
    std::string path;
    FILE* file = nullptr;
    for (int attempt = 0; attempt < 10000 && !file; ++attempt) {
        path = folder + "/DatamodelSymbols" + std::to_string(s_nextFile++) + ".txt";
        if (FILE* existing = std::fopen(path.c_str(), "rb")) {
            std::fclose(existing);
            continue;
        }
        file = std::fopen(path.c_str(), "wb");
        if (!file) break;
    }
    if (!file) {
        Warning("Unable to write symbol stats to %s\n", folder.c_str());
        return std::string();
    }
    std::fprintf(file, "Index      Address       References   String\n");
    for (int i = 0; i < count; ++i) {
        const char* text = m_pSymbols->String(CUtlSymbolLarge(i));
        std::fprintf(file, "%05d,     0x%p,     %5d,      '%s'\n", i, static_cast<const void*>(text), uses[size_t(i)],
                     text);
    }
    std::fclose(file);
    Msg("Wrote symbol stats to file: %s\n", path.c_str());
    return path;
}
