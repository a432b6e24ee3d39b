/*
 * Keeps two intrusive lists of factory nodes, one for ordinary classes and one for defaults, which
 * static constructors fill before any registration happens. InstallFactories later walks both
 * lists, hands each factory to the data model unless a default's name is already taken, and then
 * links the nodes into a class tree by base type. Linking nodes needs no data model, but
 * installing does, so g_pDataModel must be usable by then.
 */
#include "datamodel/factory.h"

#include <algorithm>

#include "datamodel/datamodel.h"
#include "foundation/strtools.h"

namespace {
// A function-local static is ready on first call, so nodes in other object files can link
// themselves whatever order static constructors run in.
CDmElementFactoryHelper*& FactoryListHead() {
    static CDmElementFactoryHelper* s_head = nullptr;
    return s_head;
}
CDmElementFactoryHelper*& DefaultListHead() {
    static CDmElementFactoryHelper* s_head = nullptr;
    return s_head;
}
bool& Installed() {
    static bool s_installed = false;
    return s_installed;
}
}  // namespace

// Adding a listener twice keeps one entry and returns its existing index.
int CDmElementFactoryBase::AddListener(IDmElementFactoryListener* listener) {
    auto it = std::find(m_Listeners.begin(), m_Listeners.end(), listener);
    if (it != m_Listeners.end()) return int(it - m_Listeners.begin());
    m_Listeners.push_back(listener);
    return int(m_Listeners.size()) - 1;
}

bool CDmElementFactoryBase::RemoveListener(IDmElementFactoryListener* listener) {
    auto it = std::find(m_Listeners.begin(), m_Listeners.end(), listener);
    if (it == m_Listeners.end()) return false;
    // Later entries move down one, so an index returned by AddListener holds only until an earlier
    // listener is removed.
    m_Listeners.erase(it);
    return true;
}

void CDmElementFactoryBase::NotifyListeners(void* argument) {
    // Iterates over a copy, so a callback may add or remove listeners without invalidating the
    // loop; such changes take effect from the next notification.
    const std::vector<IDmElementFactoryListener*> listeners = m_Listeners;
    for (IDmElementFactoryListener* l : listeners)
        if (l) l->OnElementFactoryEvent(argument);
}

void CDmElementFactoryBase::Destroy(DmElementHandle_t handle) {
    if (CDmElement* element = g_pDataModel->GetElement(handle)) g_pDataModel->DestroyElement(element->GetHandle());
}

CUtlSymbolLarge ElementBaseTypeSymbol(CUtlSymbolLarge (*getter)()) { return getter ? getter() : CUtlSymbolLarge(); }

// The IMPLEMENT macros cache this result in a function static, so the data model must exist before
// a class's first GetStaticTypeSymbol call.
CUtlSymbolLarge ElementTypeSymbolOf(const char* typeName) { return g_pDataModel->GetSymbol(typeName); }

CDmElementFactoryHelper::CDmElementFactoryHelper(const char* typeName, IDmElementFactory* factory, bool isDefaultList)
    : m_pFactory(factory), m_pTypeName(typeName) {
    CDmElementFactoryHelper*& head = isDefaultList ? DefaultListHead() : FactoryListHead();
    // Prepending makes the list run in reverse order of construction.
    m_pNext = head;
    head = this;
}

CDmElementFactoryHelper* CDmElementFactoryHelper::GetFactoryList() { return FactoryListHead(); }
CDmElementFactoryHelper* CDmElementFactoryHelper::GetDefaultFactoryList() { return DefaultListHead(); }

// The two default factories, both making plain CDmElements.
static CDmElementFactoryDefault g_DmElementDefaultFactory("DmElement");
static CDmElementFactoryDefault g_DmeElementDefaultFactory("DmElement");
static CDmElementFactoryHelper g_DmElementDefaultHelper("DmElement", &g_DmElementDefaultFactory, true);
static CDmElementFactoryHelper g_DmeElementDefaultHelper("DmeElement", &g_DmeElementDefaultFactory, true);

void BuildElementClassTree() {
    std::vector<CDmElementFactoryHelper*> nodes;
    for (CDmElementFactoryHelper* n = FactoryListHead(); n; n = n->m_pNext) nodes.push_back(n);
    for (CDmElementFactoryHelper* n = DefaultListHead(); n; n = n->m_pNext) nodes.push_back(n);
    // Clearing the old links first lets the tree be rebuilt from scratch without stale or circular
    // chains.
    for (CDmElementFactoryHelper* n : nodes) n->m_pChild = n->m_pSibling = nullptr;
    for (CDmElementFactoryHelper* n : nodes) {
        const CUtlSymbolLarge base = n->m_pFactory->GetBaseTypeSymbol();
        if (!base.IsValid()) continue;
        // The parent is the node of the factory the data model holds for the
        // base type (not the "DmeElement" alias, which shares its symbol).
        IDmElementFactory* baseFactory = g_pDataModel->FindElementFactory(base);
        CDmElementFactoryHelper* parent = nullptr;
        for (CDmElementFactoryHelper* p : nodes)
            if (p != n && p->m_pFactory == baseFactory) {
                parent = p;
                break;
            }
        // A node without a parent stays a root, reachable through the factory lists but not
        // through child links.
        if (!parent) continue;
        // Ascending case-insensitive name order, after equal names.
        CDmElementFactoryHelper** link = &parent->m_pChild;
        while (*link && K_StrCompareNoCase((*link)->m_pTypeName, n->m_pTypeName) <= 0) link = &(*link)->m_pSibling;
        // With children DmeA and DmeC, inserting DmeB stops at the link to DmeC, so DmeB points to
        // DmeC and DmeA to DmeB.
        n->m_pSibling = *link;
        *link = n;
    }
}

void CDmElementFactoryHelper::InstallFactories() {
    if (Installed()) return;
    // Set before the work, so a nested call returns at once.
    Installed() = true;
    for (CDmElementFactoryHelper* n = FactoryListHead(); n; n = n->m_pNext) {
        const CUtlSymbolLarge type = g_pDataModel->GetSymbol(n->m_pTypeName);
        g_pDataModel->AddElementFactory(type, n->m_pFactory);
        n->m_pFactory->SetTypeSymbol(type);
    }
    for (CDmElementFactoryHelper* n = DefaultListHead(); n; n = n->m_pNext) {
        // Ordinary factories are registered first, so a default only fills a name still free.
        if (g_pDataModel->IsFactoryInstalled(n->m_pTypeName)) continue;
        const CUtlSymbolLarge type = g_pDataModel->GetSymbol(n->m_pTypeName);
        g_pDataModel->AddElementFactory(type, n->m_pFactory);
        // The alias makes plain elements: its factory's type is "DmElement".
        if (K_StrCompareNoCase(n->m_pTypeName, "DmeElement") != 0)
            n->m_pFactory->SetTypeSymbol(type);
        else
            n->m_pFactory->SetTypeSymbol(CDmElement::GetStaticTypeSymbol());
    }
    g_pDataModel->SetDefaultElementFactory(&g_DmElementDefaultFactory);
    // Must come last, as parents are found by looking up registered factories.
    BuildElementClassTree();
}

void CDmElementFactoryHelper::Reference() const {}

void InstallElementFactories() { CDmElementFactoryHelper::InstallFactories(); }
