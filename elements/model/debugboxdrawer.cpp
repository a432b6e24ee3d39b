#include "elements/model/debugboxdrawer.h"

namespace {
IDebugBoxDrawer* g_pDebugBoxDrawer = nullptr;
}

IDebugBoxDrawer* SetDebugBoxDrawer(IDebugBoxDrawer* drawer) {
    IDebugBoxDrawer* previous = g_pDebugBoxDrawer;
    g_pDebugBoxDrawer = drawer;
    return previous;
}

IDebugBoxDrawer* GetDebugBoxDrawer() { return g_pDebugBoxDrawer; }
